#pragma once

// Which alarms a reading raises against the alarm thresholds of the options. The live forms
// sound them, the command line writes them as lines, the report counts them.
namespace ReadingAlarms {

struct TAlarms
{
    bool High = false;
    bool Low = false;
};

// High when value > high (or the two cannot be compared); low when value >= low does not hold.
// Thresholds are in the unit of the value, as the options hold them.
TAlarms Check(double value, double high, double low);

} // namespace ReadingAlarms
