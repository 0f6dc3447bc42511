/*
 * Tests the global language state and the INI resource behind it: the list of language files, the
 * language chosen at startup from Config.ini, switching languages, and how TIniResource reads
 * files and bytes. Each test builds a TLanguageTestEnv before it touches LanguageState.
 * GetLanguageList maps each file's base name to its absolute path. SetCurrentLanguage accepts only
 * names from that list and reloads the one shared resource, and LoadCounter records each reload.
 * Several tests read file contents as well, so they also check how each encoding is decoded and
 * how duplicate keys and damaged bytes are handled.
 */
#include "localization/core/LanguageResource.h"

#include "common/FileErrors.h"
#include "localization/ui/LanguageTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The form section used by the test files; testlang also holds a lower-case section of the same
// name, so the exact spelling matters.
const QString kForm = QStringLiteral("TfrmLangTest");

TEST(LanguageListTest, ListsTheIniFilesOfTheFolderWithTheirFullPaths)
{
    TLanguageTestEnv env;
    const QMap<QString, QString>& list = LanguageState::GetLanguageList();
    // QMap keeps its keys sorted, so this order is alphabetical whatever order the folder is
    // listed in.
    EXPECT_EQ(list.keys(), (QStringList{"chinese", "japan", "taiwan", "testlang"}));
    for (auto it = list.cbegin(); it != list.cend(); ++it) {
        EXPECT_TRUE(QFileInfo(it.value()).isAbsolute()) << it.value().toStdString();
        // Canonical paths resolve links and relative parts, so both sides name the same file even
        // if they are spelled differently.
        EXPECT_EQ(QFileInfo(it.value()).canonicalFilePath(), QFileInfo(env.LanguageFile(it.key())).canonicalFilePath());
    }
    // Made once: a file added during the run is not seen.
    env.WriteLanguage(QStringLiteral("late"), "[TfrmLangTest]\nCaption=Late\n");
    // The same address shows the list is built once and handed out by reference, which is why
    // "late" stays out of it.
    EXPECT_EQ(&LanguageState::GetLanguageList(), &list);
    EXPECT_FALSE(LanguageState::GetLanguageList().contains(QStringLiteral("late")));
}

TEST(LanguageListTest, MissingFolderGivesAnEmptyList)
{
    TLanguageTestEnv env({}, false);
    AppPaths::SetLanguageDirsOverride({env.LanguageDir() + QStringLiteral("/absent")});
    // The override points at a folder that does not exist, so the list is empty and even a known
    // name like "chinese" cannot be selected.
    EXPECT_TRUE(LanguageState::GetLanguageList().isEmpty());
    LanguageState::SetCurrentLanguage(QStringLiteral("chinese"));
    EXPECT_TRUE(LanguageState::CurrentLanguage().isEmpty());
}

TEST(LanguageListTest, FolderBesideTheProgramWinsOverTheDataFolder)
{
    // An installed program also finds the languages of its data folder.
    TLanguageTestEnv env({}, false);
    QTemporaryDir data;
    env.WriteLanguage(QStringLiteral("chinese"), "[S]\nk=beside\n");
    env.WriteFile(data.path() + QStringLiteral("/chinese.ini"), "[S]\nk=data\n");
    env.WriteFile(data.path() + QStringLiteral("/extra.ini"), "[S]\nk=extra\n");
    // Folders are given in order of precedence: "chinese" exists in both and is taken from the
    // first, "extra" exists only in the data folder and is still listed.
    AppPaths::SetLanguageDirsOverride({env.LanguageDir(), data.path()});
    const QMap<QString, QString>& list = LanguageState::GetLanguageList();
    EXPECT_EQ(list.keys(), (QStringList{"chinese", "extra"}));
    EXPECT_EQ(list.value(QStringLiteral("chinese")),
              QFileInfo(env.LanguageFile(QStringLiteral("chinese"))).absoluteFilePath());
    EXPECT_EQ(list.value(QStringLiteral("extra")),
              QFileInfo(data.path() + QStringLiteral("/extra.ini")).absoluteFilePath());
    LanguageState::SetCurrentLanguage(QStringLiteral("extra"));
    // Reading "k" proves the resource was loaded from the data folder's file.
    EXPECT_EQ(LanguageState::GetLanguageResource().GetValue(QStringLiteral("S"), QStringLiteral("k"), {}),
              QStringLiteral("extra"));
}

