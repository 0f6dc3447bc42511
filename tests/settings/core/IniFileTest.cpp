/*
 * Exercises TIniFile through temporary files and in-memory bytes. The tests cover lookup rules in
 * both case modes, typed reads with fallbacks, float text under either decimal separator, and
 * edits that leave every other line byte for byte. They also cover encoding detection and round
 * trips, failed reads and failed saves. The parse helper builds a file-backed instance from raw
 * bytes, while LoadFromBytes and SaveToBytes test the same parsing and writing without a file.
 * SetBeforeCommitHook lets a test stop a save between writing its temporary file and replacing the
 * target.
 */
#include "settings/core/IniFile.h"

#include "common/FileErrors.h"
#include "support/DeviceNodes.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The temporary directory and its file are deleted when this function returns, so the tests can
// only rely on what the TIniFile constructor has already read.
TIniFile parse(const QByteArray& bytes, bool caseSensitive = false)
{
    // A file-less ini with the wanted case mode: read the bytes through a temporary file.
    QTemporaryDir dir;
    const QString path = dir.filePath("t.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    return TIniFile(path, caseSensitive);
}

// One text covers the reader's edge cases: a key before any section, padding around keys and
// values, and both kinds of quotes. It also has extra = signs inside a value, a line without =, a
// key commented out with ;, an unbalanced quote, an empty value, a duplicate key, a padded section
// name and a section repeated in another case.
const QByteArray kSample = "; leading comment\n"
                           "loose=before any section\n"
                           "[Sec]\n"
                           "  Key1 =  value one  \n"
                           "key2=\"quoted\"\n"
                           "k3='single'\n"
                           "k4=a=b=c\n"
                           "no equals sign here\n"
                           ";k5=commented\n"
                           "k6=\"unbalanced\n"
                           "k7=\n"
                           "key2=second wins never\n"
                           "[ Other ]\n"
                           "Key1=other\n"
                           "[sec]\n"
                           "k8=in a repeated section\n";

} // namespace

// Each case is checked in both case modes through ValueExists and ReadString; a nullopt
// expectation means the key must be reported absent and ReadString must return the given default.
TEST(IniFileTest, ReadsLikeThePlatformReader)
{
    struct Case
    {
        const char* section;
        const char* key;
        std::optional<QString> insensitive; // expected value, nullopt: key absent
        std::optional<QString> sensitive;
    };
    // Key1 loses its outer spaces, [ Other ] is found as Other, and a duplicate key2 keeps its
    // first value. k6 keeps its lone quote, since only a matched pair is stripped, and k7 exists
    // with an empty value.
    const Case cases[] = {
        {"Sec", "Key1", QString("value one"), QString("value one")},
        {"SEC", "KEY1", QString("value one"), std::nullopt},
        {"Sec", "key2", QString("quoted"), QString("quoted")},
        {"Sec", "k3", QString("single"), QString("single")},
        {"Sec", "k4", QString("a=b=c"), QString("a=b=c")},
        {"Sec", "no equals sign here", std::nullopt, std::nullopt},
        {"Sec", ";k5", std::nullopt, std::nullopt},
        {"Sec", "k5", std::nullopt, std::nullopt},
        {"Sec", "k6", QString("\"unbalanced"), QString("\"unbalanced")},
        {"Sec", "k7", QString(""), QString("")},
        {"other", "key1", QString("other"), std::nullopt},
        {"Other", "Key1", QString("other"), QString("other")},
        {"Sec", "loose", std::nullopt, std::nullopt},
        {"Sec", "k8", std::nullopt, std::nullopt},                     // the first [Sec] is the one read
        {"sec", "k8", std::nullopt, QString("in a repeated section")}, // exact case: another section
        {"Missing", "Key1", std::nullopt, std::nullopt},
    };
    const TIniFile insensitive = parse(kSample, false);
    const TIniFile sensitive = parse(kSample, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        for (auto [ini, expected] : {std::pair{&insensitive, c.insensitive}, std::pair{&sensitive, c.sensitive}}) {
            EXPECT_EQ(ini->ValueExists(c.section, c.key), expected.has_value());
            EXPECT_EQ(ini->ReadString(c.section, c.key, "<default>"), expected.value_or("<default>"));
        }
    }
    // In insensitive mode the repeated [sec] folds into the first Sec, so two sections are listed;
    // in sensitive mode it stays a third section.
    EXPECT_EQ(insensitive.ReadSections(), QStringList({"Sec", "Other"}));
    EXPECT_EQ(sensitive.ReadSections(), QStringList({"Sec", "Other", "sec"}));
    // Keys come in file order; the duplicate key2 and the lines without a key are not listed,
    // which is why six pairs are expected below.
    EXPECT_EQ(insensitive.ReadSection("sec"), QStringList({"Key1", "key2", "k3", "k4", "k6", "k7"}));
    const auto pairs = insensitive.ReadSectionValues("Sec");
    ASSERT_EQ(pairs.size(), 6);
    EXPECT_EQ(pairs[1], (QPair<QString, QString>("key2", "quoted")));
    EXPECT_EQ(pairs[3], (QPair<QString, QString>("k4", "a=b=c")));
    EXPECT_TRUE(insensitive.SectionExists("OTHER"));
    EXPECT_FALSE(sensitive.SectionExists("OTHER"));
}

