/*
 * Checks TMeasureTable as a record store: how appended readings are numbered and grouped, the
 * record cursor with a group filter, the running min, max, total and half-to-even average,
 * conversion between ℃ and ℉, the cutting of text fields to fixed byte widths, the cap on pooled
 * texts, the bulk cell path and the memory taken per record. Each test builds its own table, so no
 * state passes from one test to the next. The expected values spell out the table's rules as
 * worked cases, checked against the program-wide helpers where the table has its own fast copies
 * of them.
 */
#include "data/core/MeasureTable.h"

#include "common/Notation.h"
#include "common/Temperature.h"
#include "data/core/RecordPrinter.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The two unit symbols compared as exact strings; the pooled-text test shows that unit texts other
// than these two take pool entries.
const QString C = QStringLiteral("℃");
const QString F = QStringLiteral("℉");

TEST(MeasureTable, AppendsNumberRecordsAndKeepsGroupsApart)
{
    TMeasureTable t;
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.CurrentRow(), -1);
    // Append returns the new record number, counted from 1 and later seen as RecNo; a return of 0
    // means the append was refused.
    EXPECT_EQ(t.Append(C, "0.95", "2024-04-03", "14:05:33", 25.3, 0), 1);
    EXPECT_EQ(t.Append(C, "0.95", "2024-04-03", "14:05:34", 26.0, 0), 2);
    // NewGroup returns the index of the group it opens; the first appends used group 0, so the
    // first call gives 1.
    EXPECT_EQ(t.NewGroup(), 1);
    EXPECT_EQ(t.NewGroup(), 2); // an empty group (a file without readings)
    // Group 3 is given directly, so GroupCount becomes 4 (groups 0 to 3) and groups 1 and 2 hold
    // no records.
    EXPECT_EQ(t.Append(F, "0.9", "2024-04-04", "08:00:00", 77.5, 3), 3);
    EXPECT_EQ(t.Append(F, "0.9", "2024-04-04", "08:00:01", 78.0, 3), 4);

    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_EQ(t.GroupCount(), 4);
    EXPECT_EQ(t.CurrentRow(), 3); // the newest record is current
    const TMeasureRecord r = t.Record(2);
    // TMeasureRecord lists RecNo, MeaValue, Unit, Ems, Time, Date and the group in that order,
    // while Append takes the date before the time.
    EXPECT_EQ(r, (TMeasureRecord{3, 77.5, F, "0.9", "08:00:00", "2024-04-04", 3}));

    // Rows 0 and 1 are in group 0, rows 2 and 3 in group 3, and the groups in between are empty.
    const int groupRows[] = {2, 0, 0, 2};
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(t.GroupRecordCount(g), groupRows[g]) << g;
        std::vector<int> rows;
        t.ForEachRowOfGroup(g, [&](int row) { rows.push_back(row); });
        EXPECT_EQ(int(rows.size()), groupRows[g]);
        for (int row : rows)
            EXPECT_EQ(t.DataGroupIndex(row), g);
    }

    // A group index lower than the last one is still found (rows are then scanned).
    t.Append(C, "", "", "", 1.0, 0);
    std::vector<int> rows0;
    t.ForEachRowOfGroup(0, [&](int row) { rows0.push_back(row); });
    // Row 4 joins group 0 after rows of group 3, so group 0 is no longer one run of rows, and all
    // three rows must come back in row order.
    EXPECT_EQ(rows0, (std::vector<int>{0, 1, 4}));
}

