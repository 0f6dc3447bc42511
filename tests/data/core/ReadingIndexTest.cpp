/*
 * Tests TReadingIndex, which turns a reading's date and time texts into seconds since 1970 and
 * indexes the rows of a TMeasureTable by group. Sync takes the table's rows into the index, and
 * look-ups map a row to its position within its group and back, or find the nearest point by
 * position or by time. The fixture appends readings and syncs, sometimes twice in a row, to show
 * that rows already taken are not taken again and that a cleared table is indexed anew. Other
 * tests show that capacity grows in few steps when rows arrive one at a time, and that seconds and
 * per-group lists are built only when a look-up first needs them.
 */
#include "data/core/ReadingIndex.h"

#include "data/core/MeasureTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Seconds of 2026-12-17 00:00 since 1970-01-01 00:00.
constexpr double Dec17 = 20804.0 * 86400;

TEST(ReadingIndexTest, DatesAndTimesAreReadOrRejected)
{
    struct Case
    {
        const char* date;
        const char* time;
        // NaN means the parser must reject the pair; the loop tests with isnan because NaN never
        // compares equal, not even to itself.
        double seconds; // NaN: unreadable
    };
    const double no = std::nan("");
    // Accepted: '-', '/' and day-first dotted dates, one-digit fields, a missing seconds field
    // ("8:5" is 8 h 5 min), surrounding spaces, and times before 1970 as negative seconds.
    // Rejected: 29 February outside a leap year, a month, hour or minute out of range, a two-digit
    // year, extra or missing fields, doubled separators, a three-digit month and any non-digit.
    const Case cases[] = {
        {"2026-12-17", "00:00:00", Dec17},
        {"2026-12-17", "23:59:59", Dec17 + 86399},
        {"2026/12/18", "00:00:01", Dec17 + 86401},
        {"17.12.2026", "08:05:09", Dec17 + 8 * 3600 + 5 * 60 + 9},
        {"2026-1-2", "8:5", 20455.0 * 86400 + 8 * 3600 + 5 * 60},
        {"1970-01-01", "00:00:00", 0},
        {"1969-12-31", "23:59:59", -1},
        {" 2026-12-17 ", " 00:00:00", Dec17},
        {"2026-02-29", "00:00:00", no},
        {"2024-02-29", "12:00:00", 19782.0 * 86400 + 43200},
        {"2026-13-01", "00:00:00", no},
        {"2026-12-17", "24:00:00", no},
        {"2026-12-17", "12:60:00", no},
        {"2026-12-17", "12", no},
        {"2026-12-17", "", no},
        {"", "12:00:00", no},
        {"26-12-17", "12:00:00", no},
        {"2026-12-17", "12:00:00:00", no},
        {"2026-12-", "12:00:00", no},
        {"2026--12-17", "12:00:00", no},
        {"2026-012-17", "12:00:00", no},
        {"2026-12-17", "12:00:0a", no},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        const double s = TReadingIndex::ParseDateTime(QString::fromLatin1(c.date), QString::fromLatin1(c.time));
        if (std::isnan(c.seconds))
            EXPECT_TRUE(std::isnan(s)) << s;
        else
            EXPECT_EQ(s, c.seconds);
    }
}

class ReadingIndexTableTest : public ::testing::Test
{
protected:
    // Unit and emissivity texts are the same for every reading, so only date, time, group and
    // value differ from row to row.
    void Add(const char* date, const char* time, int group, double value = 20)
    {
        FTable.Append(QStringLiteral("\u2103"), QStringLiteral("0.95"), QString::fromLatin1(date),
                      QString::fromLatin1(time), value, group);
    }

    TMeasureTable FTable;
    TReadingIndex FIndex;
};

TEST_F(ReadingIndexTableTest, RowsOfInterleavedGroupsGetTheirPointsOnceAcrossSyncs)
{
    // The rows alternate groups 0, 1, 0, 1, 1, so group 0 holds rows 0 and 2 and group 1 holds
    // rows 1, 3 and 4 as its points 0 to 2. The second Sync adds only rows 2 to 4, and the third
    // finds nothing new.
    Add("2026-12-17", "10:00:00", 0);
    Add("2026-12-17", "10:00:01", 1);
    FIndex.Sync(FTable);
    Add("2026-12-17", "10:00:02", 0);
    Add("2026-12-17", "10:00:03", 1);
    Add("2026-12-17", "10:00:04", 1);
    FIndex.Sync(FTable);
    FIndex.Sync(FTable);

    ASSERT_EQ(FIndex.RowCount(), 5);
    ASSERT_EQ(FIndex.GroupCount(), 2);
    EXPECT_EQ(FIndex.PointCount(0), 2);
    EXPECT_EQ(FIndex.PointCount(1), 3);
    EXPECT_EQ(FIndex.Row(1, 0), 1);
    EXPECT_EQ(FIndex.Row(1, 2), 4);
    // Row gives -1 for a point past the group's count and for a group that has no rows.
    EXPECT_EQ(FIndex.Row(1, 3), -1);
    EXPECT_EQ(FIndex.Row(2, 0), -1);
    EXPECT_EQ(FIndex.PointOfRow(2), 1);
    EXPECT_EQ(FIndex.PointOfRow(4), 2);
    EXPECT_EQ(FIndex.PointOfRow(5), -1);
    // Row 4 reads 10:00:04, which is 36004 s after midnight.
    EXPECT_EQ(FIndex.Seconds(4), Dec17 + 36004);

    // A cleared table refilled with fewer rows is indexed anew, not appended to.
    FTable.Clear();
    Add("2026-12-18", "00:00:00", 0);
    FIndex.Sync(FTable);
    ASSERT_EQ(FIndex.RowCount(), 1);
    // Group 1 had rows before Clear; after the new Sync it has no points, so nothing from the old
    // rows is kept.
    EXPECT_EQ(FIndex.PointCount(1), 0);
    EXPECT_EQ(FIndex.Seconds(0), Dec17 + 86400);
}