// Every text goes through the integer, bool and float readers. ReadInteger accepts decimal text
// and $ or 0x hex within 32 bits, so $FFFFFFFF wraps to -1. Wider numbers, trailing text or a bare
// prefix fall back to 7. ReadFloat accepts only the current decimal separator and exponents;
// out-of-range and non-finite text falls back to 1.5.
TEST(IniFileTest, TypedReadsFallBackOnInvalidText)
{
    struct Case
    {
        const char* text;
        int integer;  // ReadInteger with fallback 7
        bool boolean; // ReadBool with fallback true
        double dot;   // ReadFloat with fallback 1.5, "." separator
        double comma; // the same under a "," separator
    };
    const Case cases[] = {
        {"12", 12, true, 12, 12},
        {"0", 0, false, 0, 0},
        {"2", 2, true, 2, 2},
        {"-5", -5, true, -5, -5},
        {"$1F", 31, true, 1.5, 1.5},
        {"0x1f", 31, true, 1.5, 1.5},
        {"0X10", 16, true, 1.5, 1.5},
        {"$FFFFFFFF", -1, true, 1.5, 1.5},
        {"$100000000", 7, true, 1.5, 1.5},
        {"2147483647", 2147483647, true, 2147483647.0, 2147483647.0},
        {"2147483648", 7, true, 2147483648.0, 2147483648.0},
        {"-2147483648", -2147483647 - 1, true, -2147483648.0, -2147483648.0},
        {"abc", 7, true, 1.5, 1.5},
        {"12abc", 7, true, 1.5, 1.5},
        {"0x", 7, true, 1.5, 1.5},
        {"$", 7, true, 1.5, 1.5},
        {"", 7, true, 1.5, 1.5},
        {"12.5", 7, true, 12.5, 1.5},
        {"12,5", 7, true, 1.5, 12.5},
        {".5", 7, true, 0.5, 1.5},
        {"1e3", 7, true, 1000, 1000},
        {"-2.5E-1", 7, true, -0.25, 1.5},
        {"1,000.5", 7, true, 1.5, 1.5},
        {"1e", 7, true, 1.5, 1.5},
        {"1e99999", 7, true, 1.5, 1.5},
        {"1e400", 7, true, 1.5, 1.5},
        {"INF", 7, true, 1.5, 1.5},
        {"NAN", 7, true, 1.5, 1.5},
        {"\xd9\xa3", 7, true, 1.5, 1.5}, // a non-ASCII digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TIniFile ini = parse(QByteArray("[S]\nv=") + c.text + "\n");
        EXPECT_EQ(ini.ReadInteger("S", "v", 7), c.integer);
        // ReadBool follows the integer reading: only 0 gives false, any other whole number gives
        // true, and text that is not a whole number keeps the fallback.
        EXPECT_EQ(ini.ReadBool("S", "v", true), c.boolean);
        {
            // SeparatorGuard sets the decimal separator for its scope, so each read sees one
            // separator; 1,000.5 fails under both, as no group separator is accepted.
            SeparatorGuard sep(".");
            EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "v", 1.5), c.dot);
        }
        {
            SeparatorGuard sep(",");
            EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "v", 1.5), c.comma);
        }
    }
    // A value that is not a number returns the default, false here, so such text never reads as
    // on; a missing key also returns the default.
    const TIniFile ini = parse("[S]\nv=x\n");
    EXPECT_FALSE(ini.ReadBool("S", "v", false));
    EXPECT_TRUE(ini.ReadBool("S", "missing", true));
}

