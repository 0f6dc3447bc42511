// The language files that ship with the program translate everything the program shows: every
// text it looks up by key and every caption of every form. The keys are taken from the code
// itself, so a text added anywhere later makes this test name what the files lack.
//
//  - Looked-up texts: every literal "Message.<name>" or "String.<name>" in the sources of the
//    program's libraries, in the section of the form whose code holds it (see SectionOfFile).
//    Keys built at run time from a literal prefix are expanded by DynamicKeys.
//  - Captions: every named component of every form whose design-time text (set before the
//    creation handlers run, and not replaced by them) holds a letter: "<name>.Caption" (and
//    "<name>.Hint" for a tool tip); the form's own title is "Caption".
//  - A translation of a text with placeholders keeps the placeholders of its English default.

#include "app/shell/frmAbout.h"
#include "app/shell/frmConfig.h"
#include "app/shell/frmHelp.h"
#include "app/shell/frmMain.h"
#include "app/shell/frmPortChoice.h"
#include "app/shell/frmRecovery.h"
#include "app/shell/frmSaveAll.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/frmDataView.h"
#include "device/ui/frmImport.h"
#include "device/ui/frmOverview.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "localization/core/LanguageResource.h"
#include "localization/core/TextUtils.h"
#include "localization/ui/LanguageTestEnv.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QStringList kLanguages = {QStringLiteral("chinese"), QStringLiteral("taiwan")};
const QStringList kSourceFolders = {QStringLiteral("app"),          QStringLiteral("settings"),
                                    QStringLiteral("localization"), QStringLiteral("device"),
                                    QStringLiteral("data"),         QStringLiteral("common")};
const QSet<QString> kBaseForms = {QStringLiteral("TfrmBase"), QStringLiteral("TfrmBusinessBase"),
                                  QStringLiteral("TfrmBusiness"), QStringLiteral("TfrmBaseDataView")};

// One text the program needs from a language file.
struct TNeed
{
    QString Section;
    QString Key;
    QString Default; // the English text, when the code gives it as a literal
    bool HasDefault = false;
    QString Where;
};

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The code with its comments blanked out (string and character literals kept).
QString StripComments(const QString& code)
{
    QString out = code;
    enum { Code, Str, Chr, Line, Block } state = Code;
    for (int i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
        switch (state) {
        case Code:
            if (c == QLatin1Char('"'))
                state = Str;
            else if (c == QLatin1Char('\''))
                state = Chr;
            else if (c == QLatin1Char('/') && next == QLatin1Char('/'))
                state = Line;
            else if (c == QLatin1Char('/') && next == QLatin1Char('*'))
                state = Block;
            break;
        case Str:
        case Chr:
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == (state == Str ? QLatin1Char('"') : QLatin1Char('\'')))
                state = Code;
            break;
        case Line:
            if (c == QLatin1Char('\n'))
                state = Code;
            else
                out[i] = QLatin1Char(' ');
            break;
        case Block:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                out[i] = out[i + 1] = QLatin1Char(' ');
                ++i;
                state = Code;
            } else if (c != QLatin1Char('\n')) {
                out[i] = QLatin1Char(' ');
            }
            break;
        }
    }
    return out;
}

