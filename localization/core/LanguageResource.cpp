/*
 * Keeps language texts as named sections of key-value pairs and holds the process-wide language
 * choice. Every load goes through Reload, which clears the sections and the load error, stamps the
 * load and calls the subclass's LoadSections; TIniResource fills the sections from a
 * case-sensitive ini file or from bytes. The language list maps each .ini name without its
 * extension to a path, and choosing a language points the one shared TIniResource at that path.
 */
#include "localization/core/LanguageResource.h"

#include "common/AppPaths.h"
#include "common/FileErrors.h"
#include "settings/core/IniFile.h"
#include "settings/core/Option.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace {

quint64 NextLoadStamp()
{
    // One counter serves every resource in the process, so no two loads or resets share a stamp;
    // the first stamp handed out is 1.
    static std::atomic<quint64> stamp{0};
    return ++stamp;
}

} // namespace

// --- TLanguageSection ----------------------------------------------------------------------

QString TLanguageSection::Value(const QString& Key, const QString& Default) const
{
    const auto it = FIndex.constFind(Key);
    return it == FIndex.cend() ? Default : FEntries.at(*it).second;
}

void TLanguageSection::Insert(const QString& Key, const QString& Value)
{
    // The first value of a key wins: a repeated key is ignored, while FEntries keeps insertion
    // order and FIndex maps each key to its position there.
    if (FIndex.contains(Key))
        return;
    FIndex.insert(Key, static_cast<int>(FEntries.size()));
    FEntries.append({Key, Value});
}

// --- TAbstractResource ---------------------------------------------------------------------

TAbstractResource::~TAbstractResource() = default;

void TAbstractResource::SetFileName(const QString& Value)
{
    // An identical name never reloads, so re-reading the same file takes Reload. Example: with
    // "de.ini" loaded and "DE.ini" asked for, both existing with different canonical paths, the
    // new file loads.
    if (Value.compare(FFileName, Qt::CaseInsensitive) == 0) {
        // The same name in other letter case names the same file on the platforms this format
        // comes from. On a case-sensitive file system two such names can be two files, and
        // then the new one is loaded.
        const QFileInfo current(FFileName);
        const QFileInfo wanted(Value);
        const bool twoFiles = Value != FFileName && current.exists() && wanted.exists()
                              && current.canonicalFilePath() != wanted.canonicalFilePath();
        if (!twoFiles)
            return;
    }
    FFileName = Value;
    Reload();
}

bool TAbstractResource::SectionExits(const QString& Name) const
{
    return !FSections.empty() && FSections.find(Name) != FSections.end();
}

bool TAbstractResource::ValueExits(const QString& Section, const QString& Name) const
{
    const TLanguageSectionPtr section = GetSection(Section);
    return section && section->Count() > 0 && section->Contains(Name);
}

TLanguageSectionPtr TAbstractResource::GetSection(const QString& Name) const
{
    const auto it = FSections.find(Name);
    return it == FSections.end() ? TLanguageSectionPtr() : it->second;
}

QString TAbstractResource::GetValue(const QString& Section, const QString& Name, const QString& Default) const
{
    const TLanguageSectionPtr section = GetSection(Section);
    // Default comes back for a missing section, an empty one or a missing key; a key that is
    // present with an empty value gives that empty value.
    if (!section || section->Count() == 0 || !section->Contains(Name))
        return Default;
    return section->Value(Name, Default);
}

int TAbstractResource::GetValueCount(const QString& Section) const
{
    const TLanguageSectionPtr section = GetSection(Section);
    return section ? section->Count() : 0;
}

QList<QString> TAbstractResource::SectionNames() const
{
    QList<QString> names;
    for (const auto& entry : FSections)
        names.append(entry.first);
    return names;
}

void TAbstractResource::Reload()
{
    FSections.clear();
    FLoadError.clear();
    // FLoadCounter counts loads since the last Reset; the stamp changes on every load and every
    // Reset, so comparing it with a saved one shows any change.
    ++FLoadCounter;
    FLoadStamp = NextLoadStamp();
    LoadSections();
}

void TAbstractResource::Reset()
{
    FSections.clear();
    FFileName.clear();
    FLoadError.clear();
    FLoadCounter = 0;
    FLoadStamp = NextLoadStamp();
}

void TAbstractResource::PutSection(const QString& Name, TLanguageSectionPtr Section)
{
    FSections[Name] = std::move(Section);
}

// --- TIniResource --------------------------------------------------------------------------