TEST(MeasureTable, CursorFilterAndLocate)
{
    TMeasureTable t;
    // Values 0 to 5 alternate between groups by i % 2, so record numbers 2, 4 and 6 land in group
    // 1.
    for (int i = 0; i < 6; ++i)
        t.Append(C, "", "", "", i, i % 2); // groups 0,1,0,1,0,1
    // Locate takes a record number from 1 and makes its row current, so number 4 is row 3; numbers
    // outside 1 to 6, such as 0 and 7, fail.
    EXPECT_TRUE(t.Locate(4));
    EXPECT_EQ(t.CurrentRow(), 3);
    EXPECT_FALSE(t.Locate(7));
    EXPECT_FALSE(t.Locate(0));

    // With filter 1 only rows 1, 3 and 5 are visible; First, Next, Eof, Last and Prior walk just
    // those, and Locate fails for a number in another group.
    t.SetGroupFilter(1);
    EXPECT_EQ(t.VisibleCount(), 3);
    std::vector<int> seen;
    for (t.First(); !t.Eof(); t.Next())
        seen.push_back(t.Current().RecNo);
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 6}));
    EXPECT_FALSE(t.Locate(3)); // filtered out
    // Last lands on record 6, and Prior steps back over the hidden record 5 to record 4.
    t.Last();
    t.Prior();
    EXPECT_EQ(t.Current().RecNo, 4);

    // Filter -1 shows every group again; a group with no rows leaves the cursor at Eof right after
    // First.
    t.SetGroupFilter(-1);
    EXPECT_EQ(t.VisibleCount(), 6);
    t.SetGroupFilter(5);
    t.First();
    EXPECT_TRUE(t.Eof());
}

// A set of readings with the figures the table should report for it; an empty set reports 0 for
// every figure.
struct TStatsCase
{
    std::vector<double> values;
    double min, max, total, avg;
};

TEST(MeasureTable, StatisticsAndHalfToEvenAverage)
{
    const TStatsCase cases[] = {
        {{}, 0, 0, 0, 0},
        {{20.1, 20.4}, 20.1, 20.4, 40.5, 20.2}, // 20.25 -> 20.2
        {{20.3, 20.4}, 20.3, 20.4, 40.7, 20.4}, // 20.35 -> 20.4
        {{-20.1, -20.4}, -20.4, -20.1, -40.5, -20.2},
        {{5, 1, 9}, 1, 9, 15, 5},
        {{0.05, 0.1}, 0.05, 0.1, 0.15, 0.1}, // 0.075 -> 0.1
    };
    for (const TStatsCase& c : cases) {
        TMeasureTable t;
        for (double v : c.values)
            t.AppendReading(C, "", "", "", v, 0, TMeasureTable::Celsius);
        EXPECT_DOUBLE_EQ(t.Min(), c.min);
        EXPECT_DOUBLE_EQ(t.Max(), c.max);
        // Total is a floating-point sum, so it is compared within 1e-9, while the average, rounded
        // to one decimal, must match to the last bit.
        EXPECT_NEAR(t.Total(), c.total, 1e-9);
        EXPECT_DOUBLE_EQ(t.Avg(), c.avg) << c.values.size();
    }
}

// After Clear, numbering restarts at 1 and the statistics hold only the new reading: Min, Max,
// Total and Avg are all 20, with nothing left of 10 or 30.
TEST(MeasureTable, ClearRestartsNumbersGroupsAndStatistics)
{
    TMeasureTable t;
    t.AppendReading(C, "", "", "", 10, 0, TMeasureTable::Celsius);
    t.AppendReading(C, "", "", "", 30, 1, TMeasureTable::Celsius);
    t.Clear();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.GroupCount(), 0);
    EXPECT_EQ(t.CurrentRow(), -1);
    EXPECT_DOUBLE_EQ(t.Avg(), 0.0);
    EXPECT_EQ(t.AppendReading(C, "", "", "", 20, 0, TMeasureTable::Celsius), 1);
    EXPECT_DOUBLE_EQ(t.Min(), 20);
    EXPECT_DOUBLE_EQ(t.Max(), 20);
    EXPECT_DOUBLE_EQ(t.Total(), 20);
    EXPECT_DOUBLE_EQ(t.Avg(), 20);
}

