/*
 * Tests TRangeStats, which folds chosen rows of a TMeasureTable into figures for each group and
 * for all rows (count, min, max, average, first and last time, duration), and TCsvWriter, which
 * writes a table to a CSV file. The range tests share FillTwoGroups, whose times interleave across
 * the two groups, so the overall first and last come from comparing groups, not from row order.
 * The writer tests cover both dialects, the file column and its quoting, and failed writes that
 * must leave the target file as it was and leave no extra file behind.
 */
#include "data/core/RangeStats.h"

#include "data/core/CsvWriter.h"
#include "data/core/MeasureTable.h"
#include "support/DeviceNodes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The Celsius sign, given by code point; the readings are in ℃ and shown in Celsius unless a test
// asks for Fahrenheit.
const QString C = QStringLiteral("\u2103");

// Two groups, each with a gap: group 0 (rows 0..3) 10:00:00 20, 10:00:10 22, 10:00:20 24.5,
// 10:05:00 30; group 1 (rows 4..6) 10:00:05 10, 10:00:15 12, 11:00:00 50.
void FillTwoGroups(TMeasureTable& table)
{
    const struct
    {
        const char* Time;
        double Value;
        int Group;
    } rows[] = {{"10:00:00", 20, 0}, {"10:00:10", 22, 0}, {"10:00:20", 24.5, 0}, {"10:05:00", 30, 0},
                {"10:00:05", 10, 1}, {"10:00:15", 12, 1}, {"11:00:00", 50, 1}};
    for (const auto& r : rows)
        table.AppendReading(C, QStringLiteral("0.95"), QStringLiteral("2026-12-17"), QLatin1String(r.Time), r.Value,
                            r.Group, TTempUnit::Celsius);
}

// The position of a row in its group, as the chart places readings without a time axis.
int PointOf(int row)
{
    // Rows 0 to 3 are points 0 to 3 of group 0, and rows 4 to 6 are points 0 to 2 of group 1,
    // matching the table FillTwoGroups builds.
    return row < 4 ? row : row - 4;
}

struct TExpected
{
    qint64 Count;
    double Min;
    double Max;
    double Avg;
    const char* First;
    const char* Last;
    const char* Duration;
};

void Expect(const TRangeStats& stats, const TRangeStats::TFigures& f, const TExpected& e)
{
    EXPECT_EQ(f.Count(), e.Count);
    EXPECT_EQ(f.Stats.Min, e.Min);
    EXPECT_EQ(f.Stats.Max, e.Max);
    // The expected averages are rounded to one decimal, half to even: 22 and 24.5 give 23.25,
    // shown as 23.2, and 12 and 50 give 31.
    EXPECT_EQ(f.Stats.Avg(), e.Avg);
    EXPECT_EQ(stats.FirstText(f), QLatin1String(e.First));
    EXPECT_EQ(stats.LastText(f), QLatin1String(e.Last));
    EXPECT_EQ(TRangeStats::DurationText(stats.DurationSeconds(f)), QLatin1String(e.Duration));
}

TEST(RangeStats, AnXRangeGivesTheFiguresOfEachGroupAndOfAll)
{
    TMeasureTable table;
    FillTwoGroups(table);
    TRangeStats stats(table, TTempUnit::Celsius);
    // Points 1 and 2 of each group.
    stats.AddIf([](int row) { return PointOf(row) >= 0.5 && PointOf(row) <= 2.5; });
    const std::vector<TRangeStats::TFigures> groups = stats.Groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].Group, 0);
    Expect(stats, groups[0], {2, 22, 24.5, 23.2, "2026-12-17 10:00:10", "2026-12-17 10:00:20", "0:00:10"});
    EXPECT_EQ(groups[1].Group, 1);
    // Group 1 runs from 10:00:15 to 11:00:00, 3585 seconds, written 0:59:45.
    Expect(stats, groups[1], {2, 12, 50, 31, "2026-12-17 10:00:15", "2026-12-17 11:00:00", "0:59:45"});
    // All: 22 + 24.5 + 12 + 50 = 108.5 over 4; from the earliest first to the latest last.
    EXPECT_EQ(stats.All().Group, -1);
    // 108.5 / 4 = 27.125, which rounds to 27.1; the span from 10:00:10 to 11:00:00 is 3590
    // seconds.
    Expect(stats, stats.All(), {4, 12, 50, 27.1, "2026-12-17 10:00:10", "2026-12-17 11:00:00", "0:59:50"});
}