// FloatToStrIni writes at most 15 significant digits without trailing zeros and uses E notation at
// 1E-5 and 1E15, as the cases show. For example 0.1 + 0.2 prints as 0.3, 1/3 as fifteen 3s, and
// -0.0 as 0.
TEST(IniFileTest, FloatsAreWrittenInShortestGeneralForm)
{
    struct Case
    {
        double value;
        const char* dot;
    };
    const Case cases[] = {
        {200, "200"},
        {1800, "1800"},
        {36.5, "36.5"},
        {-40.25, "-40.25"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {1e15, "1E15"},
        {123456789012345.0, "123456789012345"},
        {-0.0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dot);
        {
            SeparatorGuard sep(".");
            EXPECT_EQ(TIniFile::FloatToStrIni(c.value), QString(c.dot));
        }
        // Under the comma separator the same text appears with a comma. StrToFloatIni must read it
        // back within a relative 1e-14, which allows for the 15-digit rounding; -0.0 gets a zero
        // tolerance and must come back as exactly 0.
        SeparatorGuard sep(",");
        const QString text = TIniFile::FloatToStrIni(c.value);
        EXPECT_EQ(text, QString(c.dot).replace('.', ','));
        double back = 0;
        ASSERT_TRUE(TIniFile::StrToFloatIni(text, back));
        EXPECT_NEAR(back, c.value, std::abs(c.value) * 1e-14);
    }
}

// Each case starts from a fresh file, or from no file when before is empty. It applies the edit,
// saves with UpdateFile and compares raw bytes, so any change to spacing, comments, blank lines or
// line endings outside the edited key is caught.
TEST(IniFileTest, WritesKeepEverythingElseInPlace)
{
    struct Case
    {
        const char* name;
        QByteArray before;
        std::function<void(TIniFile&)> edit;
        QByteArray after;
    };
    // Writing a value that reads the same as the stored one leaves the quoted line untouched. A
    // new section at the end of a file without a final break gets that break plus a blank line
    // before its header. Line breaks in a written value become spaces, CR LF as two, so a value
    // cannot start a new key or section.
    const Case cases[] = {
        {"existing key keeps its spelling and place", "; c\r\n[Main]\r\nAlpha = 1\r\nBeta=2\r\n\r\n[Other]\r\nx=y\r\n",
         [](TIniFile& i) { i.WriteInteger("main", "ALPHA", 5); },
         "; c\r\n[Main]\r\nAlpha=5\r\nBeta=2\r\n\r\n[Other]\r\nx=y\r\n"},
        {"unchanged value leaves the line as written", "[Main]\nAlpha = 'abc'\n",
         [](TIniFile& i) { i.WriteString("Main", "Alpha", "abc"); }, "[Main]\nAlpha = 'abc'\n"},
        {"new key after the section's last key, LF kept",
         "[Main]\nAlpha=1\n; trailing note\n\n; about Other\n[Other]\nx=y\n",
         [](TIniFile& i) { i.WriteString("Main", "Gamma", "g"); },
         "[Main]\nAlpha=1\nGamma=g\n; trailing note\n\n; about Other\n[Other]\nx=y\n"},
        {"new key in an empty section goes under its header", "[Empty]\n\n[Other]\nx=y\n",
         [](TIniFile& i) { i.WriteString("empty", "k", "v"); }, "[Empty]\nk=v\n\n[Other]\nx=y\n"},
        {"new section at the end, file without final line break", "[Main]\r\nAlpha=1",
         [](TIniFile& i) { i.WriteBool("New", "On", true); }, "[Main]\r\nAlpha=1\r\n\r\n[New]\r\nOn=1\r\n"},
        {"every line keeps its own ending; a lone CR ends a line", "[Main]\rAlpha=1\r\nBeta=2\n[Other]\rx=y",
         [](TIniFile& i) {
             // The existing lines keep their CR, CR LF and LF endings as the expected bytes show;
             // the added Gamma and z lines end in CR, and the unterminated x=y line gains a CR
             // before z.
             i.WriteString("Main", "Gamma", "g");
             i.WriteString("Other", "z", "1");
         },
         "[Main]\rAlpha=1\r\nBeta=2\nGamma=g\r[Other]\rx=y\rz=1\r"},
        {"new file: CR LF", "",
         [](TIniFile& i) {
             // A file that did not exist gets CR LF endings, and the second key joins the [A]
             // header the first one created.
             i.WriteString("A", "k", "v");
             i.WriteString("A", "l", "w");
         },
         "[A]\r\nk=v\r\nl=w\r\n"},
        {"line breaks in values cannot inject keys", "[A]\n",
         [](TIniFile& i) { i.WriteString("A", "k", "one\r\n[Evil]\ninjected=1"); }, "[A]\nk=one  [Evil] injected=1\n"},
        {"erase section and delete key", "[A]\nk=1\nk=2\nm=3\n[B]\nz=1\n[a]\nq=1\n",
         [](TIniFile& i) {
             // DeleteKey matches K to k and removes both k lines of [A]; EraseSection removes [B]
             // with its key, and [a] with q=1 stays.
             i.DeleteKey("A", "K");
             i.EraseSection("b");
         },
         "[A]\nm=3\n[a]\nq=1\n"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("w.ini");
        QFile::remove(path);
        if (!c.before.isEmpty())
            writeBytes(path, c.before);
        TIniFile ini(path);
        c.edit(ini);
        ini.UpdateFile();
        EXPECT_EQ(readBytes(path), c.after);
    }
    // Erasing removes every section of that name.
    TIniFile erased = parse("[A]\nk=1\n[B]\n[a]\nq=1\n");
    erased.EraseSection("A");
    EXPECT_EQ(erased.ReadSections(), QStringList({"B"}));
}

// Each sample file from the test data is copied, read in exact-case mode, given a new key and
// saved. The prefix checks that the save keeps the mark and encoding it found. A second reader
// must detect the same encoding and read both the new and the old values.
TEST(IniFileTest, ReadsAndWritesBackEveryEncoding)
{
    struct Case
    {
        const char* file;
        TIniFile::TEncoding encoding;
        QByteArray prefix; // first bytes after a save
    };
    const Case cases[] = {
        {"utf8.ini", TIniFile::TEncoding::Utf8, "; language"},
        {"utf8bom.ini", TIniFile::TEncoding::Utf8Bom, "\xEF\xBB\xBF; lang"},
        {"utf16le.ini", TIniFile::TEncoding::Utf16LE, QByteArray("\xFF\xFE;\0 \0", 6)},
        {"utf16be.ini", TIniFile::TEncoding::Utf16BE, QByteArray("\xFE\xFF\0;\0 ", 6)},
        {"gb18030.ini", TIniFile::TEncoding::GB18030, "; language"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        ASSERT_TRUE(QFile::copy(QString(IRT_TEST_DATA_DIR "/settings/") + c.file, path));
        // The save needs write access to the copy, so the owner is given read and write whatever
        // permissions the source had.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        {
            TIniFile ini(path, true);
            EXPECT_EQ(ini.Encoding(), c.encoding);
            EXPECT_EQ(ini.ReadString("PUBLIC", "Message.MessageBoxTitle", ""), QString::fromUtf8("提示信息"));
            EXPECT_EQ(ini.ReadString("TfrmMain", "Caption", ""), QString::fromUtf8("红外测温仪"));
            // In exact-case mode tfrmmain must not match the TfrmMain section.
            EXPECT_FALSE(ini.ValueExists("tfrmmain", "Caption"));
            ini.WriteString("TfrmMain", "Hint", QString::fromUtf8("温度"));
            ini.UpdateFile();
        }
        const QByteArray saved = readBytes(path);
        EXPECT_TRUE(saved.startsWith(c.prefix)) << saved.left(8).toHex().constData();
        const TIniFile again(path);
        EXPECT_EQ(again.Encoding(), c.encoding);
        EXPECT_EQ(again.ReadString("TfrmMain", "Hint", ""), QString::fromUtf8("温度"));
        EXPECT_EQ(again.ReadString("TfrmMain", "Caption", ""), QString::fromUtf8("红外测温仪"));
    }
}

TEST(IniFileTest, FailedSaveLeavesTheOldFileAndReportsThePath)
{
    QTemporaryDir dir;
    // Unwritable targets (root writes anywhere, so use paths no one can write).
    writeBytes(dir.filePath("plain"), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir("adir"));
    writeBytes(dir.filePath("adir/inside.txt"), "keep");
    // An oversized file is not loaded, so it must not be replaced by what little was written.
    const QString huge = dir.filePath("huge.ini");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(TIniFile::MaxFileSize + 1)); // sparse: costs no disk space
    }
    // The targets are a path below a regular file, an existing directory, and a file over
    // MaxFileSize that is therefore not loaded. Each UpdateFile must throw EIniFileException
    // naming the target, and the checks after the loop confirm nothing on disk changed.
    const QString targets[] = {dir.filePath("plain/Config.ini"), dir.filePath("adir"), huge};
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        TIniFile ini(target);
        ini.WriteString("Pyrmo", "SerialPort", "3");
        try {
            ini.UpdateFile();
            FAIL() << "no exception";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + target);
        }
    }
    EXPECT_EQ(readBytes(dir.filePath("plain")), "x");
    EXPECT_EQ(readBytes(dir.filePath("adir/inside.txt")), "keep");
    EXPECT_EQ(QFileInfo(huge).size(), TIniFile::MaxFileSize + 1);
    QFile::remove(huge);

    // A save that stops after writing the temporary file and before replacing the target.
    const QString path = dir.filePath("Config.ini");
    const QByteArray old = "[Pyrmo]\r\nSerialPort=2\r\n[Mine]\r\nx=1\r\n";
    writeBytes(path, old);
    TIniFile ini(path);
    ini.WriteString("Pyrmo", "SerialPort", "9");
    ini.EraseSection("Mine");
    ini.SetBeforeCommitHook([](const QString&) { throw std::runtime_error("power cut"); });
    EXPECT_THROW(ini.UpdateFile(), std::runtime_error);
    ini.SetBeforeCommitHook(nullptr);
    // The old bytes are intact and the directory lists only Config.ini and plain, so the stopped
    // save left no temporary file behind.
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"Config.ini", "plain"}));
    ini.UpdateFile(); // the next save goes through
    // The edits made before the failed save are still pending: SerialPort is 9 and [Mine] is gone.
    EXPECT_EQ(readBytes(path), "[Pyrmo]\r\nSerialPort=9\r\n");
}

