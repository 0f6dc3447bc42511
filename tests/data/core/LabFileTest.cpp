/*
 * Checks how .lab files are read and written: TLabFile::Open and OpenBytes split comma-separated
 * lines of date, time, value, emissivity and unit into a TMeasureTable, add one group per file and
 * convert values to the unit asked for, while Save and Encode write the whole table or one group
 * back. The inputs are fixture files, byte arrays built in place, character device nodes and a
 * small mounted disk. Each test compares the returned TOpenResult or TSaveResult, and the table's
 * records and statistics, with fixed expectations. Several tests open files one after another into
 * one table, so later checks depend on the groups and records that earlier calls left behind.
 * ParseLine, DetectEncoding and WriteEncoding are also checked directly.
 */
#include "data/core/LabFile.h"

#include "common/LegacyCodec.h"
#include "common/Notation.h"
#include "common/SystemMemory.h"
#include "common/Temperature.h"
#include "data/core/RecordPrinter.h"
#include "localization/core/TextUtils.h"
#include "support/DeviceNodes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace {

// Unit symbols that the table holds for Celsius and Fahrenheit records; expected records and
// appended rows use them.
const QString C = QStringLiteral("℃");
const QString F = QStringLiteral("℉");

// Builds a path under the lab fixture folder; an empty name gives the folder path itself, which
// the open must refuse.
QString Fixture(const char* name)
{
    return QStringLiteral(IRT_TEST_DATA_DIR "/lab/") + QLatin1String(name);
}

// Returns a marker text when the file cannot be opened, so a comparison with expected bytes fails
// instead of passing against an empty array.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Succeeds only when every byte was written, so a short write counts as a failure.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Copies every row of the table in order, so whole tables can be compared with one EXPECT_EQ.
QList<TMeasureRecord> Records(const TMeasureTable& t)
{
    QList<TMeasureRecord> out;
    for (int row = 0; row < t.RecordCount(); ++row)
        out << t.Record(row);
    return out;
}

// The readings of the "readings_*" fixtures: one file in several encodings and line ends.
QList<TMeasureRecord> ExpectedReadings()
{
    // Fields in order: record number, value, unit, emissivity text, time, date and group index.
    // Emissivity stays as written ("0.9", "1.00").
    return {
        {1, 25.3, C, "0.95", "14:05:33", "2024-04-03", 0}, {2, 26.0, C, "0.95", "14:05:34", "2024-04-03", 0},
        {3, -3.5, C, "0.9", "14:05:35", "2024-04-03", 0},  {4, 100.0, C, "1.00", "14:05:36", "2024-04-03", 0},
        {5, 0.0, C, "0.95", "14:05:37", "2024-04-03", 0}, // value "abc"
    };
}

// The same five readings are stored as legacy GBK with CRLF, UTF-8 with a mark and LF, UTF-8 with
// lone CRs, and UTF-16 in both byte orders. Every variant must report its own encoding but give
// identical lines, records and statistics.
TEST(LabFile, EveryEncodingAndLineEndGivesTheSameRecords)
{
    const struct
    {
        const char* file;
        TLabFile::TEncoding encoding;
    } cases[] = {
        {"readings_gbk_crlf.lab", TLabFile::TEncoding::Legacy},
        {"readings_utf8bom_lf.lab", TLabFile::TEncoding::Utf8Bom},
        {"readings_utf8_cr.lab", TLabFile::TEncoding::Utf8},
        {"readings_utf16le.lab", TLabFile::TEncoding::Utf16LE},
        {"readings_utf16be.lab", TLabFile::TEncoding::Utf16BE},
    };
    for (const auto& c : cases) {
        TMeasureTable t;
        const TLabFile::TOpenResult r = TLabFile::Open(Fixture(c.file), t, TMeasureTable::Celsius);
        ASSERT_TRUE(r.Ok()) << c.file << " " << r.ErrorText.toStdString();
        EXPECT_EQ(r.Encoding, c.encoding) << c.file;
        // Seven lines are counted but only five records are made, so two lines of each fixture
        // yield no reading.
        EXPECT_EQ(r.Lines, 7) << c.file;
        EXPECT_EQ(r.Records, 5) << c.file;
        EXPECT_DOUBLE_EQ(r.FileMin, -3.5);
        EXPECT_DOUBLE_EQ(r.FileMax, 100.0);
        QList<TMeasureRecord> got;
        for (int row = 0; row < t.RecordCount(); ++row)
            got << t.Record(row);
        EXPECT_EQ(got, ExpectedReadings()) << c.file;
        // The current row is the last one read: index 4 of the five records.
        EXPECT_EQ(t.CurrentRow(), 4);
        // 25.3 + 26.0 − 3.5 + 100.0 + 0.0 = 147.8, with the "abc" reading counted as 0.
        EXPECT_NEAR(t.Total(), 147.8, 1e-9);
        EXPECT_DOUBLE_EQ(t.Avg(), 29.6);
    }
}