TEST(RangeStats, SelectedRowsAcrossTheGapAndAnEmptyRange)
{
    TMeasureTable table;
    FillTwoGroups(table);
    TRangeStats stats(table, TTempUnit::Celsius);
    // Row 3 is the last row of group 0 and row 4 the first of group 1, so each group gets one row
    // and a duration of zero.
    stats.Add(3);
    stats.Add(4);
    const std::vector<TRangeStats::TFigures> groups = stats.Groups();
    ASSERT_EQ(groups.size(), 2u);
    Expect(stats, groups[0], {1, 30, 30, 30, "2026-12-17 10:05:00", "2026-12-17 10:05:00", "0:00:00"});
    Expect(stats, groups[1], {1, 10, 10, 10, "2026-12-17 10:00:05", "2026-12-17 10:00:05", "0:00:00"});
    // All runs from 10:00:05 (row 4) to 10:05:00 (row 3), 295 seconds, so the earlier time comes
    // from the later row.
    Expect(stats, stats.All(), {2, 10, 30, 20, "2026-12-17 10:00:05", "2026-12-17 10:05:00", "0:04:55"});

    // Rows given as a span across both groups fold as row by row.
    TRangeStats span(table, TTempUnit::Celsius);
    span.AddRows(3, 4);
    Expect(span, span.All(), {2, 10, 30, 20, "2026-12-17 10:00:05", "2026-12-17 10:05:00", "0:04:55"});
    // The span -5 to 99 is cut to rows 0 to 6, and those seven rows are added on top of rows 3 and
    // 4, so the count is 9; group 1 holds rows 4, 4, 5 and 6, since a row added twice counts
    // twice.
    span.AddRows(-5, 99); // beyond the table: cut to it
    EXPECT_EQ(span.All().Count(), 9);
    EXPECT_EQ(span.Groups()[1].Count(), 4);

    // The figures are those of the display unit: Fahrenheit.
    TRangeStats fahrenheit(table, TTempUnit::Fahrenheit);
    // Row 6 holds 50 ℃, and 50 × 9 / 5 + 32 = 122.
    fahrenheit.Add(6);
    EXPECT_EQ(fahrenheit.All().Stats.Max, 122);

    TRangeStats empty(table, TTempUnit::Celsius);
    // A range that takes no row gives empty All figures, no group entries, an empty first text and
    // a NaN duration.
    empty.AddIf([](int) { return false; });
    EXPECT_TRUE(empty.All().Empty());
    EXPECT_TRUE(empty.Groups().empty());
    EXPECT_EQ(empty.FirstText(empty.All()), QString());
    EXPECT_TRUE(std::isnan(empty.DurationSeconds(empty.All())));
}