// The hook before the commit belongs to the object it was given to: another writer of the same
// file saves without it, and the hook is told the target.
TEST(IniFileTest, TheHookBeforeTheCommitIsTheWritersOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Config.ini");
    writeBytes(path, "[A]\r\nx=1\r\n");
    QStringList told;
    TIniFile stopped(path);
    stopped.SetBeforeCommitHook([&](const QString& target) {
        told << target;
        throw std::runtime_error("stopped");
    });
    // other reads the file before either write, so it holds x=1 and then its own change to 3. Its
    // save replaces the whole file, and the later save of stopped replaces it again with 2.
    TIniFile other(path);
    stopped.WriteString("A", "x", "2");
    other.WriteString("A", "x", "3");
    EXPECT_THROW(stopped.UpdateFile(), std::runtime_error);
    EXPECT_EQ(told, QStringList{path});
    EXPECT_EQ(readBytes(path), "[A]\r\nx=1\r\n");
    other.UpdateFile();
    EXPECT_EQ(readBytes(path), "[A]\r\nx=3\r\n");
    stopped.SetBeforeCommitHook(nullptr);
    stopped.UpdateFile();
    EXPECT_EQ(readBytes(path), "[A]\r\nx=2\r\n");
    // The hook was cleared before the last save, so it ran once, for the first attempt only.
    EXPECT_EQ(told.size(), 1);
}