TEST(MeasureTable, AppendReadingFoldsTheDisplayValue)
{
    // A unit other than exactly "℃" is Fahrenheit.
    struct
    {
        QString unit;
        double value;
        TTempUnit tempUnit;
        double shown;
    } cases[] = {
        {C, 25.0, TMeasureTable::Celsius, 25.0},  {C, 25.0, TMeasureTable::Fahrenheit, 77.0},
        {F, 77.5, TMeasureTable::Celsius, 25.3},  {"F", 77.5, TMeasureTable::Celsius, 25.3},
        {"", 98.6, TMeasureTable::Celsius, 37.0},
    };
    // For example, 77.5 ℉ shown in Celsius is (77.5 - 32) × 5 / 9 = 25.28, kept to one decimal as
    // 25.3; 98.6 with an empty unit is taken as ℉ and gives 37.0.
    for (const auto& c : cases) {
        TMeasureTable t;
        double shown = -1;
        // The last argument receives the display value; it is seeded with -1 so that a value left
        // untouched would show up.
        t.AppendReading(c.unit, "", "", "", c.value, 0, c.tempUnit, &shown);
        EXPECT_DOUBLE_EQ(shown, c.shown) << c.unit.toStdString();
        // Min of a one-record table equals the folded figure, not the stored one, so the
        // statistics follow the display unit.
        EXPECT_DOUBLE_EQ(t.Min(), c.shown);
        EXPECT_DOUBLE_EQ(t.MeaValue(0), c.value); // stored as given
    }
}

// The widths are in bytes of the legacy code page, not in characters: 2 for Unit, 4 for Ems, 8 for
// Time and 10 for Date, and a two-byte character is kept only whole, so 发射率 keeps 发射 and 时间12:00
// keeps 时间12:0.
TEST(MeasureTable, TextFieldsAreCutToTheirLegacyByteWidths)
{
    const QString lone(QChar(0xD800)); // half a surrogate pair: one "?" byte, and no harm to later texts
    struct
    {
        QString unit, ems, time, date;
        TMeasureRecord want;
    } cases[] = {
        {C, lone + "123", "", lone, {1, 0, C, lone + "123", "", lone, 0}},
        {C, "0.955", "14:05:33", "2024-04-03", {1, 0, C, "0.95", "14:05:33", "2024-04-03", 0}},
        {"℃℉", "1", "14:05:33:99", "2024-04-03Z", {1, 0, C, "1", "14:05:33", "2024-04-03", 0}},
        {"FFF", "", "", "", {1, 0, "FF", "", "", "", 0}},
        // Chinese characters take two bytes each; a character the code page lacks becomes
        // one "?" byte and is kept as it is.
        {"K", "发射率", "时间12:00", "二〇二四年四月", {1, 0, "K", "发射", "时间12:0", "二〇二四年", 0}},
        {"😀x", "a😀bc", "", "", {1, 0, "😀x", "a😀bc", "", "", 0}},
    };
    for (const auto& c : cases) {
        TMeasureTable t;
        t.Append(c.unit, c.ems, c.date, c.time, 0, 0);
        // On failure the message shows the Ems given and the Ems kept, the field most of these
        // cases trim.
        EXPECT_EQ(t.Record(0), c.want) << c.ems.toStdString() << " " << t.Record(0).Ems.toStdString();
    }
}

// ConvertAll takes the source unit from the current record, converts every value and unit, and
// returns false when there is nothing to do: an empty table, or a current record already in the
// target unit.
TEST(MeasureTable, ConvertAllFollowsTheCurrentRecord)
{
    TMeasureTable t;
    EXPECT_FALSE(t.ConvertAll(TMeasureTable::Fahrenheit)); // empty

    t.AppendReading(C, "0.95", "", "", 25.0, 0, TMeasureTable::Celsius);
    t.AppendReading(C, "0.95", "", "", 20.1, 0, TMeasureTable::Celsius);
    t.AppendReading(C, "0.95", "", "", 30.3, 0, TMeasureTable::Celsius);
    // Record 2 (row 1) becomes current, and it is still the current row after the conversion.
    t.Locate(2);
    ASSERT_TRUE(t.ConvertAll(TMeasureTable::Fahrenheit));
    EXPECT_EQ(t.CurrentRow(), 1);
    // 25 × 9 / 5 + 32 = 77; 20.1 gives 68.18, kept as 68.2; 30.3 gives 86.54, kept as 86.5. So the
    // converted values are rounded to one decimal.
    const double want[] = {77.0, 68.2, 86.5};
    for (int row = 0; row < 3; ++row) {
        EXPECT_DOUBLE_EQ(t.MeaValue(row), want[row]);
        EXPECT_EQ(t.Unit(row), F);
    }
    // The statistics are rebuilt from the converted values: 68.2 + 77 + 86.5 = 231.7.
    EXPECT_DOUBLE_EQ(t.Min(), 68.2);
    EXPECT_DOUBLE_EQ(t.Max(), 86.5);
    EXPECT_NEAR(t.Total(), 231.7, 1e-9);
    EXPECT_DOUBLE_EQ(t.Avg(), 77.2); // 77.2333

    // Already in the target unit: nothing changes.
    EXPECT_FALSE(t.ConvertAll(TMeasureTable::Fahrenheit));
    EXPECT_DOUBLE_EQ(t.MeaValue(0), 77.0);

    // Only the current record decides; every record is converted whatever its own unit.
    TMeasureTable mixed;
    mixed.Append(F, "", "", "", 50.0, 0);
    mixed.Append(C, "", "", "", 10.0, 0);
    // The current record is the last one, in ℃, so both records are treated as ℃: 50 becomes 122
    // although it was marked ℉, and 10 becomes 50.
    EXPECT_TRUE(mixed.ConvertAll(TMeasureTable::Fahrenheit));
    EXPECT_DOUBLE_EQ(mixed.MeaValue(0), 122.0);
    EXPECT_DOUBLE_EQ(mixed.MeaValue(1), 50.0);
}

