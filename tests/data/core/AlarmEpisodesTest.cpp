/*
 * Checks how alarm episodes are counted and how a report summary is built from a measurement
 * table. An episode is a run of consecutive readings in the same alarm. It begins at the first
 * reading above the high limit or below the low one, and a reading not comparable to the limits is
 * in both alarms at once. TCounter does the same counting reading by reading, and Break ends any
 * run so the next alarm starts a new episode. TReportSummary::Build counts episodes per group,
 * sums them, gives figures in the display unit and fetches each label through the given
 * translation callback.
 */
#include "data/core/AlarmEpisodes.h"

#include "data/core/MeasureTable.h"
#include "data/core/ReportLayout.h"

#include <QVector>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Limits of every case: low 20, high 30.
constexpr double High = 30;
constexpr double Low = 20;

// One sequence of readings with the numbers of high and low episodes expected in it.
struct TCase
{
    const char* name;
    QVector<double> values;
    qint64 high;
    qint64 low;
};

TEST(AlarmEpisodesTest, AnEpisodeBeginsWithTheFirstReadingInAlarmAndEndsWithTheFirstOutOfIt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Readings equal to a limit are normal. A low reading ends a high run, so {31, 19, 31} has two
    // high episodes. A not-comparable reading inside a high run adds a low episode but keeps the
    // high one going, so {31, nan, 31} counts one of each.
    const TCase cases[] = {
        {"none", {}, 0, 0},
        {"all normal", {20, 25, 30}, 0, 0}, // the limits themselves are no alarm
        {"one high reading", {25, 31, 25}, 1, 0},
        {"a long high run is one episode", {31, 32, 33, 34}, 1, 0},
        {"back and again is two", {31, 25, 31}, 2, 0},
        {"high then straight low", {31, 19, 31}, 2, 1},
        {"low runs", {19, 19, 21, 10, 5, 25}, 0, 2},
        {"ends in alarm", {25, 25, 35}, 1, 0},
        {"not comparable is high and low at once", {25, nan, 25}, 1, 1},
        {"not comparable inside a high run", {31, nan, 31}, 1, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Count reads values through the index callback, so it needs no container of its own; the
        // size passed first bounds the indices.
        const AlarmEpisodes::TCount count = AlarmEpisodes::Count(
            c.values.size(), [&](qint64 i) { return c.values[i]; }, High, Low);
        EXPECT_EQ(count.High, c.high);
        EXPECT_EQ(count.Low, c.low);
        EXPECT_EQ(count.Total(), c.high + c.low);
    }
}

TEST(AlarmEpisodesTest, TheCounterSaysWhichReadingBeginsOneAndBreakStartsAfresh)
{
    AlarmEpisodes::TCounter counter(High, Low);
    // Add returns true only for a reading that starts an episode. 31 starts a high one and 32
    // continues it; after Break, 33 starts anew. 25 ends it and 10 starts a low one, giving 2 high
    // and 1 low.
    EXPECT_TRUE(counter.Add(31));
    EXPECT_FALSE(counter.Add(32)) << "still the same episode";
    counter.Break();
    EXPECT_TRUE(counter.Add(33)) << "a new run begins a new episode";
    EXPECT_FALSE(counter.Add(25));
    EXPECT_TRUE(counter.Add(10));
    EXPECT_EQ(counter.Count(), (AlarmEpisodes::TCount{2, 1}));
}

// The summary of two files: figures per group in the display unit, period over both, the
// alarm episodes of each file counted on their own.
TEST(ReportSummaryTest, FiguresPeriodLimitsAndAlarmsOfEachGroup)
{
    TMeasureTable table;
    const QString c = TMeasureTable::CelsiusSymbol();
    const QString f = TMeasureTable::FahrenheitSymbol();
    // File a: 18 19 25 32 (one low, one high episode); its last reading in high alarm.
    table.NewGroup();
    const double a[] = {18, 19, 25, 32};
    for (int i = 0; i < 4; ++i)
        table.AppendReading(c, "0.95", "2024-04-03", QStringLiteral("10:00:0%1").arg(i), a[i], 0, TTempUnit::Celsius);
    // File b, in Fahrenheit: 95 F = 35 C, a high episode that goes on from a's (counted anew),
    // then 77 F = 25 C. Its first reading is the earliest of both.
    table.NewGroup();
    // 95 F is 35 C and 77 F is 25 C, so this group's min, max and average in the display unit are
    // 25, 35 and 30.
    table.AppendReading(f, "0.95", "2024-04-02", "23:59:59", 95, 1, TTempUnit::Celsius);
    table.AppendReading(f, "0.95", "2024-04-04", "08:00:00", 77, 1, TTempUnit::Celsius);

    TReportSummarySettings settings;
    settings.Company = "ACME Kilns";
    // Files shows only the file name of each path, so /data/run/a.lab appears as a.lab.
    settings.GroupNames = {"/data/run/a.lab", "b.lab"};
    settings.Unit = TTempUnit::Celsius;
    settings.LowLimit = Low;
    settings.HighLimit = High;
    QStringList asked;
    // The callback gets each label's key and English text. Returning the English makes the
    // expected lines plain, and recording the keys shows every label was asked for.
    const TReportSummary s = TReportSummary::Build(table, settings, "Temperature Report",
                                                   [&](const QString& key, const QString& english) {
                                                       asked << key;
                                                       return english;
                                                   });
    EXPECT_EQ(s.Files, QStringList({"a.lab", "b.lab"}));
    // First and Last are the earliest and latest date and time over both groups, not the first and
    // last appended; b's reading on 2024-04-02 comes before all of a's.
    EXPECT_EQ(s.First, "2024-04-02 23:59:59");
    EXPECT_EQ(s.Last, "2024-04-04 08:00:00");
    EXPECT_EQ(s.Records, 6);
    ASSERT_EQ(s.Groups.size(), 2);
    EXPECT_EQ(s.Groups[0].Records, 4);
    EXPECT_EQ(s.Groups[0].Min, 18);
    EXPECT_EQ(s.Groups[0].Max, 32);
    // (18 + 19 + 25 + 32) / 4 = 94 / 4 = 23.5.
    EXPECT_EQ(s.Groups[0].Avg, 23.5);
    EXPECT_EQ(s.Groups[0].Alarms, (AlarmEpisodes::TCount{1, 1}));
    EXPECT_EQ(s.Groups[1].Min, 25);
    EXPECT_EQ(s.Groups[1].Max, 35);
    EXPECT_EQ(s.Groups[1].Avg, 30);
    // b's 35 follows a's 32, both high, yet b counts a high episode of its own because each group
    // is counted separately; the totals are then 2 high and 1 low.
    EXPECT_EQ(s.Groups[1].Alarms, (AlarmEpisodes::TCount{1, 0}));
    EXPECT_EQ(s.Alarms, (AlarmEpisodes::TCount{2, 1}));
    // The cells are name, record count, min, max and average with one decimal, then the episode
    // total.
    EXPECT_EQ(s.GroupCells(1), QStringList({"b.lab", "2", "25.0", "35.0", "30.0", "1"}));
    EXPECT_EQ(s.GroupTitles[2], QString("Min (") + c + ")");

    QStringList lines;
    for (const TReportSummary::TLine& line : s.Lines)
        lines << line.Label + ": " + line.Text;
    // Limits are printed with one decimal and the display unit's symbol, and Alarms gives the
    // total 3 with its parts.
    EXPECT_EQ(lines, QStringList({"Company: ACME Kilns", "Files: a.lab, b.lab",
                                  "Period: 2024-04-02 23:59:59 .. 2024-04-04 08:00:00", "Records: 6",
                                  "Alarm limits: Low 20.0 " + c + "   High 30.0 " + c, "Alarms: 3 (High 2, Low 1)"}));
    EXPECT_TRUE(asked.contains("String.SummaryPeriod")) << "every label goes through the language";

    // Without a company or files (live readings), those lines are left out and groups are named.
    settings.Company.clear();
    // With no company or file names, the Company and Files lines drop out, so Period comes first,
    // and groups are named Readings with a number counted from 1.
    settings.GroupNames.clear();
    const TReportSummary live = TReportSummary::Build(table, settings, "T",
                                                      [](const QString&, const QString& english) { return english; });
    EXPECT_EQ(live.Lines.first().Label, "Period");
    EXPECT_EQ(live.Groups[0].Name, "Readings 1");
}

} // namespace