// Only "F" and "f" mark a file as Fahrenheit here. "°F", "K" and an empty unit field are all read
// as Celsius.
TEST(LabFile, UnitFieldDecidesTheFileUnit)
{
    // units.lab: 77.5 with the units "F", "f", "°F", "K" and an empty field.
    const double inCelsius[] = {25.3, 25.3, 77.5, 77.5, 77.5};
    // Read into a Fahrenheit table, a Celsius 77.5 becomes 77.5 × 9/5 + 32 = 171.5. A Fahrenheit
    // 77.5 read into a Celsius table is (77.5 − 32) × 5/9 ≈ 25.28 and is expected as 25.3.
    const double inFahrenheit[] = {77.5, 77.5, 171.5, 171.5, 171.5};
    for (int unit : {TMeasureTable::Celsius, TMeasureTable::Fahrenheit}) {
        TMeasureTable t;
        ASSERT_TRUE(TLabFile::Open(Fixture("units.lab"), t, unit).Ok());
        ASSERT_EQ(t.RecordCount(), 5);
        for (int row = 0; row < 5; ++row) {
            // The column is picked by unit being non-zero, so Celsius must be 0 here.
            EXPECT_DOUBLE_EQ(t.MeaValue(row), unit ? inFahrenheit[row] : inCelsius[row]) << row;
            EXPECT_EQ(t.Unit(row), TMeasureTable::UnitSymbol(unit));
        }
    }
    TMeasureTable t;
    ASSERT_TRUE(TLabFile::Open(Fixture("fahrenheit.lab"), t, TMeasureTable::Celsius).Ok());
    EXPECT_DOUBLE_EQ(t.MeaValue(0), 25.3);
    EXPECT_DOUBLE_EQ(t.MeaValue(1), 37.0);
    // The stored unit follows the table's unit, not the file's, so a Fahrenheit reading shows ℃
    // once it is converted.
    EXPECT_EQ(t.Unit(0), C);
}

// A single table is reused across the steps, so every group count below includes the groups made
// by the earlier opens.
TEST(LabFile, ShortLinesEmptyFilesAndFilesWithoutReadings)
{
    TMeasureTable t;
    TLabFile::TOpenResult r = TLabFile::Open(Fixture("two_fields.lab"), t, TMeasureTable::Celsius);
    ASSERT_TRUE(r.Ok());
    // A line with only two fields still gives a record: value 0, empty emissivity, and date and
    // time taken from the first two fields.
    EXPECT_EQ(t.Record(0), (TMeasureRecord{1, 0.0, C, "", "14:05:33", "2024-04-03", 0}));

    // Lines without commas: no record, but the group is made.
    r = TLabFile::Open(Fixture("no_commas.lab"), t, TMeasureTable::Celsius);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.Group, 1);
    EXPECT_EQ(r.Records, 0);
    EXPECT_EQ(r.Lines, 3);
    // The two_fields group plus this empty one make two groups, while the record count stays at
    // the one record from before.
    EXPECT_EQ(t.GroupCount(), 2);
    EXPECT_EQ(t.RecordCount(), 1);

    // No line at all, or no file: nothing changes.
    for (const QString& file : {Fixture("empty.lab"), Fixture("missing.lab"), Fixture("")}) {
        r = TLabFile::Open(file, t, TMeasureTable::Celsius);
        EXPECT_FALSE(r.Ok());
        EXPECT_FALSE(r.ErrorText.isEmpty());
        EXPECT_EQ(t.GroupCount(), 2);
    }
    // A byte-order mark with nothing after it counts as a file without lines.
    EXPECT_EQ(TLabFile::OpenBytes("\xEF\xBB\xBF", t, 0).Error, TLabFile::TError::NoLines);
    // A bare line end counts as one line even though it yields no record.
    EXPECT_EQ(TLabFile::OpenBytes("\r\n", t, 0).Lines, 1);

    // A device that never ends is not read at all.
    QTemporaryDir devices;
    // Reading from a zero device would never reach an end, so the open must stop with a read error
    // instead of hanging.
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(devices.filePath("zero"), DeviceNodes::TKind::Zero));
    EXPECT_EQ(TLabFile::Open(devices.filePath("zero"), t, 0).Error, TLabFile::TError::ReadError);
}