TEST(IniFileTest, ArbitraryBytesParseAndRoundTrip)
{
    // A fixed seed gives every run the same 300 inputs.
    QRandomGenerator rng(20240611);
    // The literal ends in an embedded zero byte; sizeof minus one leaves out only the terminator,
    // so that zero byte can still be drawn.
    const char alphabet[] = "[]=;'\" \t\r\nabcAB$0x9\xC3\xA9\xFF\xFE\x00";
    // Every third round is fully random bytes and the others use characters that matter to the
    // parser. Any input must parse, every listed key must read back its listed value, and after
    // adding Fz/Key the saved bytes must reload with the same sections.
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        const int length = int(rng.bounded(200));
        for (int i = 0; i < length; ++i)
            bytes += round % 3 == 0 ? char(rng.bounded(256)) : alphabet[rng.bounded(int(sizeof alphabet - 1))];
        TIniFile ini;
        ini.LoadFromBytes(bytes);
        for (const QString& section : ini.ReadSections())
            for (const auto& pair : ini.ReadSectionValues(section))
                ASSERT_EQ(ini.ReadString(section, pair.first, "<none>"), pair.second);
        ini.WriteString("Fz", "Key", "v=1");
        TIniFile again;
        again.LoadFromBytes(ini.SaveToBytes());
        ASSERT_EQ(again.ReadString("Fz", "Key", ""), "v=1") << bytes.toHex().constData();
        ASSERT_EQ(again.ReadSections(), ini.ReadSections()) << bytes.toHex().constData();
    }
}

