/*
 * Table-driven tests of TextUtils: splitting separated strings into fields, counting separators,
 * reading key=value parameter lists, finding files, reading file versions and times, and filling
 * format placeholders. Each test builds an array of cases and checks every row. The inputs are
 * streamed after each expectation, so a failure names its row. The file tests create their own
 * files in a QTemporaryDir. They rely only on the file system and on the name and version of the
 * running test binary.
 */
#include "localization/core/TextUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

// GetSubText returns the field at a zero-based index. It returns the given default when the index
// is negative or past the last field, when the field is empty, or when the input is empty. With
// ignoreCase false, "X" is not found in "AxBxC", so index 1 does not exist. An empty separator
// leaves the whole string as field 0.
TEST(TextUtils, GetSubTextFieldsAndDefaults)
{
    struct Case
    {
        const char* s;
        int index;
        const char* sep;
        bool ignoreCase;
        const char* expected;
    };
    // The "aab" rows show that after a mismatch, only the current character is retried as a new
    // start. In "aaab" the scan matches "aa", fails on the third "a", restarts there, matches it,
    // then fails on "b". The real occurrence at position 1 is never seen, so field 0 is the whole
    // string and field 1 is the default.
    const Case
        cases[] =
            {
                {"a;b;c", 0, ";", false, "a"},
                {"a;b;c", 2, ";", false, "c"},
                {"a;b;c", 3, ";", false, "<def>"},
                {"a;b;c", -1, ";", false, "<def>"},
                {"a;;c", 1, ";", false, "<def>"}, // an empty field gives the default
                {"a;b;", 2, ";", false, "<def>"}, // past the last field
                {"", 0, ";", false, "<def>"},
                {"xaaby", 0, "ab", false, "xa"}, // the second "a" starts the match again
                {"xaaby", 1, "ab", false, "y"},
                {"aaab", 0, "aab", false, "aaab"}, // inner occurrence hidden by a broken partial match
                {"aaab", 1, "aab", false, "<def>"},
                {"AxBxC", 1, "X", false, "<def>"},
                {"AxBxC", 1, "X", true, "B"},
                {"one, two,,", 1, ",", false, " two"},
                {"12.5,3", 1, ",", false, "3"},
                {"abc", 0, "", false, "abc"},
            };
    // EXPECT_EQ alone would print only the two strings; the streamed input, index and separator
    // identify the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(TextUtils::GetSubText(c.s, c.index, c.sep, c.ignoreCase, "<def>"), QString(c.expected))
            << c.s << " [" << c.index << "] sep " << c.sep;
}

