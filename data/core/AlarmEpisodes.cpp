/*
 * Counts an episode of a kind only when a reading turns that alarm on after a reading without it.
 */
#include "data/core/AlarmEpisodes.h"

#include "common/ReadingAlarms.h"

namespace AlarmEpisodes {

bool TCounter::Add(double value)
{
    const ReadingAlarms::TAlarms alarms = ReadingAlarms::Check(value, FHigh, FLow);
    // Decided against the previous reading's flags, before the lines below overwrite them.
    const bool begins = (alarms.High && !FInHigh) || (alarms.Low && !FInLow);
    if (alarms.High && !FInHigh)
        ++FCount.High;
    if (alarms.Low && !FInLow)
        ++FCount.Low;
    FInHigh = alarms.High;
    FInLow = alarms.Low;
    return begins;
}

} // namespace AlarmEpisodes
