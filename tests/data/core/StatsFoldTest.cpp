#include "data/core/StatsFold.h"

#include "data/core/MeasureTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

void ExpectSameBits(const TStatsFold& a, const TStatsFold& b)
{
    EXPECT_EQ(a.Records, b.Records);
    EXPECT_EQ(a.Min, b.Min);
    EXPECT_EQ(a.Max, b.Max);
    EXPECT_EQ(std::signbit(a.Min), std::signbit(b.Min));
    EXPECT_EQ(std::signbit(a.Max), std::signbit(b.Max));
    EXPECT_EQ(a.Total, b.Total); // the same sum in the same order, to the last bit
}

TEST(StatsFold, TheFirstValueStartsTheFiguresAndEqualValuesKeepTheFirst)
{
    TStatsFold f;
    EXPECT_EQ(f.Avg(), 0.0);
    f.Add(-0.0);
    f.Add(0.0);
    f.Add(2.5);
    EXPECT_EQ(f.Records, 3);
    EXPECT_TRUE(std::signbit(f.Min)); // -0.0 came first
    EXPECT_EQ(f.Max, 2.5);
    EXPECT_EQ(f.Total, 2.5);
    EXPECT_EQ(f.Avg(), 0.8); // 0.8333... rounded to one decimal
}

// A run folded at once gives the bits of its values added one by one, whether it starts the
// figures or follows others.
TEST(StatsFold, ARunFoldsAsItsValuesOneByOne)
{
    const std::vector<double> before = {0.1, 1e17, -3.3};
    const std::vector<double> run = {0.2, -0.0, 0.0, 1e-3, 7.7, 1e17, -1e17, 0.3, 0.2};
    for (const bool empty : {true, false}) {
        TStatsFold one;
        TStatsFold all;
        if (!empty) {
            for (const double v : before) {
                one.Add(v);
                all.Add(v);
            }
        }
        double min = run[0];
        double max = run[0];
        for (const double v : run) {
            one.Add(v);
            min = v < min ? v : min;
            max = v > max ? v : max;
        }
        size_t i = 0;
        all.AddRun(qint64(run.size()), min, max, [&] { return run[i++]; });
        EXPECT_EQ(i, run.size());
        ExpectSameBits(all, one);
        all.AddRun(0, -1e300, 1e300, [] { return 1e300; }); // an empty run changes nothing
        ExpectSameBits(all, one);
    }
}

// The table folds its values with the same fold: the first record restarts it; figures set
// from outside are folded on from, not replaced.
TEST(StatsFold, TheTableFoldsItsRecordsAlike)
{
    const QString c = QStringLiteral("℃");
    TMeasureTable t;
    TStatsFold f;
    for (const double v : {25.3, 26.0, -3.5, 1e300}) {
        t.AppendReading(c, "0.95", "2024-04-03", "14:05:33", v, 0, TMeasureTable::Celsius);
        f.Add(TMeasureTable::KeepValue(v));
    }
    EXPECT_EQ(t.Min(), f.Min);
    EXPECT_EQ(t.Max(), f.Max);
    EXPECT_EQ(t.Total(), f.Total);
    EXPECT_EQ(t.Avg(), f.Avg());

    t.SetStatistics(-10.0, 10.0, 100.0);
    t.AppendReading(c, "0.95", "2024-04-03", "14:05:34", 11.0, 0, TMeasureTable::Celsius);
    EXPECT_EQ(t.Min(), -10.0);
    EXPECT_EQ(t.Max(), 11.0);
    EXPECT_EQ(t.Total(), 111.0);

    t.Clear();
    t.AppendReading(c, "0.95", "2024-04-03", "14:05:35", 5.0, 0, TMeasureTable::Celsius);
    EXPECT_EQ(t.Min(), 5.0);
    EXPECT_EQ(t.Max(), 5.0);
    EXPECT_EQ(t.Total(), 5.0);
}

} // namespace