TEST(LanguageStartupTest, ConfigSelectsOnlyALanguageOfTheList)
{
    struct Case
    {
        const char* config; // nullptr: no Config.ini
        const char* current;
        int loadCounter;
        int sections;
    };
    // Only a [Config] section with a language key selects a language, and both match in any letter
    // case. The value must be exactly a name from the list. Every rejected case leaves the current
    // language empty, with no load at all, so the counter stays at 0.
    const Case cases[] = {
        {nullptr, "", 0, 0},
        {"[Config]\r\nlanguage=nosuch\r\n", "", 0, 0},
        {"[Config]\r\nlanguage=\r\n", "", 0, 0},
        {"[Config]\r\nlanguage=Chinese\r\n", "", 0, 0}, // language names compare exactly
        {"[Pyrmo]\r\nlanguage=chinese\r\n", "", 0, 0},
        {"[config]\r\nLANGUAGE=chinese\r\n", "chinese", 1, 2}, // Config.ini itself ignores case
        {"[Config]\r\nlanguage=taiwan\r\n", "taiwan", 1, 2},
    };
    for (const Case& c : cases) {
        TLanguageTestEnv env;
        if (c.config)
            env.WriteConfig(c.config);
        LanguageState::InitLanguageState();
        const std::string label = c.config ? c.config : "(no Config.ini)";
        EXPECT_EQ(LanguageState::CurrentLanguage(), QString::fromLatin1(c.current)) << label;
        EXPECT_EQ(LanguageState::GetLanguageResource().LoadCounter(), c.loadCounter) << label;
        EXPECT_EQ(LanguageState::GetLanguageResource().SectionCount(), c.sections) << label;
    }
}

TEST(LanguageSwitchTest, LoadCounterCountsEveryReload)
{
    TLanguageTestEnv env;
    // A reference to the one shared resource, held across all steps; its counter rises as
    // SetCurrentLanguage reloads it in place.
    TAbstractResource& resource = LanguageState::GetLanguageResource();
    struct Step
    {
        const char* name;
        const char* current;
        int loadCounter;
        int sections;
    };
    // Choosing the current name again does not reload. An unknown name changes nothing. The empty
    // name selects the built-in English as an empty resource and counts as a reload, but choosing
    // it twice counts once.
    const Step steps[] = {
        {"chinese", "chinese", 1, 2},
        {"chinese", "chinese", 1, 2}, // the current name: no reload
        {"nosuch", "chinese", 1, 2},  // not in the list: nothing changes
        {"taiwan", "taiwan", 2, 2},
        {"", "", 3, 0}, // the built-in English: an empty resource, still a reload
        {"", "", 3, 0},
        {"testlang", "testlang", 4, 3},
    };
    for (const Step& s : steps) {
        LanguageState::SetCurrentLanguage(QString::fromLatin1(s.name));
        EXPECT_EQ(LanguageState::CurrentLanguage(), QString::fromLatin1(s.current)) << s.name;
        EXPECT_EQ(resource.LoadCounter(), s.loadCounter) << s.name;
        EXPECT_EQ(resource.SectionCount(), s.sections) << s.name;
    }
}

TEST(LanguageFileTest, ReadsEveryEncodingALanguageFileComesIn)
{
    TLanguageTestEnv env;
    struct Case
    {
        const char* language;
        const char* key;
        QString value;
    };
    // Each language file comes in a different encoding or BOM, and the loader must detect which
    // one per file. The last two rows check splitting at the first "=" and the trimming of blanks
    // and quotes.
    const Case cases[] = {
        {"chinese", "Caption", QStringLiteral("测试窗口")},         // GB18030 (Chinese Windows)
        {"chinese", "lblName.Caption", QStringLiteral("名称：")},   // full-width colon
        {"taiwan", "Caption", QStringLiteral("測試視窗")},          // UTF-16 LE with BOM
        {"japan", "btnSave.Caption", QStringLiteral("保存する")},   // UTF-8 with BOM
        {"testlang", "lblEquals.Caption", QStringLiteral("a=b")},   // UTF-8, "=" inside the value
        {"testlang", "lblTrim.Caption", QStringLiteral("Trimmed")}, // blanks and quotes dropped
    };
    for (const Case& c : cases) {
        LanguageState::SetCurrentLanguage(QString::fromLatin1(c.language));
        // The default "?" would show through if a key were not found or were decoded under a
        // different name.
        EXPECT_EQ(LanguageState::GetLanguageResource().GetValue(kForm, QString::fromLatin1(c.key), QStringLiteral("?")),
                  c.value)
            << c.language << " " << c.key;
    }
}