// A last line that lost its line end and some of its fields (power loss or a full disk while
// it was written) is no reading: left out and counted. Only the last line: short lines with
// their line end, and a whole last line without one, are read as always.
TEST(LabFile, ALastLineCutOffIsLeftOutAndCounted)
{
    // Only the last line lacks a line end in each case. It is counted as cut only when it has
    // fewer than five fields; an empty fifth field still counts as whole.
    const QByteArray whole = "2026-12-17,07:20:00,12.3,0.95,C\r\n";
    const struct
    {
        QByteArray bytes;
        QList<double> values;
        int cut;
    } cases[] = {
        {whole + "2026-12-17,07:2", {12.3}, 1},
        {whole + "2026-12-17,07:20:02,200", {12.3}, 1},
        {whole + "2026-12-17,07:20:02,200.5,0.9", {12.3}, 1},
        {whole + "2026-1", {12.3}, 1},
        {whole + "2026-12-17,07:20:02,200.5,0.95,", {12.3, 200.5}, 0},
        {whole + "2026-12-17,07:20:02,200.5,0.95,C", {12.3, 200.5}, 0},
        {whole + "2026-12-17,07:20:02,200.5,0.95,C\r", {12.3, 200.5}, 0},
        {"a,b,5\r\n" + whole, {5.0, 12.3}, 0},
        {whole + "  \t ", {12.3}, 0},
        {whole + QByteArray(20, '\0'), {12.3}, 0},
        {"\xEF\xBB\xBF" + whole + "2026-12-17,07:2", {12.3}, 1},
    };
    for (const auto& c : cases) {
        TMeasureTable t;
        // Each case starts from an empty table, so Records and the listed values cover just that
        // case's bytes.
        const TLabFile::TOpenResult r = TLabFile::OpenBytes(c.bytes, t, TMeasureTable::Celsius);
        EXPECT_TRUE(r.Ok()) << c.bytes.toStdString();
        EXPECT_EQ(r.CutLines, c.cut) << c.bytes.toStdString();
        EXPECT_EQ(r.Records, c.values.size()) << c.bytes.toStdString();
        QList<double> values;
        for (int i = 0; i < t.RecordCount(); ++i)
            values << t.MeaValue(i);
        EXPECT_EQ(values, c.values) << c.bytes.toStdString();
    }
}

// One record is read first so that a refused open can be shown to leave the table's existing group
// and record untouched.
TEST(LabFile, FileTooLargeForTheTableIsRefusedWithoutChange)
{
    TMeasureTable t;
    ASSERT_TRUE(TLabFile::OpenBytes("1,20.0,25.0,C,0.95,14:05:33,2024-04-03\r\n", t, 0).Ok());
    TLabFile::TReadOptions limits;
    limits.MaxRecords = 3;
    // Three lines against a record limit of three are refused even though the table already holds
    // one record. No group is made and Group is -1.
    const TLabFile::TOpenResult r = TLabFile::OpenBytes("1,2,3\r\n1,2,3\r\n1,2,3\r\n", t, TMeasureTable::Celsius, -1,
                                                        {}, TLabFile::TBinary::Read, limits);
    EXPECT_EQ(r.Error, TLabFile::TError::TooLarge);
    EXPECT_FALSE(r.ErrorText.isEmpty());
    EXPECT_EQ(r.Group, -1);
    EXPECT_EQ(t.GroupCount(), 1);
    EXPECT_EQ(t.RecordCount(), 1);
}

// Record numbers keep counting across files: the second file's two records are 6 and 7 and belong
// to group 1.
TEST(LabFile, TwoFilesBecomeTwoGroupsWithRecNoRunningOn)
{
    TMeasureTable t;
    ASSERT_TRUE(TLabFile::Open(Fixture("readings_gbk_crlf.lab"), t, TMeasureTable::Celsius).Ok());
    const TLabFile::TOpenResult r = TLabFile::Open(Fixture("fahrenheit.lab"), t, TMeasureTable::Celsius);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Group, 1);
    EXPECT_EQ(t.GroupCount(), 2);
    ASSERT_EQ(t.RecordCount(), 7);
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(t.Record(row).RecNo, row + 1);
        EXPECT_EQ(t.DataGroupIndex(row), row < 5 ? 0 : 1);
    }
    // The table's minimum and maximum span both files, while FileMin and FileMax cover only the
    // file just opened.
    EXPECT_DOUBLE_EQ(t.Min(), -3.5);
    EXPECT_DOUBLE_EQ(t.Max(), 100.0);
    EXPECT_DOUBLE_EQ(r.FileMin, 25.3);
    EXPECT_DOUBLE_EQ(r.FileMax, 37.0);
}

