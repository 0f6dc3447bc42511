#include "common/ReadingAlarms.h"

namespace ReadingAlarms {

TAlarms Check(double value, double high, double low)
{
    // Written as the comparisons read, so that a value that cannot be compared (NaN) raises
    // the high alarm and also fails the low test.
    TAlarms alarms;
    alarms.High = value > high || value != value || high != high;
    alarms.Low = !(value >= low);
    return alarms;
}

} // namespace ReadingAlarms