TEST_F(ReadingIndexTableTest, NearestByIndexRoundsAndClamps)
{
    // Five points in group 0. NearestByIndex rounds x to the nearest position (0.49 gives 0, 0.5
    // gives 1) and clamps below 0 and above 4; an unknown group or a NaN gives -1.
    for (int i = 0; i < 5; ++i)
        Add("2026-12-17", "10:00:00", 0);
    FIndex.Sync(FTable);
    const struct
    {
        double x;
        int point;
    } cases[] = {{-3, 0}, {0, 0}, {0.49, 0}, {0.5, 1}, {2.2, 2}, {3.7, 4}, {4, 4}, {1e12, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(FIndex.NearestByIndex(0, c.x), c.point) << c.x;
    EXPECT_EQ(FIndex.NearestByIndex(1, 0), -1) << "unknown group";
    EXPECT_EQ(FIndex.NearestByIndex(0, std::nan("")), -1);
}

// Group 0 lies 10 and 2 s before midnight and 2 and 30 s after it. At midnight, points 1 and 2 are
// both 2 s away and point 1 wins; at +16, points 2 and 3 are both 14 s away and point 2 wins. So
// on a tie the lower position wins. Group 1 is searched by time, not by order: 43206 is 4 s from
// point 0 (43210) and 6 s from point 2 (43200), so it gives 0.
TEST_F(ReadingIndexTableTest, NearestByTimeAcrossMidnightAndOutOfOrder)
{
    // Group 0 runs across midnight in order; group 1 has its clock set back once.
    Add("2026-12-17", "23:59:50", 0);
    Add("2026-12-17", "23:59:58", 0);
    Add("2026-12-18", "00:00:02", 0);
    Add("2026-12-18", "00:00:30", 0);
    Add("2026-12-17", "12:00:10", 1);
    Add("2026-12-17", "12:00:20", 1);
    Add("2026-12-17", "12:00:00", 1);
    FIndex.Sync(FTable);

    const double midnight = Dec17 + 86400;
    const struct
    {
        int group;
        double seconds;
        int point;
    } cases[] = {
        {0, midnight - 100, 0}, {0, midnight - 9, 0},  {0, midnight, 1},       {0, midnight + 1, 2},
        {0, midnight + 16, 2},  {0, midnight + 17, 3}, {0, midnight + 1e6, 3}, {1, Dec17 + 43199, 2},
        {1, Dec17 + 43204, 2},  {1, Dec17 + 43206, 0}, {1, Dec17 + 43216, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FIndex.NearestByTime(c.group, c.seconds), c.point) << c.group << " " << c.seconds - Dec17;

    // A later reading of group 1 joins the search.
    Add("2026-12-17", "12:00:05", 1);
    FIndex.Sync(FTable);
    // The new reading, point 3 at 43205, now matches exactly.
    EXPECT_EQ(FIndex.NearestByTime(1, Dec17 + 43205), 3);
}

// A single unreadable time in group 1 turns off time look-up for the whole group, while group 0
// keeps it and index look-up still works for group 1.
TEST_F(ReadingIndexTableTest, AGroupWithAnUnreadableTimeHasNoTimeLookUp)
{
    Add("2026-12-17", "10:00:00", 0);
    Add("2026-12-17", "10:00:00", 1);
    Add("2026-12-17", "garbage", 1);
    FIndex.Sync(FTable);
    EXPECT_EQ(FIndex.UnparsableCount(), 1);
    EXPECT_TRUE(std::isnan(FIndex.Seconds(2)));
    EXPECT_EQ(FIndex.NearestByTime(0, Dec17), 0);
    EXPECT_EQ(FIndex.NearestByTime(1, Dec17), -1);
    EXPECT_EQ(FIndex.NearestByIndex(1, 1), 1) << "by index it still works";
}

} // namespace

namespace {

// Each pass appends one row and syncs, and a pass counts as growth when Capacity changes. A
// doubling capacity passes 100000 after 17 growths, so a limit of 20 allows only geometric growth.
TEST(ReadingIndexGrowthTest, ReadingsSyncedOneByOneGrowTheIndexGeometrically)
{
    // One reading at a time, as a live measurement appends them: growing by exactly one row
    // each time would copy the whole index on every reading.
    TMeasureTable table;
    TReadingIndex index;
    int growths = 0;
    for (int i = 0; i < 100000; ++i) {
        table.Append(QStringLiteral("\u2103"), QStringLiteral("0.95"), QStringLiteral("2026-12-17"),
                     QStringLiteral("10:00:00"), 20, 0);
        const int before = index.Capacity();
        index.Sync(table);
        growths += index.Capacity() != before;
    }
    EXPECT_EQ(index.PointCount(0), 100000);
    EXPECT_EQ(index.PointOfRow(99999), 99999);
    EXPECT_LE(growths, 20);
}

} // namespace

namespace {

TEST(ReadingIndexLazyTest, TimesAreReadOnFirstNeedFromTheCellsAsTheTextsRead)
{
    // Dates that repeat, change, turn unreadable and come back, beside times of every kind:
    // each reading's seconds are those of its texts, whichever row read its date first.
    const char* dates[] = {"2026-12-17", "2026-12-17", "2026-12-18", "2026-02-29", "2026-12-18",
                           "17.12.2026", "2026-1-2",   "",           "2026-12-18", "日期"};
    const char* times[] = {"00:00:00", "23:59:59",  "8:5",      "12:00:00", "24:00:00",
                           "08:05:09", " 10:00:00", "12:00:00", "12:00:0a", "12:00:00"};
    TMeasureTable table;
    // Dates cycle with i % 10 and times with (i * 3) % 10, so the same date text meets different
    // times. Groups are i / 15, giving rows 0 to 14 in group 0, 15 to 29 in group 1 and 30 to 39
    // in group 2, all in order.
    for (int i = 0; i < 40; ++i)
        table.Append(QStringLiteral("\u2103"), QStringLiteral("0.95"), QString::fromUtf8(dates[i % 10]),
                     QString::fromLatin1(times[(i * 3) % 10]), i, i / 15);
    TReadingIndex index;
    index.Sync(table);
    EXPECT_EQ(index.Capacity(), 0) << "nothing read before a look-up needs it";
    // Row 20 is the sixth row of group 1, so it is point 5; this position follows from the row
    // order alone, and capacity stays 0.
    EXPECT_EQ(index.PointOfRow(20), 5);
    EXPECT_EQ(index.Capacity(), 0) << "groups in order need no lists";
    int unreadable = 0;
    for (int row = 0; row < table.RecordCount(); ++row) {
        // The expected value is a fresh parse of the row's own cells, so the index must agree with
        // it whichever row read a shared date first.
        const double want = TReadingIndex::ParseDateTime(table.Date(row), table.Time(row));
        unreadable += std::isnan(want) ? 1 : 0;
        const double got = index.Seconds(row);
        EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : got == want) << row << " " << got << " " << want;
    }
    EXPECT_GT(unreadable, 0);
    EXPECT_EQ(index.UnparsableCount(), unreadable);
    // Seconds has now been asked for every row, so all 40 have been read.
    EXPECT_GE(index.Capacity(), 40);
}

TEST(ReadingIndexLazyTest, GroupsInOrderAndInterleavedGiveTheSamePositions)
{
    // The same readings with their groups in order, and with one more reading that puts them out
    // of order at the end: every position of the rows before it is the same.
    for (const bool interleaved : {false, true}) {
        TMeasureTable table;
        // Group 1 never occurs, so it counts 0 points, and GroupCount is the highest group plus
        // one, which is 4.
        const int groups[] = {0, 0, 0, 2, 2, 3, 3, 3, 3};
        for (const int g : groups)
            table.Append(QStringLiteral("\u2103"), QStringLiteral("0.95"), QStringLiteral("2026-12-17"),
                         QStringLiteral("10:00:00"), 1, g);
        if (interleaved)
            table.Append(QStringLiteral("\u2103"), QStringLiteral("0.95"), QStringLiteral("2026-12-17"),
                         QStringLiteral("10:00:00"), 1, 0);
        TReadingIndex index;
        index.Sync(table);
        SCOPED_TRACE(interleaved);
        EXPECT_EQ(index.GroupCount(), 4);
        // Group 4 is past GroupCount and also counts 0 points.
        const int counts[] = {interleaved ? 4 : 3, 0, 2, 4, 0};
        for (int g = 0; g < 5; ++g)
            EXPECT_EQ(index.PointCount(g), counts[g]) << g;
        const int points[] = {0, 1, 2, 0, 1, 0, 1, 2, 3};
        for (int row = 0; row < 9; ++row) {
            EXPECT_EQ(index.PointOfRow(row), points[row]) << row;
            EXPECT_EQ(index.Row(groups[row], points[row]), row) << row;
        }
        EXPECT_EQ(index.Row(1, 0), -1);
        EXPECT_EQ(index.Row(3, 4), -1);
        // The extra row of the interleaved case is row 9, point 3 of group 0, so the first row out
        // of range moves to 10.
        EXPECT_EQ(index.PointOfRow(interleaved ? 10 : 9), -1);
        // All of group 3 shares one time far after 0, so the tie goes to the lowest position.
        EXPECT_EQ(index.NearestByTime(3, 0), 0);
    }
}

} // namespace