void TIniResource::LoadFromBytes(const QByteArray& Bytes)
{
    // FBytes points at the caller's array only while Reload runs; it is cleared on both exits so
    // that a later Reload reads FileName again.
    FBytes = &Bytes;
    try {
        Reload();
    } catch (...) {
        FBytes = nullptr;
        throw;
    }
    FBytes = nullptr;
}

void TIniResource::LoadSections()
{
    if (FBytes) {
        TIniFile ini;
        ini.SetCaseSensitive(true);
        ini.LoadFromBytes(*FBytes);
        LoadIni(ini);
        return;
    }
    if (FileName().isEmpty())
        return;
    const TIniFile ini(FileName(), /*caseSensitive=*/true);
    QString reason = ini.ReadError();
    // A file that is absent but gave no read error still gets a reason, so a missing file always
    // leaves a non-empty load error and no sections.
    if (reason.isEmpty() && !ini.FileExisted())
        reason = FileErrors::DescribeMissing(FileName());
    if (!reason.isEmpty()) {
        SetLoadError(QStringLiteral("Cannot read \"%1\": %2").arg(FileName(), reason));
        return;
    }
    LoadIni(ini);
}

void TIniResource::LoadIni(const TIniFile& ini)
{
    const QStringList names = ini.ReadSections();
    for (const QString& name : names) {
        auto section = std::make_shared<TLanguageSection>();
        const auto pairs = ini.ReadSectionValues(name);
        for (const auto& pair : pairs)
            section->Insert(pair.first, pair.second);
        PutSection(name, std::move(section));
    }
}

// --- The process-wide language state -------------------------------------------------------

namespace {

struct TLanguageState
{
    bool ListMade = false;
    QMap<QString, QString> List;
    QString Current;
    TIniResource Resource;
};

TLanguageState& State()
{
    static TLanguageState state;
    return state;
}

} // namespace

namespace LanguageState {

const QMap<QString, QString>& GetLanguageList()
{
    TLanguageState& state = State();
    // ListMade is set before scanning, so the list is built once until DoneLanguageState, and
    // folders changed later are not seen.
    if (!state.ListMade) {
        state.ListMade = true;
        state.List.clear();
        const QStringList dirs = AppPaths::LanguageDirs();
        for (const QString& dirPath : dirs) {
            const QDir dir(dirPath);
            if (dirPath.isEmpty() || !dir.exists())
                continue;
            // "*.ini" in that folder only, extension in any letter case.
            const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.ini")}, QDir::Files | QDir::Readable,
                                                          QDir::Name);
            for (const QFileInfo& file : files) {
                const QString fileName = file.fileName();
                if (fileName.size() <= 4)
                    continue; // a file named just ".ini" names no language
                // Example: "Deutsch.ini" lists as "Deutsch"; for the same name in two folders, the
                // folder earlier in LanguageDirs keeps its path.
                const QString name = fileName.left(fileName.size() - 4);
                if (!state.List.contains(name))
                    state.List.insert(name, file.absoluteFilePath());
            }
        }
    }
    return state.List;
}

TAbstractResource& GetLanguageResource()
{
    return State().Resource;
}

QString CurrentLanguage()
{
    return State().Current;
}

void SetCurrentLanguage(const QString& Name)
{
    TLanguageState& state = State();
    // Choosing the current name again reloads nothing; an unknown non-empty name is ignored and
    // the current language stays.
    if (Name == state.Current)
        return;
    const QMap<QString, QString>& list = GetLanguageList();
    if (!Name.isEmpty() && !list.contains(Name))
        return;
    state.Current = Name;
    // An empty name clears the resource's file name; a resource that had a file reloads to no
    // sections.
    state.Resource.SetFileName(Name.isEmpty() ? QString() : list.value(Name));
}

void InitLanguageState()
{
    TLanguageState& state = State();
    // Current is cleared first, so a missing, empty or unlisted name in Config.ini leaves no
    // language chosen.
    state.Current.clear();
    // A missing Config.ini or key reads as empty.
    const QString name = ConfigSection::ReadLanguage().value_or(QString());
    if (name.isEmpty())
        return;
    const QMap<QString, QString>& list = GetLanguageList();
    if (!list.contains(name))
        return;
    state.Current = name;
    state.Resource.SetFileName(list.value(name));
}

void DoneLanguageState()
{
    TLanguageState& state = State();
    // The next GetLanguageList scans the folders again, and Reset sets the load counter to 0 with
    // a new stamp.
    state.ListMade = false;
    state.List.clear();
    state.Current.clear();
    state.Resource.Reset();
}

} // namespace LanguageState
