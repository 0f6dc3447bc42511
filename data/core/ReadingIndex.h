#pragma once

#include <QString>

#include <vector>

class TMeasureTable;

// Where each reading sits in its chart series, and when it was taken: the index behind the
// value under the mouse and the time axis.
//
// Sync() only notes how many rows of the table are indexed; the index is worked out on first
// need, from the table given to the last Sync() (which must outlive the look-ups until the
// next Sync() or Clear()). The position of a reading in its group comes from the table's own
// group ranges while its groups follow each other in order; rows of interleaved groups are
// listed once per group. Each reading's date and time are read once, by the first look-up
// that needs a time (Seconds, UnparsableCount, NearestByTime), as seconds since 1970-01-01
// 00:00 of the clock time written in the record (no time zone: a file written across a change
// of daylight saving time keeps its readings one second apart). Looking up the point nearest
// to an x position is then a direct index or a binary search, never a scan.
class TReadingIndex
{
public:
    // Catches up with the table: rows appended since the last call join the index. A table
    // with fewer rows than indexed (cleared, or another table) is indexed anew.
    void Sync(const TMeasureTable& table);
    void Clear();

    int RowCount() const { return FRows; }
    // Rows the index holds room for without growing (0 while nothing needed building).
    int Capacity() const;
    int GroupCount() const;
    // Readings of group g (0 for a group the index does not know).
    int PointCount(int g) const;
    // The table row of point `point` of group g; -1 when there is no such point.
    int Row(int g, int point) const;
    // The position of row within its group; -1 for a row not indexed.
    int PointOfRow(int row) const;

    // Seconds of the reading's date and time (see above); NaN when they cannot be read.
    double Seconds(int row) const;
    double PointSeconds(int g, int point) const { return Seconds(Row(g, point)); }
    // Readings whose date or time cannot be read, over all groups.
    int UnparsableCount() const;

    // The point of group g nearest to index position x (points sit at 0, 1, 2, ...); -1 when
    // the group is empty or unknown.
    int NearestByIndex(int g, double x) const;
    // The point of group g whose time is nearest to seconds (a tie goes to the earlier
    // point in time); -1 when the group is empty, unknown or holds a time that cannot be read.
    int NearestByTime(int g, double seconds) const;

    // Seconds since 1970-01-01 00:00 of a date ("2026-12-17", also "17.12.2026"; any one
    // non-digit between the fields) and a time ("08:05:09", seconds optional); NaN when either
    // is not a valid date or time.
    static double ParseDateTime(const QString& date, const QString& time);
    static double ParseDateTime(const char16_t* date, int dateLength, const char16_t* time, int timeLength);
    static double ParseDateTime(const char* date, int dateLength, const char* time, int timeLength);

private:
    // Rows of each group, listed when the table's groups do not follow each other in order.
    struct TGroupRows
    {
        std::vector<int> Rows; // table rows, in order
    };
    // The times of each group.
    struct TGroupTimes
    {
        int Unparsable = 0;      // rows whose time cannot be read
        bool Ordered = true;     // times never decrease from point to point
        bool Any = false;        // a row was read
        double Last = 0.0;       // the time of the last row read (NaN when unreadable)
        std::vector<int> ByTime; // points sorted by time (only when not Ordered)
        bool ByTimeValid = false;
    };
    // The rows of the table's groups are ranges of the table (no lists needed).
    bool Ranged() const;
    void ListRows() const;
    void ReadTimes() const;

    const TMeasureTable* FTable = nullptr;
    int FRows = 0;
    // Built on first need; caught up with FRows by the look-ups.
    mutable bool FListing = false;
    mutable int FListed = 0;
    mutable std::vector<int> FPointOfRow;
    mutable std::vector<TGroupRows> FGroups;
    mutable int FTimed = 0;
    mutable std::vector<double> FSeconds;
    mutable std::vector<TGroupTimes> FTimes;
    mutable int FUnparsable = 0;
};