TEST(MeasureTable, ConversionsAndNumberTextAgreeWithTheSharedHelpers)
{
    // The table converts and writes a million readings in bulk with its own fast routines;
    // they must give the very results of the program-wide helpers.
    std::vector<double> values;
    // Every tenth from -500.0 to 3000.0, then random values with two decimals between -1000 and
    // 3000, then hand-picked ties and extremes.
    for (int tenths = -5000; tenths <= 30000; ++tenths)
        values.push_back(tenths / 10.0);
    QRandomGenerator rng(42);
    for (int i = 0; i < 20000; ++i)
        values.push_back(std::round((rng.generateDouble() * 4000 - 1000) * 100) / 100);
    values.insert(values.end(), {0.25, -0.25, 36.5, 98.65, 1e-7, 123456.789, -0.04, 32.0});
    // ASSERT stops at the first mismatch, so one wrong rule shows as a single failure among tens
    // of thousands of values.
    for (double v : values) {
        ASSERT_EQ(TMeasureTable::ConvertTempC2F(v), Temperature::C2F(v)) << v;
        ASSERT_EQ(TMeasureTable::ConvertTempF2C(v), Temperature::F2C(v)) << v;
        QByteArray text;
        // AppendStandard writes bytes into an array and FormatStandard returns a QString; read as
        // Latin-1, both must give the same text.
        TMeasureTable::AppendStandard(v, text);
        ASSERT_EQ(QString::fromLatin1(text), TMeasureTable::FormatStandard(v)) << v;
    }
    // 0.1 + 0.2 gives 0.3, so the text is cut to fewer digits than the exact double needs; -0.0
    // loses its sign and 1e20 takes exponent form.
    const struct
    {
        double v;
        const char* text;
    } texts[] = {{25.3, "25.3"},
                 {77, "77"},
                 {-0.0, "0"},
                 {-3.5, "-3.5"},
                 {0.1 + 0.2, "0.3"},
                 {1e20, "1e+20"},
                 {123456789012.5, "123456789012.5"}};
    for (const auto& c : texts)
        EXPECT_EQ(TMeasureTable::FormatStandard(c.v), QLatin1String(c.text)) << c.v;
}