// The C++ string literal (adjacent literals joined) starting at pos, optionally wrapped in
// QStringLiteral(...) and the like; null when there is none.
QString LiteralAt(const QString& code, int pos)
{
    static const QRegularExpression start(
        QStringLiteral(R"(\G\s*(?:QStringLiteral|QLatin1String|QString::fromUtf8|QString)?\s*\(?\s*")"));
    const QRegularExpressionMatch m = start.match(code, pos);
    if (!m.hasMatch())
        return {};
    QString text;
    int i = m.capturedEnd();
    for (;;) {
        while (i < code.size() && code[i] != QLatin1Char('"')) {
            if (code[i] == QLatin1Char('\\') && i + 1 < code.size()) {
                const QChar e = code[++i];
                if (e == QLatin1Char('u') && i + 4 < code.size()) {
                    text += QChar(char16_t(code.mid(i + 1, 4).toUShort(nullptr, 16)));
                    i += 4;
                } else {
                    text += e == QLatin1Char('n')   ? QChar(u'\n')
                            : e == QLatin1Char('r') ? QChar(u'\r')
                            : e == QLatin1Char('t') ? QChar(u'\t')
                                                    : e;
                }
            } else {
                text += code[i];
            }
            ++i;
        }
        ++i;
        // Adjacent literals are one.
        int j = i;
        while (j < code.size() && code[j].isSpace())
            ++j;
        if (j < code.size() && code[j] == QLatin1Char('"')) {
            i = j + 1;
            continue;
        }
        return text.isNull() ? QStringLiteral("") : text;
    }
}

QString Relative(const QString& path)
{
    return path.mid(QStringLiteral(IRT_SOURCE_DIR).size() + 1);
}

QStringList SourceFiles()
{
    QStringList files;
    for (const QString& folder : kSourceFolders) {
        QDirIterator it(QStringLiteral(IRT_SOURCE_DIR "/") + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    files.sort();
    return files;
}

QString MostFrequent(const QString& code, const QRegularExpression& pattern)
{
    QMap<QString, int> counts;
    for (auto it = pattern.globalMatch(code); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!kBaseForms.contains(name))
            ++counts[name];
    }
    QString best;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (best.isEmpty() || it.value() > counts.value(best))
            best = it.key();
    return best;
}

// The language sections whose look-ups the code of a file makes: "PUBLIC" for the language
// support itself; else the form whose members the file defines most; else the form it names
// most; else the sections of the files that include its header. A form that other forms are
// built on looks its texts up in the sections of those forms.
QStringList SectionOfFile(const QString& path, const QMap<QString, QString>& codeOf, int depth = 0)
{
    const QString rel = Relative(path);
    if (rel.startsWith(QLatin1String("localization/")))
        return {QStringLiteral("PUBLIC")};
    const QString& code = codeOf[path];
    static const QRegularExpression member(QStringLiteral(R"(\b(Tfrm\w+)::)"));
    static const QRegularExpression named(QStringLiteral(R"(\b(Tfrm\w+)\b)"));
    QString form = MostFrequent(code, member);
    if (form.isEmpty())
        form = MostFrequent(code, named);
    if (!form.isEmpty()) {
        const QRegularExpression derived(QStringLiteral(R"(\bclass\s+(Tfrm\w+)\s*:\s*public\s+%1\b)").arg(form));
        QStringList forms;
        for (const QString& other : codeOf)
            for (auto it = derived.globalMatch(other); it.hasNext();)
                forms << it.next().captured(1);
        return forms.isEmpty() ? QStringList{form} : forms;
    }
    if (depth > 3)
        return {};
    QStringList sections;
    const QString header = QFileInfo(path).completeBaseName() + QStringLiteral(".h\"");
    for (auto it = codeOf.cbegin(); it != codeOf.cend(); ++it) {
        if (it.key() == path || !it.value().contains(QStringLiteral("/") + header))
            continue;
        for (const QString& s : SectionOfFile(it.key(), codeOf, depth + 1))
            if (!sections.contains(s))
                sections << s;
    }
    return sections;
}

// A text looked up through a form handed to a function ("form.GetLanguages(...)") comes from
// the section of whichever form calls that function: the sections of the files calling the
// function that holds the look-up at pos.
QStringList CallerSections(const QString& code, int pos, const QString& path, const QMap<QString, QString>& codeOf)
{
    static const QRegularExpression lookUp(QStringLiteral(R"((\.|->)\s*(?:GetLanguages|FormatLanguages)\s*\(\s*$)"));
    const QString before = code.mid(qMax(0, pos - 200), qMin(pos, 200));
    const int open = before.lastIndexOf(
        QRegularExpression(QStringLiteral(R"((?:QStringLiteral|QLatin1String)\s*\(\s*$)")));
    if (!lookUp.match(open >= 0 ? before.left(open) : before).hasMatch())
        return {};
    static const QRegularExpression function(
        QStringLiteral(R"(^[A-Za-z][\w:<>&*, ]*?\b(\w+)\s*\([^;{}]*\)\s*(?:const\s*)?\{)"),
        QRegularExpression::MultilineOption);
    QString name;
    for (auto it = function.globalMatch(code.left(pos)); it.hasNext();)
        name = it.next().captured(1);
    if (name.isEmpty())
        return {};
    // Other files call a function of a named namespace by its qualified name.
    static const QRegularExpression space(QStringLiteral(R"(^namespace\s+(\w+)\s*\{)"),
                                          QRegularExpression::MultilineOption);
    QString qualified = name;
    for (auto it = space.globalMatch(code.left(pos)); it.hasNext();)
        qualified = it.next().captured(1) + QStringLiteral("::") + name;
    const QRegularExpression call(QStringLiteral(R"(\b%1\s*\()").arg(qualified));
    QStringList sections;
    for (auto it = codeOf.cbegin(); it != codeOf.cend(); ++it) {
        if (it.key() == path || it.key().endsWith(QLatin1String(".h")) || !it.value().contains(call))
            continue;
        for (const QString& s : SectionOfFile(it.key(), codeOf))
            if (!sections.contains(s))
                sections << s;
    }
    return sections;
}

// Keys the code builds at run time from a literal prefix.
QStringList DynamicKeys(const QString& prefix)
{
    QStringList keys;
    if (prefix == QLatin1String("String.Grid")) {
        for (int c = 0; c < TDataGridModel::ColumnCount; ++c)
            keys << prefix + TDataGridModel::FieldName(c) + QStringLiteral("ColTitle");
    }
    return keys;
}

// Every text the code looks up by key.
QList<TNeed> LookedUpTexts(QStringList& problems)
{
    QMap<QString, QString> codeOf;
    for (const QString& file : SourceFiles())
        codeOf.insert(file, StripComments(ReadText(file)));
    static const QRegularExpression keyLiteral(
        QStringLiteral(R"re("((?:Message|String)\.[A-Za-z0-9_]+(?:\.[A-Za-z0-9_]+)*)")re"));
    static const QRegularExpression plusAfter(QStringLiteral(R"(\G\s*\)?\s*\+)"));
    static const QRegularExpression commaAfter(QStringLiteral(R"(\G\s*\)?\s*,)"));
    QList<TNeed> needs;
    for (auto file = codeOf.cbegin(); file != codeOf.cend(); ++file) {
        const QString& code = file.value();
        QStringList sections;
        for (auto it = keyLiteral.globalMatch(code); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (sections.isEmpty())
                sections = SectionOfFile(file.key(), codeOf);
            if (sections.isEmpty()) {
                problems << QStringLiteral("no form looks up the texts of %1").arg(Relative(file.key()));
                break;
            }
            const int line = code.left(m.capturedStart()).count(QLatin1Char('\n')) + 1;
            const QString where = QStringLiteral("%1:%2").arg(Relative(file.key())).arg(line);
            QStringList keys{m.captured(1)};
            TNeed need;
            if (plusAfter.match(code, m.capturedEnd()).hasMatch()) {
                keys = DynamicKeys(m.captured(1));
                if (keys.isEmpty())
                    problems << QStringLiteral("%1 builds a key from \"%2\": teach DynamicKeys its names")
                                    .arg(where, m.captured(1));
            } else {
                const QRegularExpressionMatch comma = commaAfter.match(code, m.capturedEnd());
                if (comma.hasMatch()) {
                    need.Default = LiteralAt(code, comma.capturedEnd());
                    need.HasDefault = !need.Default.isNull();
                }
            }
            // A look-up in a section named in the call: GetValue("PUBLIC", "Message.X", ...).
            static const QRegularExpression namedSection(
                QStringLiteral(R"re("(PUBLIC|Tfrm\w+)"\s*\)?\s*,\s*(?:QStringLiteral|QLatin1String)?\s*\(?\s*$)re"));
            const QRegularExpressionMatch explicitSection = namedSection.match(
                code.mid(qMax(0, m.capturedStart() - 80), qMin(m.capturedStart(), 80)));
            QStringList keySections = explicitSection.hasMatch() ? QStringList{explicitSection.captured(1)} : sections;
            for (const QString& s : CallerSections(code, m.capturedStart(), file.key(), codeOf))
                if (!keySections.contains(s))
                    keySections << s;
            for (const QString& section : keySections)
                for (const QString& key : keys) {
                    TNeed one = need;
                    one.Section = section;
                    one.Key = key;
                    one.Where = where;
                    needs << one;
                }
        }
    }
    return needs;
}

// --- captions ---------------------------------------------------------------------------------

using TTexts = QMap<QString, QString>; // key ("btnSave.Caption") -> text

bool HasLetter(const QString& text)
{
    for (const QChar c : text)
        if (c.isLetter())
            return true;
    return false;
}

// The texts a language file can give the components of a form, as they stand now.
TTexts ComponentTexts(TfrmBase* form)
{
    TTexts texts;
    texts.insert(QStringLiteral("Caption"), form->windowTitle());
    std::function<void(QObject*)> walk = [&](QObject* owner) {
        for (QObject* child : owner->children()) {
            if (qobject_cast<TfrmBase*>(child))
                continue; // an embedded form has a section of its own
            walk(child);
            const QString name = child->objectName();
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || name.startsWith(QLatin1String("__")))
                continue;
            // A tool button of an action shows the action's texts.
            if (auto* tool = qobject_cast<QToolButton*>(child); tool && tool->defaultAction())
                continue;
            QString caption;
            if (auto* action = qobject_cast<QAction*>(child))
                caption = action->isSeparator() ? QString() : action->text();
            else if (auto* menu = qobject_cast<QMenu*>(child))
                caption = menu->title();
            else if (auto* button = qobject_cast<QAbstractButton*>(child))
                caption = button->text();
            else if (auto* label = qobject_cast<QLabel*>(child))
                caption = label->text();
            else if (auto* group = qobject_cast<QGroupBox*>(child))
                caption = group->title();
            if (auto* widget = qobject_cast<QWidget*>(child)) {
                auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
                if (auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr)
                    caption = tabs->tabText(tabs->indexOf(widget));
                if (!widget->toolTip().isEmpty() && !qobject_cast<QAction*>(child))
                    texts.insert(name + QStringLiteral(".Hint"), widget->toolTip());
            }
            texts.insert(name + QStringLiteral(".Caption"), caption);
        }
    };
    walk(form);
    return texts;
}

// The design-time captions of a form: texts set by its constructor that its creation handlers
// leave alone (texts they replace are computed at run time and looked up by key).
template <class T>
QList<TNeed> FormCaptions()
{
    std::unique_ptr<T> form(new T(nullptr));
    const QString section = QString::fromLatin1(form->metaObject()->className());
    const TTexts design = ComponentTexts(form.get());
    form->AfterConstruction();
    const TTexts created = ComponentTexts(form.get());
    QList<TNeed> needs;
    for (auto it = design.cbegin(); it != design.cend(); ++it) {
        if (!HasLetter(it.value()) || created.value(it.key()) != it.value())
            continue;
        TNeed need;
        need.Section = section;
        need.Key = it.key();
        need.Default = it.value();
        need.HasDefault = true;
        need.Where = section + QStringLiteral(" component");
        needs << need;
    }
    return needs;
}

QList<TNeed> AllFormCaptions()
{
    QList<TNeed> needs;
    needs << FormCaptions<TfrmMain>() << FormCaptions<TfrmConfig>() << FormCaptions<TfrmAbout>()
          << FormCaptions<TfrmHelp>() << FormCaptions<TfrmDataView>() << FormCaptions<TfrmRealTimeMeasure>()
          << FormCaptions<TfrmImport>() << FormCaptions<TfrmRecovery>() << FormCaptions<TfrmOverview>()
          << FormCaptions<TfrmPortChoice>() << FormCaptions<TfrmSaveAll>();
    return needs;
}

class LanguageFiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The forms are created without a language, with a Config.ini of their own.
        Env = new TLanguageTestEnv({}, false);
        Captions = new QList<TNeed>(AllFormCaptions());
        Problems = new QStringList;
        LookUps = new QList<TNeed>(LookedUpTexts(*Problems));
    }
    static void TearDownTestSuite()
    {
        delete LookUps;
        delete Problems;
        delete Captions;
        delete Env;
    }

    static std::unique_ptr<TIniResource> Load(const QString& language)
    {
        auto resource = std::make_unique<TIniResource>();
        resource->SetFileName(QStringLiteral(IRT_SOURCE_DIR "/language/") + language + QStringLiteral(".ini"));
        return resource;
    }

    // Missing or empty translations of Needs, one line each.
    static QStringList Missing(const TIniResource& file, const QList<TNeed>& needs)
    {
        QStringList missing;
        QSet<QString> seen;
        for (const TNeed& need : needs) {
            if (!file.GetValue(need.Section, need.Key, QString()).isEmpty())
                continue;
            const QString key = QStringLiteral("[%1] %2=").arg(need.Section, need.Key);
            if (!seen.contains(key))
                missing << key + need.Default + QStringLiteral("   (") + need.Where + QLatin1Char(')');
            seen.insert(key);
        }
        return missing;
    }

    static TLanguageTestEnv* Env;
    static QList<TNeed>* Captions;
    static QList<TNeed>* LookUps;
    static QStringList* Problems;
};