TEST(RangeStats, DurationTexts)
{
    // Hours are not padded and whole days are split off; a negative span gets a leading minus, and
    // NaN gives an empty text.
    EXPECT_EQ(TRangeStats::DurationText(0), "0:00:00");
    EXPECT_EQ(TRangeStats::DurationText(3725), "1:02:05");
    EXPECT_EQ(TRangeStats::DurationText(86400 + 61), "1d 0:01:01");
    EXPECT_EQ(TRangeStats::DurationText(-5), "-0:00:05");
    EXPECT_EQ(TRangeStats::DurationText(std::nan("")), "");
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // An unreadable file yields a marker text, so it fails each comparison instead of matching an
    // empty expectation.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(CsvWriter, BothDialectsWithTheFileColumn)
{
    TMeasureTable table;
    FillTwoGroups(table);
    table.AppendReading(C, QStringLiteral("0,9"), QStringLiteral("2026-12-17"), QStringLiteral("11:00:01"), -1.25, 1,
                        TTempUnit::Celsius);
    QTemporaryDir dir;
    TCsvWriter::TOptions options;
    // Each name needs quoting in only one dialect: the comma dialect quotes Live, COM3, and the
    // semicolon dialect quotes a;b.lab.
    options.FileOfGroup = [](int g) { return g == 0 ? QStringLiteral("a;b.lab") : QStringLiteral("Live, COM3"); };
    // Group 1 limits the output to its four rows, among them the reading appended above with the
    // Ems text 0,9.
    options.Group = 1;

    const QString standard = dir.filePath("standard.csv");
    TCsvWriter::TResult r = TCsvWriter::Write(table, standard, options);
    ASSERT_TRUE(r.Ok) << r.ErrorText.toStdString();
    EXPECT_EQ(r.Rows, 4);
    // The default format gives the comma dialect with CRLF line ends and no byte order mark, and
    // the Ems text 0,9 comes out as 0.9.
    EXPECT_EQ(ReadAll(standard).toStdString(), "Date,Time,MeaValue,Ems,Unit,File\r\n"
                                               "2026-12-17,10:00:05,10,0.95,℃,\"Live, COM3\"\r\n"
                                               "2026-12-17,10:00:15,12,0.95,℃,\"Live, COM3\"\r\n"
                                               "2026-12-17,11:00:00,50,0.95,℃,\"Live, COM3\"\r\n"
                                               "2026-12-17,11:00:01,-1.25,0.9,℃,\"Live, COM3\"\r\n");

    options.Group = -1;
    // ForDecimal with a comma as decimal sign picks the semicolon separator, and this format
    // writes a UTF-8 byte order mark first.
    options.Format = TCsvWriter::TFormat::ForDecimal(QStringLiteral(","));
    EXPECT_EQ(options.Format.Separator, QLatin1Char(';'));
    const QString local = dir.filePath("local.csv");
    r = TCsvWriter::Write(table, local, options);
    ASSERT_TRUE(r.Ok) << r.ErrorText.toStdString();
    const QByteArray bytes = ReadAll(local);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                 "Date;Time;MeaValue;Ems;Unit;File\r\n"
                                 "2026-12-17;10:00:00;20;0,95;℃;\"a;b.lab\"\r\n"
                                 "2026-12-17;10:00:10;22;0,95;℃;\"a;b.lab\"\r\n"
                                 "2026-12-17;10:00:20;24,5;0,95;℃;\"a;b.lab\"\r\n"))
        << bytes.toStdString();
    // The last row belongs to group 1, and its name Live, COM3 holds no semicolon, so it is
    // written without quotes.
    EXPECT_TRUE(bytes.endsWith("2026-12-17;11:00:01;-1,25;0,9;℃;Live, COM3\r\n")) << bytes.toStdString();

    // ForDecimal with a dot gives the comma dialect, with a byte order mark, unlike the default
    // options of the first write.
    const TCsvWriter::TFormat dot = TCsvWriter::TFormat::ForDecimal(QStringLiteral("."));
    EXPECT_EQ(dot.Separator, QLatin1Char(','));
    EXPECT_EQ(dot.Decimal, QLatin1Char('.'));
    EXPECT_TRUE(dot.ByteOrderMark);
}

TEST(CsvWriter, AFailedWriteLeavesTheOldFileAndSaysWhy)
{
    TMeasureTable table;
    FillTwoGroups(table);
    QTemporaryDir dir;
    const QString target = dir.filePath("old.csv");
    // The target already holds text, so each failure can be checked to have left it unchanged.
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();

    // The input itself, a full device, a folder that does not exist, a write stopped half way.
    const QString input = dir.filePath("in.lab");
    ASSERT_TRUE(QFile::copy(target, input));
    TCsvWriter::TOptions options;
    options.Sources = {input};
    // Writing over a file named in Sources is refused, and the input keeps its contents.
    TCsvWriter::TResult r = TCsvWriter::Write(table, input, options);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.ErrorText.contains("one of the files the readings were read from")) << r.ErrorText.toStdString();
    EXPECT_EQ(ReadAll(input), "old contents");

    const QString full = dir.filePath("full");
    // A character device that reports a full disk, made by a test helper; the system's error text
    // must reach ErrorText.
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(full, DeviceNodes::TKind::Full));
    r = TCsvWriter::Write(table, full, {});
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.ErrorText.contains("No space left on device")) << r.ErrorText.toStdString();

    r = TCsvWriter::Write(table, dir.filePath("no/such/folder/x.csv"), {});
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.ErrorText.contains("No such file or directory")) << r.ErrorText.toStdString();

    // Stopped: the rows go out in chunks of 256 KiB, so a table larger than one is stopped.
    TMeasureTable large;
    for (int i = 0; i < 20000; ++i)
        large.AppendReading(C, QStringLiteral("0.95"), QStringLiteral("2026-12-17"), QStringLiteral("10:00:00"), i, 0,
                            TTempUnit::Celsius);
    // The options are reset, so Sources names no file, and a Progress callback that returns false
    // stops the write.
    options = {};
    options.Progress = [](qint64, qint64) { return false; };
    r = TCsvWriter::Write(large, target, options);
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.ErrorText.isEmpty());
    EXPECT_EQ(ReadAll(target), "old contents");
    // The listing includes hidden files, and only the two files the test made may remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"in.lab", "old.csv"}))
        << "no temporary file left";
}

} // namespace