TEST(IniFileTest, CutMultiByteSequenceAtTheEndSurvivesASave)
{
    // Not valid UTF-8, so read as GB18030; the last byte starts a sequence the file cuts off.
    // Dropping it on reading would make the saved file valid UTF-8 and read back differently.
    const QByteArray bytes("[]\xEE\xBB\xBF]\n\xF6");
    TIniFile ini;
    ini.LoadFromBytes(bytes);
    // The bracket pair with nothing inside makes a section with an empty name, which the write
    // below addresses with QString().
    ASSERT_EQ(ini.ReadSections(), QStringList{QString()});
    ini.WriteString(QString(), "Key", "v=1");
    const QByteArray saved = ini.SaveToBytes();
    EXPECT_TRUE(saved.startsWith("[]\xEE\xBB\xBF]\n")) << saved.toHex().constData();
    TIniFile again;
    again.LoadFromBytes(saved);
    EXPECT_EQ(again.ReadSections(), ini.ReadSections()) << saved.toHex().constData();
    EXPECT_EQ(again.ReadString(QString(), "Key", ""), "v=1");
}

TEST(IniFileTest, AByteOrderMarkCountsOnlyWhenTheRestFitsIt)
{
    // GBK text whose first characters happen to be the bytes of a UTF-8 mark, then GBK.
    const QByteArray gbk("\xEF\xBB\xBF\xCE\xC4\r\n[S]\r\nk=\xC4\xE3\xBA\xC3\r\n");
    struct TCase
    {
        const char* Name;
        QByteArray Bytes;
        TIniFile::TEncoding Encoding;
        QString Value; // of k in [S]
    };
    // The GBK text starts with the three bytes of a UTF-8 mark, but its later bytes do not decode
    // under that mark, so it must be read as GB18030. Texts that start with a UTF-16 mark stay
    // UTF-16 even when cut short, and the broken last unit reads as a replacement character.
    const TCase cases[] = {
        {"GBK that starts like a mark", gbk, TIniFile::TEncoding::GB18030, QString::fromUtf8("你好")},
        {"a real UTF-8 mark", "\xEF\xBB\xBF[S]\nk=\xE4\xBD\xA0\n", TIniFile::TEncoding::Utf8Bom,
         QString::fromUtf8("你")},
        {"a real UTF-16 mark", QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0`O", 16), TIniFile::TEncoding::Utf16LE,
         QString::fromUtf8("你")},
        // No other text starts with a UTF-16 mark: damaged UTF-16 is still read as UTF-16.
        {"UTF-16 with half a surrogate pair", QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0\x00\xD8", 16),
         TIniFile::TEncoding::Utf16LE, QString()},
        {"UTF-16 cut short at an odd byte", QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0`O\n", 17),
         TIniFile::TEncoding::Utf16LE, QString::fromUtf8("你\uFFFD")},
        {"big-endian UTF-16 cut short", QByteArray("\xFE\xFF\0[\0S\0]\0\n\0k\0=O`\0", 17), TIniFile::TEncoding::Utf16BE,
         QString::fromUtf8("你\uFFFD")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TIniFile ini;
        ini.LoadFromBytes(c.Bytes);
        EXPECT_EQ(ini.Encoding(), c.Encoding);
        // An empty Value skips the read check; the case with half a surrogate pair uses it, as its
        // decoded value is not pinned down here.
        if (!c.Value.isEmpty()) {
            EXPECT_EQ(ini.ReadString("S", "k", ""), c.Value);
        }
        // With no edits SaveToBytes must return the input exactly, including the damaged UTF-16
        // and the odd trailing byte.
        EXPECT_EQ(ini.SaveToBytes(), c.Bytes); // nothing changed: the bytes as read
    }
}

// A file in another code page (not valid UTF-8, so read as GB18030) keeps the bytes of every
// line a save does not change; changed and new lines are written in the file's encoding.
TEST(IniFileTest, LinesASaveDoesNotChangeKeepTheirBytes)
{
    struct TCase
    {
        const char* Name;
        QByteArray Before;
        std::function<void(TIniFile&)> Edit;
        QByteArray After;
    };
    // Every Before text has bytes that are not valid UTF-8, so each is read as GB18030. [Tail] in
    // the first case has no final line break and keeps none, because the new key goes into
    // [Pyrmo]. Erasing [B] in the last case leaves the 0xFF 0xFE and 0xE9 bytes of the other
    // sections as they were.
    const TCase cases[] = {
        {"Latin-1 section beside the changed one",
         "[Notes]\r\nAuthor=Jos\xE9 M\xFCller\r\n; r\xE9sum\xE9\r\n[Pyrmo]\r\nSerialPort=2\r\n[Tail]\r\nCity=K\xF6ln",
         [](TIniFile& i) {
             i.WriteInteger("Pyrmo", "SerialPort", 3);
             i.WriteString("Pyrmo", "CompanyName", "ACME");
         },
         "[Notes]\r\nAuthor=Jos\xE9 M\xFCller\r\n; "
         "r\xE9sum\xE9\r\n[Pyrmo]\r\nSerialPort=3\r\nCompanyName=ACME\r\n[Tail]\r\nCity=K\xF6ln"},
        {"a value written as it reads keeps its bytes", "[Pyrmo]\nCompanyName=Caf\xE9\nSerialPort=2\n",
         [](TIniFile& i) {
             i.WriteString("Pyrmo", "CompanyName", i.ReadString("Pyrmo", "CompanyName", ""));
             i.WriteInteger("Pyrmo", "SerialPort", 2);
         },
         "[Pyrmo]\nCompanyName=Caf\xE9\nSerialPort=2\n"},
        {"Windows-1252 quotes and a GB18030 key written", "[Mine]\r\nNote=\x93quoted\x94 \x80 5\r\n",
         [](TIniFile& i) { i.WriteString("Mine", "Name", QString::fromUtf8("温度")); },
         "[Mine]\r\nNote=\x93quoted\x94 \x80 5\r\nName=\xCE\xC2\xB6\xC8\r\n"},
        {"a section erased around kept lines", "[A]\nx=\xFF\xFE\n[B]\ny=1\n[C]\nz=\xE9\n",
         [](TIniFile& i) { i.EraseSection("B"); }, "[A]\nx=\xFF\xFE\n[C]\nz=\xE9\n"},
    };
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath("Config.ini");
        writeBytes(path, c.Before);
        TIniFile ini(path);
        EXPECT_EQ(ini.Encoding(), TIniFile::TEncoding::GB18030);
        c.Edit(ini);
        ini.UpdateFile();
        EXPECT_EQ(readBytes(path), c.After);
    }
}