TLanguageTestEnv* LanguageFiles::Env = nullptr;
QList<TNeed>* LanguageFiles::Captions = nullptr;
QList<TNeed>* LanguageFiles::LookUps = nullptr;
QStringList* LanguageFiles::Problems = nullptr;

TEST_F(LanguageFiles, TheScanOfTheCodeFindsTheKnownLookUps)
{
    // The scan itself: it must see texts of every kind of look-up, or the other tests prove nothing.
    EXPECT_TRUE(Problems->isEmpty()) << Problems->join(QLatin1Char('\n')).toStdString();
    const auto has = [&](const char* section, const char* key) {
        for (const TNeed& need : *LookUps)
            if (need.Section == QLatin1String(section) && need.Key == QLatin1String(key))
                return true;
        return false;
    };
    EXPECT_TRUE(has("TfrmConfig", "Message.LowTempAlarmEqualOrGreaterHighTempAlarm"));
    EXPECT_TRUE(has("TfrmAbout", "Message.AvailableMemory"));
    EXPECT_TRUE(has("TfrmMain", "String.CloseAll"));
    EXPECT_TRUE(has("TfrmDataView", "String.GridMeaValueColTitle"));
    EXPECT_TRUE(has("TfrmDataView", "String.PrintTitle"));
    EXPECT_TRUE(has("PUBLIC", "Message.MessageBoxTitle"));
    EXPECT_TRUE(has("PUBLIC", "Message.UnknownError")); // the section named in the call
    EXPECT_FALSE(has("TfrmMain", "Message.UnknownError"));
    EXPECT_TRUE(has("TfrmImport", "Message.SerialPortBusy")); // a function both device forms call
    // Texts of a base form are looked up in the sections of the forms built on it, not its own.
    EXPECT_TRUE(has("TfrmRealTimeMeasure", "Message.SerialPortBusy"));
    EXPECT_TRUE(has("TfrmRealTimeMeasure", "Message.DeviceLost"));
    EXPECT_TRUE(has("TfrmImport", "String.NoAnswer"));
    EXPECT_FALSE(has("TfrmDeviceDataView", "Message.SerialPortBusy"));
    EXPECT_FALSE(has("TfrmConfig", "String.Grid"));
    EXPECT_GT(Captions->size(), 50);
}

