/*
 * TOption keeps the current options in its model, whose keeper saves every view change to the
 * config file at once and posts the error text when the write is refused. Load reads the file
 * through OptionsTable into a copy of the current value and records in FKept the texts it could
 * not read. SaveValue writes through a fresh TIniFile and updates FKept only after UpdateFile
 * succeeds. The ConfigSection functions open the file again on each call.
 */
#include "settings/core/Option.h"

#include "common/AppPaths.h"
#include "common/ErrorReports.h"
#include "settings/core/IniFile.h"

#include <QFileInfo>

namespace {

const QString kConfig = QStringLiteral("Config");

} // namespace

TOption::TOption() : FModel(std::make_unique<TOptionsModel>())
{
    // The views' choices are kept at once; a file that cannot be written is reported, and the
    // choice holds until the program ends.
    FModel->SetKeeper([this](const TOptionValues& value) {
        // Only EIniFileException is caught; false tells the model the choice was not written.
        try {
            SaveValue(value);
            return true;
        } catch (const EIniFileException& e) {
            ErrorReports::Post(e.Message());
            return false;
        }
    });
}

TOption::~TOption() = default;

void TOption::SetDefaults()
{
    FModel->SetValue(TOptionValues());
}

void TOption::InitSingleton()
{
    // Defaults come first, so a key missing from the file keeps its built-in value.
    SetDefaults();
    Load();
}

void TOption::OnDestroy()
{
    Save();
}

void TOption::Load()
{
    FKept.clear();
    const QString path = AppPaths::ConfigFile();
    // With no file, FKept is already empty and the value stays as it is.
    if (!QFileInfo(path).isFile())
        return;
    TOptionValues value = Value();
    OptionsTable::Load(TIniFile(path), value, FKept);
    FModel->SetValue(value);
}

void TOption::Save()
{
    SaveValue(Value());
}

void TOption::Commit(const TOptionValues& value)
{
    // Saving first means a refused write leaves the model unchanged.
    SaveValue(value);
    FModel->SetValue(value);
}

void TOption::SaveValue(const TOptionValues& value)
{
    TIniFile ini(AppPaths::ConfigFile());
    // SaveSection removes entries from the copy, so a throwing UpdateFile leaves FKept as it was.
    OptionsTable::TKeptTexts kept = FKept;
    OptionsTable::Save(ini, value, kept);
    ini.SetBeforeCommitHook(FBeforeCommit);
    ini.UpdateFile();
    FKept = kept;
}

// --- Section "Config" --------------------------------------------------------------------------

namespace ConfigSection {

std::optional<QString> ReadLanguage()
{
    const QString path = AppPaths::ConfigFile();
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const TIniFile ini(path);
    if (!ini.ValueExists(kConfig, QStringLiteral("language")))
        return std::nullopt;
    return ini.ReadString(kConfig, QStringLiteral("language"), QString());
}

void WriteLanguage(const QString& name)
{
    TIniFile ini(AppPaths::ConfigFile());
    ini.WriteString(kConfig, QStringLiteral("language"), name);
    ini.UpdateFile();
}

bool ReadShowTabSheet()
{
    const QString path = AppPaths::ConfigFile();
    if (!QFileInfo(path).isFile())
        return true;
    return TIniFile(path).ReadBool(kConfig, QStringLiteral("ShowTabSheet"), true);
}

int ReadTabSheetPos()
{
    const QString path = AppPaths::ConfigFile();
    if (!QFileInfo(path).isFile())
        return tpBottom;
    return TIniFile(path).ReadInteger(kConfig, QStringLiteral("TabSheetPos"), tpBottom);
}

TTabSheetPos TabSheetPosition(int storedValue)
{
    // A stored 7, or any other unknown value, gives tpBottom.
    switch (storedValue) {
    case tpTop:
        return tpTop;
    case tpLeft:
        return tpLeft;
    case tpRight:
        return tpRight;
    default:
        return tpBottom;
    }
}

} // namespace ConfigSection