TEST(LanguageFileTest, SectionsAndKeysCompareExactly)
{
    TLanguageTestEnv env;
    LanguageState::SetCurrentLanguage(QStringLiteral("testlang"));
    const TAbstractResource& r = LanguageState::GetLanguageResource();
    // Section names compare case-sensitively: "tfrmlangtest" is a separate section with its own
    // values, and the all-capitals spelling exists nowhere.
    EXPECT_TRUE(r.SectionExits(kForm));
    EXPECT_TRUE(r.SectionExits(QStringLiteral("tfrmlangtest")));
    EXPECT_FALSE(r.SectionExits(QStringLiteral("TFRMLANGTEST")));
    EXPECT_EQ(r.GetValue(kForm, QStringLiteral("Caption"), {}), QStringLiteral("Test Window"));
    EXPECT_EQ(r.GetValue(QStringLiteral("tfrmlangtest"), QStringLiteral("Caption"), {}),
              QStringLiteral("Lower-case section"));
    // Keys compare case-sensitively too, so "caption" and "CAPTION" miss and the default is
    // returned.
    EXPECT_FALSE(r.ValueExits(kForm, QStringLiteral("caption")));
    EXPECT_EQ(r.GetValue(kForm, QStringLiteral("CAPTION"), QStringLiteral("default")), QStringLiteral("default"));
    // A key with an empty value exists and reads empty, not as the default.
    EXPECT_TRUE(r.ValueExits(kForm, QStringLiteral("lblNote.Caption")));
    EXPECT_EQ(r.GetValue(kForm, QStringLiteral("lblNote.Caption"), QStringLiteral("default")), QString());
    // An absent section counts zero values and yields a null section pointer, so callers must
    // check before using it.
    EXPECT_EQ(r.GetValueCount(QStringLiteral("PUBLIC")), 1);
    EXPECT_EQ(r.GetValueCount(QStringLiteral("absent")), 0);
    EXPECT_EQ(r.GetSection(QStringLiteral("absent")), nullptr);
}

TEST(LanguageFileTest, FirstOfTwoEqualKeysWinsAndBrokenFilesLoadWhatTheyCan)
{
    TLanguageTestEnv env({}, false);
    // Two values for "k" in one section and a repeated [A] header; only the first "k" is checked.
    env.WriteLanguage(QStringLiteral("dup"), "[A]\nk=first\nk=second\n[A]\nj=later\n");
    // Invalid byte sequences, NULs, an unclosed section header and 4096 filler bytes; loading must
    // still succeed as far as it can.
    QByteArray garbage("[A]\nk=\xff\xfe\x00\x01\x80 value\n\x00\x00[B\nx");
    garbage.append(4096, '\x9c');
    env.WriteLanguage(QStringLiteral("garbage"), garbage);
    LanguageState::SetCurrentLanguage(QStringLiteral("dup"));
    EXPECT_EQ(LanguageState::GetLanguageResource().GetValue(QStringLiteral("A"), QStringLiteral("k"), {}),
              QStringLiteral("first"));
    LanguageState::SetCurrentLanguage(QStringLiteral("garbage"));
    EXPECT_EQ(LanguageState::CurrentLanguage(), QStringLiteral("garbage"));
    // At most [A] and a possible [B] can come out of the damaged file.
    EXPECT_LE(LanguageState::GetLanguageResource().SectionCount(), 2);
}

TEST(LanguageResourceTest, FileNameInOtherLetterCaseIsTheSameFile)
{
    TLanguageTestEnv env;
    TIniResource resource;
    // A new resource has loaded nothing and holds no sections.
    EXPECT_EQ(resource.LoadCounter(), 0);
    EXPECT_EQ(resource.SectionCount(), 0);
    resource.SetFileName(env.LanguageFile(QStringLiteral("testlang")));
    EXPECT_EQ(resource.LoadCounter(), 1);
    // A name that differs only in letter case counts as the same file here: no reload, and
    // FileName keeps the first spelling.
    resource.SetFileName(env.LanguageFile(QStringLiteral("TESTLANG")));
    EXPECT_EQ(resource.LoadCounter(), 1);
    EXPECT_EQ(resource.FileName(), env.LanguageFile(QStringLiteral("testlang")));
    // A missing file still counts as a reload and leaves the resource empty.
    resource.SetFileName(env.LanguageFile(QStringLiteral("missing")));
    // The missing file is still a change of name, so it counts as a load and empties the resource.
    EXPECT_EQ(resource.LoadCounter(), 2);
    EXPECT_EQ(resource.SectionCount(), 0);
}