// Whatever a save changes, the file reads back as it was written: its encoding is not taken
// for another one the next time.
TEST(IniFileTest, ASaveReadsBackAsItWasWritten)
{
    struct TCase
    {
        const char* Name;
        QByteArray Before;
        TIniFile::TEncoding Encoding; // after the save
    };
    const TCase cases[] = {
        // The new lines must not make the damaged rest fit the mark, nor the file GB18030.
        {"UTF-16 cut short at an odd byte", QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0\xD0\x63\r", 17),
         TIniFile::TEncoding::Utf16LE},
        // The half unit is "]" once completed with a zero byte: the section's name must not grow.
        {"UTF-16 cut short in a section's line", QByteArray("\xFF\xFE[\0S\0]\0x\0\x5D", 11),
         TIniFile::TEncoding::Utf16LE},
        {"UTF-16 with a stray byte in the middle",
         QByteArray("\xFF\xFE;\0x\0"
                    "\x30"
                    "\n\0[\0S\0]\0\n\0m\0=\0"
                    "1\0",
                    23),
         TIniFile::TEncoding::Utf16LE},
        // Its only bytes that are no UTF-8 are in the line the save changes.
        {"GB18030 that would turn into UTF-8", "[S]\r\nk=\xC4\xE3\r\nm=\xC3\xA9\r\n", TIniFile::TEncoding::Utf8Bom},
        {"GB18030 that stays so", "[S]\r\nk=\xC4\xE3\r\nm=\xC4\xE3\r\n", TIniFile::TEncoding::GB18030},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TIniFile ini;
        ini.LoadFromBytes(c.Before);
        // The value of m before any edit is the reference: the save must not change how an
        // untouched key decodes, even in damaged text.
        const QString m = ini.ReadString("S", "m", "<none>");
        // A changed line and a new section are both written, so the saved bytes mix kept and new
        // text.
        ini.WriteString("S", "k", "x");
        ini.WriteString("Fz", "FuzzKey", "v=1");
        TIniFile again;
        again.LoadFromBytes(ini.SaveToBytes());
        // When replacing the changed line leaves only valid UTF-8, the expected result is Utf8Bom.
        // A mark is written so the file is not taken for another encoding on the next read.
        EXPECT_EQ(again.Encoding(), c.Encoding);
        EXPECT_EQ(again.ReadSections(), ini.ReadSections());
        EXPECT_TRUE(again.ReadSections().endsWith("Fz"));
        EXPECT_EQ(again.ReadString("S", "k", ""), "x");
        EXPECT_EQ(again.ReadString("S", "m", "<none>"), m);
        EXPECT_EQ(again.ReadString("Fz", "FuzzKey", ""), "v=1");
    }
}