// An empty string counts -1, not 0, so a caller looping i <= count does nothing on it. In "aaaa",
// each found "aa" is skipped whole, which gives two separators rather than three.
TEST(TextUtils, GetSeparatorCount)
{
    struct Case
    {
        const char* s;
        const char* sep;
        bool ignoreCase;
        int expected;
    };
    const Case cases[] = {
        {"", ";", false, -1},     {"abc", ";", false, 0},  {"a;b;c", ";", false, 2},
        {"aaaa", "aa", false, 2}, // occurrences do not overlap
        {"AxBxC", "X", false, 0}, {"AxBxC", "X", true, 2}, {"abc", "", false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextUtils::GetSeparatorCount(c.s, c.sep, c.ignoreCase), c.expected) << c.s << " / " << c.sep;
}

// ParamExists and GetParamValue are checked on the same rows, so they must agree. A key that
// exists yields its value, possibly empty. A key that is absent or differs only in case (with
// ignoreCase false) yields an empty string.
TEST(TextUtils, ParameterStrings)
{
    const QString params = "ModuleTitle=Real Time;ImageIndex=3;Bare;Expr=a==b; Spaced=1;Empty=";
    struct Case
    {
        const char* key;
        bool ignoreCase;
        bool exists;
        const char* value;
    };
    const Case cases[] = {
        {"ModuleTitle", true, true, "Real Time"},
        {"moduletitle", true, true, "Real Time"},
        {"moduletitle", false, false, ""},
        {"ImageIndex", true, true, "3"},
        {"Title", true, false, ""},  // only ends a longer key
        {"Bare", true, true, ""},    // a key without "=" and value
        {"Expr", true, true, "a=b"}, // "==" stands for one "="
        {"Spaced", true, false, ""}, // the key is " Spaced"
        {"Empty", true, true, ""},
        {"Missing", true, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextUtils::ParamExists(params, c.key, c.ignoreCase, ";", "="), c.exists) << c.key;
        EXPECT_EQ(TextUtils::GetParamValue(params, c.key, c.ignoreCase, ";", "="), QString(c.value)) << c.key;
    }
    // Without any item separator, the whole string is one item.
    EXPECT_EQ(TextUtils::GetParamValue("Key=Value", "key", true, ";", "="), "Value"); // no ";" at all
    // The value keeps its inner, leading and trailing spaces. The empty item before the first ";"
    // and after the last one are passed over. The key matches case-insensitively because
    // ignoreCase is true.
    EXPECT_EQ(TextUtils::GetParamValue("  ;Key=  two  words ;", "KEY", true, ";", "="), "  two  words ");
    EXPECT_FALSE(TextUtils::ParamExists(" \t ", "Key", true, ";", "="));
    EXPECT_EQ(TextUtils::GetParamValue("", "Key", true, ";", "="), "");
}

// Item i is split at its first "=", so "B=x=y" gives name "B" and value "x=y". "NoValue" has
// neither a name nor a value, and "=z" has an empty name. Index 4, past the last item, gives empty
// strings rather than an error.
TEST(TextUtils, NamesAndValuesOfItems)
{
    const QString s = "A=1;NoValue;B=x=y;=z";
    struct Case
    {
        int index;
        const char* name;
        const char* value;
    };
    const Case cases[] = {{0, "A", "1"}, {1, "", ""}, {2, "B", "x=y"}, {3, "", "z"}, {4, "", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(TextUtils::GetSubTextName(s, c.index, true, ";", "="), QString(c.name)) << c.index;
        EXPECT_EQ(TextUtils::GetSubTextValue(s, c.index, ";", "="), QString(c.value)) << c.index;
    }
    // How the callers walk all items.
    const int count = TextUtils::GetSeparatorCount(s, ";", false);
    QStringList names;
    // For these four items, count is 3, so i runs 0 to 3 inclusive. An empty input would give -1
    // and skip the loop entirely.
    for (int i = 0; i <= count; ++i)
        names << TextUtils::GetSubTextName(s, i, true, ";", "=");
    EXPECT_EQ(names, (QStringList{"A", "", "B", ""}));
}

// FindFiles appends matching paths to the list. The pattern matched "Chinese.INI" as well as
// "english.ini", so the match ignores letter case. Names starting with "." are not returned. With
// recursion on, sub folders are searched, and the link back to the root must not be followed
// endlessly.
TEST(TextUtils, FindFilesAddsNoDuplicatesAndRecurses)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    QDir(root).mkpath("sub/deeper");
    for (const char* name :
         {"english.ini", "Chinese.INI", "readme.txt", ".hidden.ini", "sub/taiwan.ini", "sub/deeper/x.ini", "noext"}) {
        QFile f(root + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A symbolic link back up must not make the recursion endless.
    ASSERT_TRUE(QFile::link(root, root + "/sub/loop"));

    QStringList list;
    TextUtils::FindFiles(&list, root, "*.ini", false);
    EXPECT_EQ(list, (QStringList{root + "/Chinese.INI", root + "/english.ini"}));
    // The same folder with a trailing slash yields the same paths, which are already in the list,
    // so nothing is added twice.
    TextUtils::FindFiles(&list, root + "/", "*.ini", false);
    EXPECT_EQ(list.size(), 2);

    list.clear();
    TextUtils::FindFiles(&list, root, "*.ini", true);
    EXPECT_TRUE(list.contains(root + "/sub/taiwan.ini"));
    EXPECT_TRUE(list.contains(root + "/sub/deeper/x.ini"));
    EXPECT_FALSE(list.contains(root + "/.hidden.ini"));
    // Four files: the two top-level .ini files plus sub/taiwan.ini and sub/deeper/x.ini. Nothing
    // is counted through sub/loop, and the hidden file is left out.
    EXPECT_EQ(list.size(), 4);

    list.clear();
    TextUtils::FindFiles(&list, root, "*.*", false); // every name, folders too
    EXPECT_TRUE(list.contains(root + "/noext"));
    EXPECT_TRUE(list.contains(root + "/sub"));
    // With a null list, the call only has to return without crashing, here over a tree holding a
    // link to its own root.
    TextUtils::FindFiles(nullptr, root, "*", true);
}

TEST(TextUtils, VersionOfFiles)
{
    QTemporaryDir tmp;
    const QString plain = tmp.filePath("plain.txt");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(TextUtils::GetFileVersionText(plain), "0.0.0.0");
    EXPECT_EQ(TextUtils::GetFileVersionText(tmp.filePath("missing.exe")), "0.0.0.0");
    const QString expected = QStringLiteral("%1.%2.%3.%4")
                                 .arg(IRT_VERSION_MAJOR + 0)
                                 .arg(IRT_VERSION_MINOR + 0)
                                 .arg(IRT_VERSION_PATCH + 0)
                                 .arg(IRT_VERSION_BUILD + 0);
    EXPECT_EQ(TextUtils::GetFileVersionText(TextUtils::GetAppFileName()), expected);
    EXPECT_TRUE(QFileInfo(TextUtils::GetAppFileName()).isAbsolute());
    // GetAppFileName must give the absolute path of the running test binary, whose file name is
    // fixed by the build.
    EXPECT_EQ(QFileInfo(TextUtils::GetAppFileName()).fileName(), "test_localization_core");
}

// GetFileDateTime returns a day number with the time as a fraction of a day. The time is truncated
// to an even second. Here 13*3600+7*60+8 = 47228 s, and 47228/86400 ≈ 0.5466204, so the expected
// value is about 45356.5466204.
TEST(TextUtils, FileDateTimeAtTwoSecondResolution)
{
    QTemporaryDir tmp;
    const QString name = tmp.filePath("stamp.lab");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QDateTime when(QDate(2024, 3, 5), QTime(13, 7, 9, 640));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    // 2024-03-05 is day 45356 after 1899-12-30; 13:07:09.640 rounds down to 13:07:08.
    const double expected = 45356 + (13 * 3600 + 7 * 60 + 8) / 86400.0;
    EXPECT_NEAR(TextUtils::GetFileDateTime(name, 1), expected, 1e-9);
    // The second argument selects which time is read. Values 1 and 7 must both give the
    // modification time set above, while 0 and 2 are only checked to be plausible day numbers.
    EXPECT_NEAR(TextUtils::GetFileDateTime(name, 7), expected, 1e-9);
    // A name with a wildcard resolves to the matching file. A pattern that matches nothing gives
    // 0.0, the same as a missing file.
    EXPECT_NEAR(TextUtils::GetFileDateTime(tmp.filePath("st*.lab"), 1), expected, 1e-9);
    EXPECT_GT(TextUtils::GetFileDateTime(name, 0), 40000.0);
    EXPECT_GT(TextUtils::GetFileDateTime(name, 2), 40000.0);
    EXPECT_EQ(TextUtils::GetFileDateTime(tmp.filePath("missing.lab"), 1), 0.0);
    EXPECT_EQ(TextUtils::GetFileDateTime(tmp.filePath("none*.lab"), 1), 0.0);
}

// A translation decides the words, never how the arguments are read.
TEST(TextUtils, FillPlaceholdersTakesOnlyTheExpectedPlaceholders)
{
    // The translation is used only when its placeholders match the default's. Otherwise the
    // default text is filled. Arguments are inserted as plain text even when they contain "%". A
    // missing argument leaves an empty spot, and surplus arguments are dropped.
    const struct
    {
        const char* text;
        const char* def;
        QStringList args;
        const char* expected;
    } cases[] = {
        {"Serial port COM%d is busy!", "Serial port COM%d is busy!", {"3"}, "Serial port COM3 is busy!"},
        {"串口COM%d忙！", "Serial port COM%d is busy!", {"3"}, "串口COM3忙！"},
        {"%s(%d)", "%s(%d)", {"Close all", "2"}, "Close all(2)"},
        {"%-8s|%5.1f%%", "%s|%f%%", {"a", "25.3"}, "a|25.3%"},
        // other placeholders than the default's: the default is filled
        {"Port %s busy", "Serial port COM%d is busy!", {"3"}, "Serial port COM3 is busy!"},
        {"COM%d %d", "Serial port COM%d is busy!", {"3"}, "Serial port COM3 is busy!"},
        {"%n%n%n", "Unable to write to %s", {"/x"}, "Unable to write to /x"},
        {"100% sure %s", "Unable to write to %s", {"/x"}, "Unable to write to /x"},
        {"", "Unable to write to %s", {"/x"}, "Unable to write to /x"},
        // an argument holding a placeholder is text, not a format
        {"Unable to write to %s", "Unable to write to %s", {"%s%d"}, "Unable to write to %s%d"},
        // too few or too many arguments
        {"%s and %s", "%s and %s", {"a"}, "a and "},
        {"%s", "%s", {"a", "b"}, "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextUtils::FillPlaceholders(QString::fromUtf8(c.text), QString::fromUtf8(c.def), c.args),
                  QString::fromUtf8(c.expected))
            << c.text;
    // The signature keeps one letter per conversion, and "%%" adds nothing. An unknown conversion
    // like "%q" gives a null string. Text with no placeholders gives an empty but non-null string,
    // so the two cases stay distinguishable.
    EXPECT_EQ(TextUtils::PlaceholderSignature(QStringLiteral("%s(%d) %%")), QStringLiteral("sd"));
    EXPECT_TRUE(TextUtils::PlaceholderSignature(QStringLiteral("%q")).isNull());
    EXPECT_FALSE(TextUtils::PlaceholderSignature(QStringLiteral("none")).isNull());
}