TEST_F(LanguageFiles, EveryLookedUpTextIsTranslated)
{
    for (const QString& language : kLanguages) {
        SCOPED_TRACE(language.toStdString());
        const auto file = Load(language);
        ASSERT_GT(file->SectionCount(), 0) << file->LoadError().toStdString();
        const QStringList missing = Missing(*file, *LookUps);
        EXPECT_TRUE(missing.isEmpty()) << missing.size() << " texts missing:\n"
                                       << missing.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(LanguageFiles, EveryCaptionOfEveryFormIsTranslated)
{
    for (const QString& language : kLanguages) {
        SCOPED_TRACE(language.toStdString());
        const auto file = Load(language);
        const QStringList missing = Missing(*file, *Captions);
        EXPECT_TRUE(missing.isEmpty()) << missing.size() << " captions missing:\n"
                                       << missing.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(LanguageFiles, TranslationsKeepThePlaceholdersOfTheEnglishText)
{
    for (const QString& language : kLanguages) {
        SCOPED_TRACE(language.toStdString());
        const auto file = Load(language);
        QStringList wrong;
        for (const TNeed& need : *LookUps) {
            const QString value = file->GetValue(need.Section, need.Key, QString());
            if (!need.HasDefault || value.isEmpty())
                continue;
            if (TextUtils::PlaceholderSignature(value) != TextUtils::PlaceholderSignature(need.Default))
                wrong << QStringLiteral("[%1] %2=%3   (English: %4)").arg(need.Section, need.Key, value, need.Default);
        }
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(LanguageFiles, EveryKeyOfTheFilesNamesSomethingTheProgramHas)
{
    // A misspelt key translates nothing: every key is a look-up or a caption the forms have.
    QSet<QString> known;
    for (const QList<TNeed>* needs : {LookUps, Captions})
        for (const TNeed& need : *needs)
            known.insert(need.Section + QLatin1Char('/') + need.Key);
    for (const QString& language : kLanguages) {
        SCOPED_TRACE(language.toStdString());
        const auto file = Load(language);
        QStringList unknown;
        for (const QString& section : file->SectionNames())
            for (const auto& entry : file->GetSection(section)->Entries())
                if (!known.contains(section + QLatin1Char('/') + entry.first))
                    unknown << QStringLiteral("[%1] %2").arg(section, entry.first);
        EXPECT_TRUE(unknown.isEmpty()) << unknown.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