// Each case opens one kind of path and checks the reason in ReadError and whether the file counts
// as existing. For every failing case the object must have no sections, and its save must throw
// with the same reason. A missing file is no error, while a folder counts as not existing.
TEST(IniFileTest, ReadErrorsSayWhy)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("plain.ini"), "[A]\nk=1\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    // The name ends in a byte that is not valid UTF-8 on its own, as the replacement character in
    // the expected error shows.
    const QByteArray rawName = QFile::encodeName(dir.path()) + "/caf\xE9.ini";
    {
        // Made through a descriptor: Qt cannot spell the name.
        const int fd = ::open(rawName.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "[A]\nk=1\n", 8), 8);
        ::close(fd);
    }
    // The file made outside Qt is removed with unlink on the same raw name bytes when the test
    // ends.
    const auto removeRaw = qScopeGuard([&] { ::unlink(rawName.constData()); });
    const QString huge = dir.filePath("huge.ini");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(TIniFile::MaxFileSize + 1)); // sparse: costs no disk space
    }
    QTemporaryDir devices;
    const QString zero = devices.filePath("zero");
    // A character device that reads zeros forever must stop at the size limit with the same error
    // as a large file, rather than keep reading.
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(zero, DeviceNodes::TKind::Zero));
    struct TCase
    {
        const char* Name;
        QString Path;
        QString Error;
        bool Existed;
    };
    const TCase cases[] = {
        {"a readable file", dir.filePath("plain.ini"), QString(), true},
        {"a missing file", dir.filePath("absent.ini"), QString(), false},
        {"a folder", dir.filePath("folder.ini"), FileErrors::FromErrno(EISDIR), false},
        {"a name that is not UTF-8", QFile::decodeName(rawName),
         QStringLiteral("the name \"caf\uFFFD.ini\" is not valid UTF-8 (rename it)"), false},
        {"a file above the limit", huge, QStringLiteral("the file is larger than 64 MiB"), true},
        {"a device that never ends", zero, QStringLiteral("the file is larger than 64 MiB"), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TIniFile ini(c.Path);
        EXPECT_EQ(ini.ReadError(), c.Error);
        EXPECT_EQ(ini.FileExisted(), c.Existed);
        if (c.Error.isEmpty())
            continue;
        EXPECT_TRUE(ini.ReadSections().isEmpty());
        // What could not be read is never replaced; the exception carries the reason.
        ini.WriteString("A", "k", "2");
        try {
            ini.UpdateFile();
            ADD_FAILURE() << "no exception";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + c.Path);
            EXPECT_EQ(e.Reason(), c.Error);
        }
    }
    // The oversized file must keep its size after the failed save.
    EXPECT_EQ(QFileInfo(huge).size(), TIniFile::MaxFileSize + 1);
    QFile::remove(huge);

    // A save that the system refuses names the system's reason.
    TIniFile refused(dir.filePath("plain.ini/Config.ini"));
    refused.WriteString("A", "k", "1");
    try {
        refused.UpdateFile();
        ADD_FAILURE() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Reason(), FileErrors::FromErrno(ENOTDIR));
    }
}

#if defined(__SANITIZE_ADDRESS__)
// One check covers compilers that predefine __SANITIZE_ADDRESS__, another covers those that report
// the sanitizer through __has_feature.
#define IRT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IRT_TEST_ASAN 1
#endif
#endif

// Reading a small file must not ask for memory in the size of the limit: run the reader in a
// child process whose address space may grow by 16 MiB only.
TEST(IniFileTest, ReadingASmallFileTakesLittleMemory)
{
#ifdef IRT_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer reserves address space of its own";
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.ini");
    writeBytes(path, "[Pyrmo]\r\nSerialPort=3\r\n");
    // The fork keeps the memory limit in the child alone; the parent only waits and reads the exit
    // code.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        // The limit is the current address space size from /proc/self/statm, in pages times the
        // page size, plus 16 MiB. For example 50000 pages of 4096 bytes give 204800000 bytes, and
        // the limit becomes 221577216.
        limit.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + 16 * 1024 * 1024;
        // If statm could not be read or the limit was refused, exit code 4 reports that no limit
        // was set instead of passing without one.
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(4);
        int code = 3;
        try {
            const TIniFile ini(path);
            // An allocation that fails under the limit throws and is reported as 1. _exit ends the
            // child without running destructors or test framework teardown, which belong to the
            // parent.
            code = ini.ReadInteger("Pyrmo", "SerialPort", 0) == 3 ? 0 : 2;
        } catch (...) {
            code = 1; // out of memory
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal, for example after a failed allocation aborts, is reported with
    // that signal rather than an exit code.
    ASSERT_TRUE(WIFEXITED(status)) << "the reader died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: out of memory, 2: wrong value, 4: no limit set";
}
