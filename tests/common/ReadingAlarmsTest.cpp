// The alarm rule the live forms and the command line share, at and around the thresholds.

#include "common/ReadingAlarms.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ReadingAlarmsTest, HighAboveLowBelowAndNotComparable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double value, high, low;
        bool wantHigh, wantLow;
    } cases[] = {
        {30.0, 30.0, 20.0, false, false},
        {30.1, 30.0, 20.0, true, false},
        {20.0, 30.0, 20.0, false, false},
        {19.9, 30.0, 20.0, false, true},
        {nan, 30.0, 20.0, true, true},
        {25.0, nan, 20.0, true, false},
        {25.0, 30.0, nan, false, true},
        // Thresholds the wrong way round: a value can raise both.
        {25.0, 20.0, 30.0, true, true},
    };
    for (const auto& c : cases) {
        const ReadingAlarms::TAlarms alarms = ReadingAlarms::Check(c.value, c.high, c.low);
        EXPECT_EQ(alarms.High, c.wantHigh) << c.value << " " << c.high << " " << c.low;
        EXPECT_EQ(alarms.Low, c.wantLow) << c.value << " " << c.high << " " << c.low;
    }
}

} // namespace