// Builds the expected fields independently: it strips characters up to code 32 from both ends
// instead of using QString::trimmed, requires a comma, takes each field with GetSubText and strips
// it the same way.
TEST(LabFile, LinesSplitLikeGetSubText)
{
    // Each line: trimmed, skipped without a comma, fields 0..4 as TextUtils::GetSubText gives them
    // (an empty field is the default), each trimmed.
    const QStringList lines = {
        "2024-04-03,14:05:33,25.3,0.95,℃",
        "  \t a , b ,c,d,e\t ",
        "a,,,,",
        ",,,,",
        ",",
        "a,b",
        "a,b,c,d,e,f,g",
        "a,b, -1.5e1 ,0.95, f ",
        "a,b,+.5,x,℉",
        "a,b,5.,x,°F",
        "no comma",
        "   ",
        "",
        QString("a,b,1") + QChar(0) + ",x,F",
        "\x01\x02x,y\x1f",
    };
    for (const QString& line : lines) {
        TLabFile::TLabLine got;
        const QString trimmed = line.trimmed().isEmpty() ? QString() : line;
        QString t = line;
        while (!t.isEmpty() && t.front().unicode() <= 32)
            t.remove(0, 1);
        while (!t.isEmpty() && t.back().unicode() <= 32)
            t.chop(1);
        const bool want = !t.isEmpty() && t.contains(',');
        // ParseLine reports false for blank lines and lines without a comma, and then the fields
        // are not compared.
        ASSERT_EQ(TLabFile::ParseLine(line, got), want) << line.toStdString();
        if (!want)
            continue;
        auto field = [&](int i) {
            QString f = TextUtils::GetSubText(t, i, ",", false, "");
            while (!f.isEmpty() && f.front().unicode() <= 32)
                f.remove(0, 1);
            while (!f.isEmpty() && f.back().unicode() <= 32)
                f.chop(1);
            return f;
        };
        EXPECT_EQ(got.Date, field(0)) << line.toStdString();
        EXPECT_EQ(got.Time, field(1)) << line.toStdString();
        EXPECT_EQ(got.ValueText, field(2)) << line.toStdString();
        EXPECT_EQ(got.Ems, field(3)) << line.toStdString();
        EXPECT_EQ(got.UnitText, field(4)) << line.toStdString();
        const QString unit = field(4).toUpper();
        // Fahrenheit is set only when the upper-cased unit is "F" or "℉", so "°F" and "K" leave it
        // false.
        EXPECT_EQ(got.Fahrenheit, unit == "F" || unit == F) << line.toStdString();
    }
}

// Accepted values are an optional sign, digits with an optional point, and an optional exponent.
// Hex, "inf", "nan", trailing text, a lone point and overflow such as 1e999 all give 0.
TEST(LabFile, NumberTexts)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"25.3", 25.3},     {"-0.5", -0.5}, {"+1.5", 1.5}, {".5", 0.5},   {"5.", 5.0},    {"1e2", 100.0}, {"1E-1", 0.1},
        {"-1.5e+1", -15.0}, {"", 0.0},      {"abc", 0.0},  {"1.5x", 0.0}, {"0x10", 0.0},  {"inf", 0.0},   {"nan", 0.0},
        {"1e", 0.0},        {"--1", 0.0},   {".", 0.0},    {"1 2", 0.0},  {"1e999", 0.0}, {"1.2.3", 0.0},
    };
    for (const auto& c : cases) {
        TLabFile::TLabLine got;
        // Value goes in the third field, with placeholder texts in the others, so only the number
        // text varies.
        ASSERT_TRUE(TLabFile::ParseLine(QStringLiteral("d,t,%1,e,u").arg(c.text), got));
        EXPECT_DOUBLE_EQ(got.Value, c.value) << c.text;
    }
}

TEST(LabFile, SaveWritesLegacyCodePageAndReadsBackTheSame)
{
    TMeasureTable t;
    // Rows 0 and 1 are in group 0, and rows 2 and 3 in group 1; row 3 has empty texts and a value
    // of 1e20.
    t.Append(C, "0.95", "2024-04-03", "14:05:33", 25.3, 0);
    t.Append(C, "0.95", "2024-04-03", "14:05:34", 26.0, 0);
    t.Append(F, "1", "二〇二四年", "时间12:00", -0.5, 1);
    t.Append("", "", "", "", 1e20, 1);

    // Group -1 encodes every group. Numbers are written without trailing zeros (26, not 26.0) and
    // large ones in exponent form (1e+20). Each record ends in CRLF, and Celsius records end in
    // two code-page bytes.
    const QByteArray all = TLabFile::Encode(t, -1);
    EXPECT_TRUE(all.startsWith("2024-04-03,14:05:33,25.3,0.95,\xA1\xE6\r\n"
                               "2024-04-03,14:05:34,26,0.95,\xA1\xE6\r\n"));
    EXPECT_TRUE(all.endsWith(",,1e+20,,\r\n"));
    EXPECT_EQ(all.count("\r\n"), 4);
    // Passing group 1 writes only that group's two records.
    EXPECT_EQ(TLabFile::Encode(t, 1).count("\r\n"), 2);

    QTemporaryDir dir;
    const QString path = dir.filePath("out.lab");
    const TLabFile::TSaveResult s = TLabFile::Save(path, t, -1);
    ASSERT_TRUE(s.Ok()) << s.ErrorText.toStdString();
    EXPECT_EQ(s.Records, 4);
    EXPECT_EQ(ReadAll(path), all);

    TMeasureTable back;
    ASSERT_TRUE(TLabFile::Open(path, back, TMeasureTable::Celsius).Ok());
    ASSERT_EQ(back.RecordCount(), 4);
    // Reading back puts every record in group 0 with unit ℃. The Fahrenheit row is converted, and
    // the row with an empty unit is taken as Celsius.
    for (int row = 0; row < 4; ++row) {
        TMeasureRecord want = t.Record(row);
        want.DataGroupIndex = 0;
        want.Unit = C;
        if (row == 2)
            want.MeaValue = TMeasureTable::ConvertTempF2C(-0.5);
        EXPECT_EQ(back.Record(row), want) << row;
    }

    // A group without records writes nothing and leaves the old file alone.
    t.NewGroup();
    EXPECT_EQ(TLabFile::Save(path, t, 2).Error, TLabFile::TError::NoRecords);
    EXPECT_EQ(TLabFile::Save(path, TMeasureTable(), -1).Error, TLabFile::TError::NoRecords);
    EXPECT_EQ(ReadAll(path), all);
}

