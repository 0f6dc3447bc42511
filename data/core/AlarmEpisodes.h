#pragma once

#include <QtGlobal>

// Alarm episodes of readings taken in order: an episode of a kind (high or low, by
// ReadingAlarms::Check) begins with the first reading in that alarm and ends with the first
// reading after it that is not in that alarm. A reading may begin a high and a low episode at
// once (a value that cannot be compared is both).
namespace AlarmEpisodes {

struct TCount
{
    qint64 High = 0;
    qint64 Low = 0;
    qint64 Total() const { return High + Low; }
    bool operator==(const TCount&) const = default;
};

// Counts the episodes of one run of readings, reading by reading.
class TCounter
{
public:
    TCounter(double high, double low) : FHigh(high), FLow(low) {}
    // The next reading; true when it begins an episode.
    bool Add(double value);
    // Forgets the open episodes: the next reading starts afresh (a new file, a new run).
    void Break() { FInHigh = FInLow = false; }
    const TCount& Count() const { return FCount; }

private:
    double FHigh;
    double FLow;
    bool FInHigh = false;
    bool FInLow = false;
    TCount FCount;
};

// The episodes of values[0 .. n-1], value(i) giving them in order.
template <class Value>
TCount Count(qint64 n, const Value& value, double high, double low)
{
    TCounter counter(high, low);
    for (qint64 i = 0; i < n; ++i)
        counter.Add(value(i));
    return counter.Count();
}

} // namespace AlarmEpisodes