TEST(LanguageResourceTest, TwoFilesDifferingInLetterCaseAreBothReachable)
{
    // Case-sensitive file systems can hold both; picking the other one must load it.
    TLanguageTestEnv env({}, false);
    env.WriteLanguage(QStringLiteral("Lang"), "[S]\nk=upper\n");
    env.WriteLanguage(QStringLiteral("lang"), "[S]\nk=lower\n");
    LanguageState::SetCurrentLanguage(QStringLiteral("Lang"));
    EXPECT_EQ(LanguageState::GetLanguageResource().GetValue(QStringLiteral("S"), QStringLiteral("k"), {}),
              QStringLiteral("upper"));
    LanguageState::SetCurrentLanguage(QStringLiteral("lang"));
    EXPECT_EQ(LanguageState::GetLanguageResource().GetValue(QStringLiteral("S"), QStringLiteral("k"), {}),
              QStringLiteral("lower"));
    // Through the language list, "Lang" and "lang" are two entries, and selecting each loads its
    // own file, giving two loads.
    EXPECT_EQ(LanguageState::GetLanguageResource().LoadCounter(), 2);
}

TEST(LanguageResourceTest, AFileThatCannotBeReadSaysWhy)
{
    TLanguageTestEnv env({QStringLiteral("testlang.ini")});
    QDir().mkpath(env.LanguageFile(QStringLiteral("folder")));
    // The byte 0xE7 on its own is not valid UTF-8, so this name cannot be passed through a QString
    // unchanged.
    const QByteArray rawName = QFile::encodeName(env.LanguageDir())
                               + "/fran\xE7"
                                 "ais.ini";
    {
        // Made through a descriptor: Qt cannot spell the name.
        const int fd = ::open(rawName.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "[A]\nk=1\n", 8), 8);
        ::close(fd);
    }
    // Removes the raw file when the test leaves, including an early return from a failed
    // assertion.
    const auto removeRaw = qScopeGuard([&] { ::unlink(rawName.constData()); });
    struct TCase
    {
        const char* Name;
        QString File;
        QString Reason; // empty: read
    };
    // An empty Reason means the file must read without error. The others give the errno text, or a
    // message in which the bad byte shows as U+FFFD.
    const TCase cases[] = {
        {"a language file", env.LanguageFile(QStringLiteral("testlang")), QString()},
        {"a folder", env.LanguageFile(QStringLiteral("folder")), FileErrors::FromErrno(EISDIR)},
        {"a missing file", env.LanguageFile(QStringLiteral("missing")), FileErrors::FromErrno(ENOENT)},
        {"a name that is not UTF-8", QFile::decodeName(rawName),
         QStringLiteral("the name \"fran\uFFFDais.ini\" is not valid UTF-8 (rename it)")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TIniResource resource;
        resource.SetFileName(c.File);
        EXPECT_EQ(resource.LoadError(),
                  c.Reason.isEmpty() ? QString() : QStringLiteral("Cannot read \"%1\": %2").arg(c.File, c.Reason));
        // Sections exist exactly when the read succeeded; a failed read leaves the resource empty.
        EXPECT_EQ(resource.SectionCount() > 0, c.Reason.isEmpty());
    }
}

TEST(LanguageResourceTest, TextsLoadFromBytesInMemoryAsFromAFile)
{
    TLanguageTestEnv env;
    TIniResource fromFile;
    fromFile.SetFileName(env.LanguageFile(QStringLiteral("chinese")));
    QFile file(env.LanguageFile(QStringLiteral("chinese")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TIniResource fromBytes;
    // The raw bytes, BOM and all, so the same encoding detection must run on memory as on a file.
    fromBytes.LoadFromBytes(file.readAll());
    EXPECT_EQ(fromBytes.LoadCounter(), 1);
    // A load from bytes sets no file name and reports no error, but still counts as a load.
    EXPECT_TRUE(fromBytes.FileName().isEmpty());
    EXPECT_TRUE(fromBytes.LoadError().isEmpty());
    ASSERT_GT(fromFile.SectionCount(), 0);
    EXPECT_EQ(fromBytes.SectionNames(), fromFile.SectionNames());
    for (const QString& name : fromFile.SectionNames())
        EXPECT_EQ(fromBytes.GetSection(name)->Entries(), fromFile.GetSection(name)->Entries()) << name.toStdString();
    fromBytes.LoadFromBytes("[S]\nk=v\n");
    EXPECT_EQ(fromBytes.LoadCounter(), 2);
    // A second load from bytes replaces the whole content rather than merging into it, so only
    // section S remains.
    EXPECT_EQ(fromBytes.SectionNames(), QList<QString>{"S"});
}

} // namespace