// Each path the test touches (Append, SetMeaValue, AppendReading, ConvertAll, DisplayValue and
// SetStatistics) clamps values to ±ValueLimit and turns NaN into 0.
TEST(MeasureTable, ValuesStayFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double limit = TMeasureTable::ValueLimit;
    const struct
    {
        double given, kept;
    } cases[] = {
        {25.3, 25.3}, {-limit, -limit}, {1e308, limit}, {-inf, -limit}, {inf, limit}, {nan, 0.0},
    };
    TMeasureTable t;
    // Append and then SetMeaValue on the same row must both keep the same clamped value.
    for (const auto& c : cases) {
        t.Append(C, "", "", "", c.given, 0);
        EXPECT_EQ(t.MeaValue(t.RecordCount() - 1), c.kept) << c.given;
        t.SetMeaValue(t.RecordCount() - 1, c.given);
        EXPECT_EQ(t.MeaValue(t.RecordCount() - 1), c.kept) << c.given;
    }

    // 1e308 ℃ is more than a double holds in ℉.
    TMeasureTable readings;
    double shown = 0;
    // 1e308 ℃ would overflow to infinity in ℉; the figure shown is cut to the limit instead.
    readings.AppendReading(C, "", "", "", 1e308, 0, TMeasureTable::Fahrenheit, &shown);
    EXPECT_EQ(shown, limit);
    readings.AppendReading(C, "", "", "", 1e308, 0, TMeasureTable::Fahrenheit);
    EXPECT_EQ(readings.Max(), limit);
    // Total stays finite although it adds two readings that both fold to the limit.
    EXPECT_TRUE(std::isfinite(readings.Total()));
    EXPECT_EQ(readings.Avg(), limit);
    // The stored values are still 1e308 in ℃; the current record is in ℃, so the conversion runs
    // and each value becomes the limit.
    EXPECT_TRUE(readings.ConvertAll(TMeasureTable::Fahrenheit));
    for (int row = 0; row < readings.RecordCount(); ++row)
        EXPECT_EQ(readings.MeaValue(row), limit);
    EXPECT_EQ(readings.Min(), limit);
    EXPECT_TRUE(std::isfinite(readings.Total()));
    EXPECT_TRUE(std::isfinite(TMeasureTable::DisplayValue(C, -1e308, TMeasureTable::Fahrenheit)));
    // Going by what is read back, the arguments are min, max and total, and they are clamped the
    // same way, with NaN becoming 0.
    readings.SetStatistics(nan, inf, -inf);
    EXPECT_EQ(readings.Min(), 0.0);
    EXPECT_EQ(readings.Max(), limit);
    EXPECT_EQ(readings.Total(), -limit);
}

TEST(MeasureTable, TextsBeyondWhatTheTableKeepsAreRefused)
{
    // Each text that is not plain ASCII is kept once; past the limit an append or edit that
    // needs another one fails and changes nothing, and no record shows another's text.
    TMeasureTable t;
    // With a cap of two, the third distinct non-ASCII text is the first one refused.
    t.SetMaxPooledTexts(2);
    EXPECT_EQ(t.Append(C, "0.95", "一", "14:05:33", 1, 0), 1);
    EXPECT_EQ(t.Append(C, "0.95", "二", "14:05:33", 2, 0), 2);
    EXPECT_EQ(t.Append(C, "0.95", "一", "14:05:33", 3, 0), 3); // kept already
    // 三 would need a third entry, so Append returns 0 and the table keeps its three records.
    EXPECT_EQ(t.Append(C, "0.95", "三", "14:05:33", 4, 0), 0);
    // AppendReading is refused the same way: its time 时间 needs an entry, while the ASCII date 2024
    // needs none.
    EXPECT_EQ(t.AppendReading(C, "0.95", "2024", "时间", 4, 0, TMeasureTable::Celsius), 0);
    EXPECT_EQ(t.RecordCount(), 3);
    // A refused append leaves the current row on the last accepted record, row 2.
    EXPECT_EQ(t.CurrentRow(), 2);
    EXPECT_EQ(t.PooledTexts(), 2);
    TMeasureRecord edit = t.Record(0);
    edit.Date = "三";
    edit.MeaValue = 9;
    // The edit changes both Date and MeaValue; after the refusal neither has changed, as the
    // record read back shows.
    EXPECT_FALSE(t.SetRecord(0, edit));
    EXPECT_EQ(t.Record(0), (TMeasureRecord{1, 1, C, "0.95", "14:05:33", "一", 0}));
    edit.Date = "二";
    EXPECT_TRUE(t.SetRecord(0, edit));
    EXPECT_EQ(t.Record(0), (TMeasureRecord{1, 9, C, "0.95", "14:05:33", "二", 0}));
    // Row 0 now shares 二 with row 1 and took no new entry, while row 2 still shows 一, so no record
    // picks up another's text.
    const char* dates[] = {"二", "二", "一"};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(t.Date(row), QString::fromUtf8(dates[row])) << row;

    // Unit texts other than the two symbols are kept too.
    EXPECT_TRUE(t.SetUnit(0, "K"));
    EXPECT_TRUE(t.SetUnit(1, "°"));
    // After K and °, a third unit text, R, is refused and row 2 keeps ℃; K, already kept, can then
    // be set on row 2.
    EXPECT_FALSE(t.SetUnit(2, "R"));
    EXPECT_EQ(t.Unit(2), C);
    EXPECT_TRUE(t.SetUnit(2, "K"));
    EXPECT_EQ(t.Unit(2), "K");
    // A newly made table starts with the default cap.
    EXPECT_EQ(TMeasureTable().MaxPooledTexts(), TMeasureTable::DefaultMaxPooledTexts);
}