TEST(LabFile, EmissivityFollowsTheUsersNumberNotation)
{
    // Switches the user's number notation. It is restored before any assertion, so a failing
    // ASSERT cannot leave the global notation changed for later tests.
    Notation::SetSeparators(",", ".");
    TMeasureTable t;
    const bool opened = TLabFile::OpenBytes("2024-04-03,14:05:33,25.3,0.95,C\r\n", t, 0).Ok();
    const QByteArray bytes = TLabFile::Encode(t, -1);
    Notation::SetSeparators(".", ",");
    ASSERT_TRUE(opened);
    // The table shows emissivity in the user's notation ("0,95"), but the file keeps "0.95" and
    // the value is parsed the same way.
    EXPECT_EQ(t.Ems(0), "0,95");
    EXPECT_DOUBLE_EQ(t.MeaValue(0), 25.3);
    EXPECT_EQ(bytes, QByteArray("2024-04-03,14:05:33,25.3,0.95,\xA1\xE6\r\n"));
}

TEST(LabFile, ProgressReachesTheEndAndCanCancel)
{
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += "2024-04-03,14:05:33,25.3,0.95,C\r\n";
    qint64 lastDone = -1, lastTotal = -1;
    TMeasureTable t;
    // The callback gets records done and total; the last call must report 1000 of 1000.
    ASSERT_TRUE(TLabFile::OpenBytes(bytes, t, 0, -1, [&](qint64 d, qint64 n) {
                    lastDone = d;
                    lastTotal = n;
                    return true;
                }).Ok());
    EXPECT_EQ(lastDone, 1000);
    EXPECT_EQ(lastTotal, 1000);

    QTemporaryDir dir;
    const QString path = dir.filePath("x.lab");
    // A callback returning false cancels the save, and no file may be left at the path.
    const TLabFile::TSaveResult s = TLabFile::Save(path, t, -1, [](qint64, qint64) { return false; });
    EXPECT_EQ(s.Error, TLabFile::TError::Cancelled);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(LabFile, GbkFileThatStartsLikeAByteOrderMarkIsReadAsGbk)
{
    // EF BB BF A1 is "锘俊" in the code page; the rest of the file is no UTF-8, so there is
    // no mark, and the units stay Fahrenheit.
    TMeasureTable t;
    const TLabFile::TOpenResult r = TLabFile::Open(Fixture("gbk_starts_like_bom.lab"), t, TMeasureTable::Celsius);
    ASSERT_TRUE(r.Ok()) << r.ErrorText.toStdString();
    EXPECT_EQ(r.Encoding, TLabFile::TEncoding::Legacy);
    EXPECT_EQ(Records(t), (QList<TMeasureRecord>{{1, 25.3, C, "0.95", "14:05:33", "锘俊", 0},
                                                 {2, 37.0, C, "0.95", "14:05:34", "2024-04-03", 0}}));
    // Marks whose rest does not fit are no marks either.
    EXPECT_EQ(TLabFile::DetectEncoding("\xFF\xFE\x41"), TLabFile::TEncoding::Legacy);
    EXPECT_EQ(TLabFile::DetectEncoding("\xFE\xFF\xD8\x00"), TLabFile::TEncoding::Legacy);
    EXPECT_EQ(TLabFile::DetectEncoding("\xEF\xBB\xBF\x41"), TLabFile::TEncoding::Utf8Bom);
    EXPECT_EQ(TLabFile::DetectEncoding(QByteArray("\xFF\xFE\x41\x00", 4)), TLabFile::TEncoding::Utf16LE);
}

TEST(LabFile, EveryWrittenFileReadsBackToTheSameRecords)
{
    // First records whose text in the code page starts like a byte-order mark, texts the code
    // page lacks, code page bytes that are valid UTF-8 ("小" is D0 A1) and a cut that leaves
    // blanks at the end of a field. Written and read again, each gives the records read first.
    const struct
    {
        QByteArray utf8Lines;
        TLabFile::TEncoding written;
    } cases[] = {
        {"锘俊,14:05:33,77.5,0.95,℉\r\nx,14:05:34,98.6,0.95,℉\r\n", TLabFile::TEncoding::Utf8Bom}, // EF BB BF A1
        {"\xEF\xA3\xB5\xEE\x93\x85,t,1,2,℉\r\n", TLabFile::TEncoding::Utf8Bom},                    // FF FE FE FE
        {"\xEF\xA3\xB5,t,1,2,℉\r\n", TLabFile::TEncoding::Legacy},                                 // FF, then ","
        {"2024-04-03,😀,25.3,0.95,℃\r\n", TLabFile::TEncoding::Utf8Bom},
        {"测试,€,25.3,0.95,℃\r\n", TLabFile::TEncoding::Legacy},
        {"abcdefgh  xyz,14:05:33\t\tz,1,0.9  5,C\r\n", TLabFile::TEncoding::Legacy},
        {"二〇二四年 四月,时间 12:00,1,0.9 5,C\r\n", TLabFile::TEncoding::Legacy},
        // A field that starts with U+FEFF, a character the code page lacks, and NUL after it.
        {QByteArrayLiteral("x,t,1,e,C\r\n\xEF\xBB\xBF\x00--03,14]0,1,e,C\r\n"), TLabFile::TEncoding::Utf8Bom},
    };
    // Each case is read from UTF-8 bytes, saved, and opened again, in both table units. The
    // records must match, and re-encoding the read-back table must give the saved file's bytes
    // exactly.
    for (int tempUnit : {TMeasureTable::Celsius, TMeasureTable::Fahrenheit}) {
        for (const auto& c : cases) {
            const std::string name = c.utf8Lines.toStdString();
            TMeasureTable first;
            ASSERT_TRUE(TLabFile::OpenBytes(c.utf8Lines, first, tempUnit).Ok()) << name;
            QTemporaryDir dir;
            const QString path = dir.filePath("back.lab");
            const TLabFile::TSaveResult s = TLabFile::Save(path, first, -1);
            ASSERT_TRUE(s.Ok()) << name << s.ErrorText.toStdString();
            EXPECT_EQ(s.Encoding, c.written) << name;
            // The file starts with a UTF-8 mark exactly when the chosen encoding is Utf8Bom.
            EXPECT_EQ(ReadAll(path).startsWith("\xEF\xBB\xBF"), c.written == TLabFile::TEncoding::Utf8Bom);
            TMeasureTable back;
            const TLabFile::TOpenResult r = TLabFile::Open(path, back, tempUnit);
            ASSERT_TRUE(r.Ok()) << name << r.ErrorText.toStdString();
            EXPECT_EQ(Records(back), Records(first)) << name;
            EXPECT_EQ(TLabFile::Encode(back, -1), ReadAll(path)) << name;
        }
    }

    // Valid UTF-8 in the code page without a "℃" or "℉" to spoil it would be read as UTF-8.
    TMeasureTable t;
    // A record whose code-page bytes form valid UTF-8 would be read as UTF-8, so WriteEncoding
    // picks UTF-8 with a mark for it.
    t.Append("K", "", "小", "", 1.0, 0);
    EXPECT_EQ(TLabFile::WriteEncoding(t, -1), TLabFile::TEncoding::Utf8Bom);
    TMeasureTable back;
    ASSERT_TRUE(TLabFile::OpenBytes(TLabFile::Encode(t, -1), back, TMeasureTable::Celsius).Ok());
    EXPECT_EQ(back.Date(0), "小");
    // With one "℃" among them the bytes are no UTF-8, and the file stays in the code page.
    t.Append(C, "", "小", "", 1.0, 0);
    EXPECT_EQ(TLabFile::WriteEncoding(t, -1), TLabFile::TEncoding::Legacy);
    EXPECT_EQ(TLabFile::WriteEncoding(t, 1), TLabFile::TEncoding::Legacy); // no record: nothing to say
}

TEST(LabFile, HugeValuesStayFiniteThroughConversionAndFiles)
{
    // 1e308 ℃ is beyond a double in ℉; 1e999 and inf are no numbers at all (0).
    const QByteArray lines = "d,t,1e308,0.95,C\r\nd,t,-1e308,0.95,C\r\nd,t,1e999,0.95,C\r\n"
                             "d,t,inf,0.95,C\r\nd,t,1.7976931348623157e308,0.95,F\r\n";
    TMeasureTable t;
    ASSERT_TRUE(TLabFile::OpenBytes(lines, t, TMeasureTable::Fahrenheit).Ok());
    // 1e308 ℃ is beyond a double in ℉ and −1e308 below it, so both are expected at ±ValueLimit.
    // 1e999 and inf parse as 0, that is 0 ℃ = 32 ℉. The largest double in ℉ is expected at
    // ValueLimit too.
    const double want[] = {TMeasureTable::ValueLimit, -TMeasureTable::ValueLimit, 32.0, 32.0,
                           TMeasureTable::ValueLimit};
    ASSERT_EQ(t.RecordCount(), 5);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(t.MeaValue(row), want[row]) << row;
    EXPECT_TRUE(std::isfinite(t.Total()));
    EXPECT_TRUE(std::isfinite(t.Avg()));
    // Converting the whole table to Celsius and back must succeed with limited values, and the
    // encoded text must hold no "inf".
    EXPECT_TRUE(t.ConvertAll(TMeasureTable::Celsius));
    EXPECT_TRUE(t.ConvertAll(TMeasureTable::Fahrenheit));
    const QByteArray bytes = TLabFile::Encode(t, -1);
    EXPECT_FALSE(bytes.contains("inf")) << bytes.toStdString();
    TMeasureTable back;
    ASSERT_TRUE(TLabFile::OpenBytes(bytes, back, TMeasureTable::Fahrenheit).Ok());
    EXPECT_EQ(Records(back), Records(t));
}

// About a million lines, so that the progress callback runs while the reader is still in the
// middle of the file.
TEST(LabFile, FileShortenedWhileItIsOpenedEndsInAReadError)
{
    // Large enough that opening takes longer than one progress interval.
    QTemporaryDir dir;
    const QString path = dir.filePath("shrinks.lab");
    QByteArray bytes;
    for (int i = 0; i < 1000000; ++i)
        bytes += "2024-04-03,14:05:33,25.3,0.95,\xA1\xE6\r\n";
    for (const bool remove : {false, true}) {
        ASSERT_TRUE(WriteAll(path, bytes));
        TMeasureTable t;
        int calls = 0;
        // The first callback truncates the file, and in the second pass also removes it. The open
        // must then end with a read error that names the path.
        const TLabFile::TOpenResult r = TLabFile::Open(path, t, TMeasureTable::Celsius, -1, [&](qint64, qint64) {
            if (calls++ == 0) {
                // Shortened, or shortened and removed, while the reader is half-way.
                EXPECT_TRUE(QFile::resize(path, 0) && (!remove || QFile::remove(path)));
            }
            return true;
        });
        EXPECT_GE(calls, 1);
        EXPECT_EQ(r.Error, TLabFile::TError::ReadError) << remove;
        EXPECT_TRUE(r.ErrorText.contains(path)) << r.ErrorText.toStdString();
    }
}

TEST(LabFile, MemoryIsJudgedByWhatTheMachineHasBeforeReserving)
{
    // Systems that overcommit memory grant any reservation; the machine's own figure decides.
    EXPECT_GT(SystemMemory::Available(), 0);
    // With no limit set, MemoryRoom falls back to the machine's available memory, which must be
    // positive.
    EXPECT_GT(TLabFile::TReadOptions().MemoryRoom(), 0); // not set: the machine's figure

    QByteArray lines;
    for (int i = 0; i < 100; ++i)
        lines += "2024-04-03,14:05:33,25.3,0.95,C\r\n";
    TMeasureTable t;
    ASSERT_TRUE(TLabFile::OpenBytes(lines, t, TMeasureTable::Celsius).Ok());
    const int capacity = t.Capacity();

    // Room for the file's bytes, not for the records of another 100 lines.
    TLabFile::TReadOptions limits;
    // One byte less than 100 records need, while this open would add 200 records, so it is
    // refused.
    limits.MemoryLimit = 100 * TMeasureTable::RecordBytes - 1;
    QByteArray more = lines;
    for (int i = 0; i < 100; ++i)
        more += "2024-04-03,14:05:34,25.3,0.95,C\r\n";
    TLabFile::TOpenResult r = TLabFile::OpenBytes(more, t, TMeasureTable::Celsius, -1, {}, TLabFile::TBinary::Read,
                                                  limits);
    EXPECT_EQ(r.Error, TLabFile::TError::TooLarge);
    EXPECT_FALSE(r.ErrorText.isEmpty());
    EXPECT_EQ(t.RecordCount(), 100);
    EXPECT_EQ(t.GroupCount(), 1);
    // An unchanged capacity shows the table reserved nothing before the refusal.
    EXPECT_EQ(t.Capacity(), capacity);

    // A file larger than the memory left is not even read.
    QTemporaryDir dir;
    const QString path = dir.filePath("big.lab");
    ASSERT_TRUE(WriteAll(path, more));
    // A limit one byte under the file size refuses the file before it is read, and the error text
    // names the path.
    limits.MemoryLimit = more.size() - 1;
    r = TLabFile::Open(path, t, TMeasureTable::Celsius, -1, {}, TLabFile::TBinary::Read, limits);
    EXPECT_EQ(r.Error, TLabFile::TError::TooLarge);
    EXPECT_TRUE(r.ErrorText.contains(path)) << r.ErrorText.toStdString();

    // Enough room: opened.
    EXPECT_TRUE(TLabFile::Open(path, t, TMeasureTable::Celsius).Ok());
    EXPECT_EQ(t.RecordCount(), 300);
}

TEST(LabFile, TextsBeyondWhatTheTableKeepsEndInAnError)
{
    TMeasureTable t;
    // Allows only three kept texts. The records read before the limit is reached stay in the
    // table, and every date must show its own text.
    t.SetMaxPooledTexts(3);
    const QByteArray lines = "一,t,1,e,C\r\n二,t,2,e,C\r\n一,t,3,e,C\r\n三,t,4,e,C\r\n四,t,5,e,C\r\n五,t,6,e,C\r\n";
    const TLabFile::TOpenResult r = TLabFile::OpenBytes(lines, t, TMeasureTable::Celsius);
    EXPECT_EQ(r.Error, TLabFile::TError::TooLarge);
    EXPECT_TRUE(r.ErrorText.contains("line 4")) << r.ErrorText.toStdString();
    EXPECT_EQ(r.Records, 4);
    ASSERT_EQ(t.RecordCount(), 4);
    const char* dates[] = {"一", "二", "一", "三"};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(t.Date(row), QString::fromUtf8(dates[row])) << row; // none shows another's text
}

// A small file system of our own, to fill up or make read-only; needs the right to mount.
class TSmallDisk
{
public:
    // Mounts a 64 kB tmpfs on the temporary folder only when running as root; otherwise Mounted
    // stays false and the test falls back to other checks.
    TSmallDisk()
    {
        if (geteuid() != 0 || !FDir.isValid())
            return;
        FMounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", FDir.path()}) == 0;
    }
    // Unmounts only what this object mounted, before the temporary folder is removed.
    ~TSmallDisk()
    {
        if (FMounted)
            QProcess::execute("umount", {FDir.path()});
    }
    bool Mounted() const { return FMounted; }
    QString Path(const QString& name) const { return FDir.filePath(name); }
    // Remounts the same folder with the given mode, such as "ro" or "rw"; returns true when mount
    // exits with 0.
    bool Remount(const char* mode) const
    {
        return QProcess::execute("mount", {"-o", QStringLiteral("remount,%1").arg(mode), FDir.path()}) == 0;
    }

private:
    QTemporaryDir FDir;
    bool FMounted = false;
};

TEST(LabFile, FailedWriteKeepsTheOldFile)
{
    TMeasureTable t;
    // 4000 lines of about 35 bytes are roughly 140 kB, more than the 64 kB disk holds.
    for (int i = 0; i < 4000; ++i) // about 140 kB of lines
        t.Append(C, "0.95", "2024-04-03", "14:05:33", i / 10.0, 0);

    // A device that is always full.
    QTemporaryDir devices;
    const QString full = devices.filePath("full");
    // A device that is always full makes every write fail, so the save must report a write error
    // that names the path.
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(full, DeviceNodes::TKind::Full));
    TLabFile::TSaveResult s = TLabFile::Save(full, t, -1);
    EXPECT_EQ(s.Error, TLabFile::TError::WriteError);
    EXPECT_TRUE(s.ErrorText.contains(full)) << s.ErrorText.toStdString();

    // A disk too small for the new file, and a read-only one.
    const QByteArray old = "2024-01-01,00:00:00,1,0.95,\xA1\xE6\r\n";
    TSmallDisk disk;
    QTemporaryDir fallback;
    const bool mounted = disk.Mounted();
    const QString path = mounted ? disk.Path("old.lab") : fallback.filePath("ro/old.lab");
    if (!mounted) {
        // Without the right to mount, a folder without write permission shows the same.
        ASSERT_TRUE(QDir().mkpath(fallback.filePath("ro")));
        ASSERT_TRUE(WriteAll(path, old));
        QFile::setPermissions(fallback.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner);
        s = TLabFile::Save(path, t, -1);
        // Write permission is restored before any check, so a failing check cannot stop the
        // temporary folder from being removed.
        QFile::setPermissions(fallback.filePath("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(s.Error, TLabFile::TError::WriteError);
        EXPECT_EQ(ReadAll(path), old);
        // Skips the tmpfs checks below, which need a mount.
        GTEST_SKIP() << "no right to mount a small disk; checked an unwritable folder only";
    }
    ASSERT_TRUE(WriteAll(path, old));
    s = TLabFile::Save(path, t, -1);
    EXPECT_EQ(s.Error, TLabFile::TError::WriteError);
    EXPECT_FALSE(s.ErrorText.isEmpty());
    EXPECT_EQ(ReadAll(path), old);
    // A failed save leaves no temporary file next to the old one.
    EXPECT_EQ(QDir(disk.Path("")).entryList(QDir::Files), QStringList{"old.lab"}); // no leftovers

    ASSERT_TRUE(disk.Remount("ro"));
    TMeasureTable small;
    small.Append(C, "0.95", "2024-04-03", "14:05:33", 1, 0);
    s = TLabFile::Save(path, small, -1);
    EXPECT_EQ(s.Error, TLabFile::TError::WriteError);
    EXPECT_EQ(ReadAll(path), old);
    ASSERT_TRUE(disk.Remount("rw"));
    // After remounting read-write, the small table fits and replaces the old file byte for byte.
    s = TLabFile::Save(path, small, -1); // and with room, the file is replaced
    EXPECT_TRUE(s.Ok()) << s.ErrorText.toStdString();
    EXPECT_EQ(ReadAll(path), TLabFile::Encode(small, -1));
}

} // namespace