TEST(MeasureTable, CellsMadeOnceGiveTheRecordsAppendGives)
{
    // The bulk path of file readers: each distinct cell made once, appended many times.
    TMeasureTable bulk;
    TMeasureTable plain;
    // A date cell made once from the full text; read back it gives the cut text, the same as
    // Append would keep.
    TMeasureTable::TDateCell date;
    ASSERT_TRUE(bulk.MakeCell(QStringLiteral("二〇二四年四月"), date));
    // AsciiCell is given the bytes and their count, 11, and cuts them to TimeWidth; it uses no
    // pool, so its PoolIndex is -1.
    const auto time = TMeasureTable::AsciiCell<TMeasureTable::TimeWidth>("14:05:33:99", 11);
    TMeasureTable::TEmsCell ems;
    ASSERT_TRUE(bulk.MakeCell(QStringLiteral("0.955"), ems));
    for (int i = 0; i < 3; ++i) {
        // AppendCells takes the value, group, unit and then the cells; i / 2 puts rows 0 and 1 in
        // group 0 and row 2 in group 1, as Append does for the plain table.
        EXPECT_EQ(
            bulk.AppendCells(i, i / 2, i == 1 ? TMeasureTable::Fahrenheit : TMeasureTable::Celsius, ems, time, date),
            i + 1);
        plain.Append(i == 1 ? F : C, "0.955", "二〇二四年四月", "14:05:33:99", i, i / 2);
    }
    // For 1e300 the bulk path must store the same record as Append.
    EXPECT_EQ(bulk.AppendCells(1e300, 1, TMeasureTable::Celsius, ems, time, date), 4);
    plain.Append(C, "0.955", "二〇二四年四月", "14:05:33:99", 1e300, 1);
    ASSERT_EQ(bulk.RecordCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(bulk.Record(row), plain.Record(row)) << row;
    EXPECT_EQ(bulk.GroupCount(), 2);
    EXPECT_EQ(bulk.GroupRecordCount(1), 2);
    EXPECT_EQ(bulk.CurrentRow(), 3);
    // The date text shared by all four rows is one pool entry; the Ems cell, cut to 0.95, is ASCII
    // and takes none.
    EXPECT_EQ(bulk.PooledTexts(), 1);
    // PoolIndex gives the pool entry a cell refers to, or -1 for a cell holding its bytes itself.
    EXPECT_EQ(TMeasureTable::PoolIndex(bulk.DateCell(0)), 0);
    EXPECT_EQ(TMeasureTable::PoolIndex(bulk.TimeCell(0)), -1);
    EXPECT_EQ(bulk.CellText(bulk.DateCell(2)), "二〇二四年");
}

TEST(MeasureTable, StaysCompactAtManyReadings)
{
    TMeasureTable t;
    const int n = 100000;
    t.Reserve(n);
    for (int i = 0; i < n; ++i)
        t.Append(C, "0.95", "2024-04-03", "14:05:33", i / 10.0, 0);
    // With every text repeated, MemoryUsage divided by the record count must stay under 40 bytes,
    // and the last record must still read back its time.
    EXPECT_LT(t.MemoryUsage() / n, 40);
    EXPECT_EQ(t.Record(n - 1).Time, "14:05:33");
}

} // namespace
