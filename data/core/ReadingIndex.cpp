/*
 * Parses the date and time texts of records into seconds, and lazily keeps the per-group positions
 * and times that chart look-ups need. The parsing helpers split a text into up to three digit
 * runs, take the four-digit run as the year, and check the result with QDate. Sync only records
 * the table and its row count. Ranged, ListRows and ReadTimes catch the mutable lists up with
 * FRows when a const look-up needs them, so each look-up sees every synced row. NearestByTime
 * binary-searches either the group's points directly or a sorted permutation, which is rebuilt
 * after new rows arrive.
 */
#include "data/core/ReadingIndex.h"

#include "data/core/MeasureTable.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// NaN marks "no time", so results must be tested with isnan, never with ==.
constexpr double NoTime = std::numeric_limits<double>::quiet_NaN();
// This is the Julian day number of 1970-01-01; subtracting it makes the days count from the Unix
// epoch.
constexpr qint64 UnixEpochJulianDay = 2440588;

// Up to three runs of digits separated by single non-digit characters; false when the text
// holds anything else. digits[i] receives the length of each run.
template <class C>
bool SplitFields(const C* text, int length, int fields[3], int digits[3], int& count)
{
    count = 0;
    int i = 0;
    // Spaces around the text are allowed.
    while (length > 0 && text[length - 1] == C(' '))
        --length;
    while (i < length && text[i] == C(' '))
        ++i;
    // A text that is empty after trimming leaves count at 0 and returns true, so callers must
    // check the field count.
    while (i < length) {
        if (count == 3)
            return false;
        int value = 0;
        int n = 0;
        while (i < length && text[i] >= C('0') && text[i] <= C('9')) {
            // Only the first nine digits go into value, so the int cannot overflow. n still counts
            // every digit, which lets callers reject runs that are too long.
            if (n < 9)
                value = value * 10 + int(text[i] - C('0'));
            ++n;
            ++i;
        }
        // A text that begins with a separator, or holds two separators in a row, gives an empty
        // run and fails.
        if (n == 0)
            return false;
        fields[count] = value;
        digits[count] = n;
        ++count;
        if (i < length) {
            ++i; // the separator
            // A separator at the very end, as in "08:05:", fails. Trailing spaces were already
            // trimmed, so "08:05: " fails too.
            if (i == length)
                return false;
        }
    }
    return true;
}

// The lowest qint64 serves as the marker because no real day count can reach it.
constexpr qint64 NoDay = std::numeric_limits<qint64>::min();

// Days since 1970-01-01 of a date; NoDay when it is none.
template <class C>
qint64 DayOf(const C* date, int length)
{
    int d[3] = {};
    int dd[3] = {};
    int dn = 0;
    if (!SplitFields(date, length, d, dd, dn) || dn != 3)
        return NoDay;
    int year;
    int month = d[1];
    int day;
    // The four-digit run is the year: year-month-day when it comes first, day-month-year when it
    // comes last. The month is always the middle field, and when neither end has four digits the
    // date is rejected.
    if (dd[0] == 4) {
        year = d[0];
        day = d[2];
    } else if (dd[2] == 4) {
        year = d[2];
        day = d[0];
    } else {
        return NoDay;
    }
    // Month and day may have one or two digits. The index picks whichever end field holds the day.
    // QDate then rejects impossible dates, such as a 31st in a 30-day month.
    if (dd[1] > 2 || dd[dd[0] == 4 ? 2 : 0] > 2 || !QDate::isValid(year, month, day))
        return NoDay;
    return QDate(year, month, day).toJulianDay() - UnixEpochJulianDay;
}

// Seconds since midnight of a time; -1 when it is none.
template <class C>
int SecondsOf(const C* time, int length)
{
    int t[3] = {};
    int td[3] = {};
    int tn = 0;
    // Hours and minutes are required. When seconds are missing, t[2] stays 0 because the array
    // starts zeroed.
    if (!SplitFields(time, length, t, td, tn) || tn < 2)
        return -1;
    for (int i = 0; i < tn; ++i)
        if (td[i] > 2)
            return -1;
    // The latest accepted time is 23:59:59, that is 86399 seconds.
    if (t[0] > 23 || t[1] > 59 || t[2] > 59)
        return -1;
    return t[0] * 3600 + t[1] * 60 + t[2];
}

template <class C>
double DateTimeOf(const C* date, int dateLength, const C* time, int timeLength)
{
    const qint64 days = DayOf(date, dateLength);
    const int secs = SecondsOf(time, timeLength);
    if (days == NoDay || secs < 0)
        return NoTime;
    return double(days * 86400 + secs);
}

} // namespace

double TReadingIndex::ParseDateTime(const char16_t* date, int dateLength, const char16_t* time, int timeLength)
{
    return DateTimeOf(date, dateLength, time, timeLength);
}

double TReadingIndex::ParseDateTime(const char* date, int dateLength, const char* time, int timeLength)
{
    return DateTimeOf(date, dateLength, time, timeLength);
}

double TReadingIndex::ParseDateTime(const QString& date, const QString& time)
{
    // The QString's UTF-16 code units go to the char16_t overload.
    return ParseDateTime(reinterpret_cast<const char16_t*>(date.utf16()), int(date.size()),
                         reinterpret_cast<const char16_t*>(time.utf16()), int(time.size()));
}

namespace {

// The length of a plain ASCII cell's text (its bytes up to the first 0).
template <int W>
int CellLength(const TMeasureTable::TCell<W>& cell)
{
    int n = 0;
    // The count stops at W when a full cell holds no terminating 0.
    while (n < W && cell.b[n] != 0)
        ++n;
    return n;
}

} // namespace

void TReadingIndex::Sync(const TMeasureTable& table)
{
    const int rows = table.RecordCount();
    // A different table, or fewer rows than before, means the indexed rows may no longer match, so
    // everything is dropped. More rows keep what was built, and the look-ups extend it.
    if (&table != FTable || rows < FRows)
        Clear();
    FTable = &table;
    FRows = rows;
}

void TReadingIndex::Clear()
{
    FTable = nullptr;
    FRows = 0;
    // Resetting FListing lets the next look-up try the table's group ranges again.
    FListing = false;
    FListed = 0;
    FPointOfRow.clear();
    FGroups.clear();
    FTimed = 0;
    FSeconds.clear();
    FTimes.clear();
    FUnparsable = 0;
}

int TReadingIndex::Capacity() const
{
    // Both lists stay empty until a look-up builds them, so this is 0 before then.
    return int(std::max(FSeconds.capacity(), FPointOfRow.capacity()));
}

bool TReadingIndex::Ranged() const
{
    if (!FListing) {
        int first = 0;
        int count = 0;
        // Only group 0's range is asked about. When the table reports it, the table is treated as
        // ranged for every group; no table at all also counts as ranged.
        if (!FTable || FTable->GroupRange(0, first, count))
            return true;
        FListing = true; // from now on, for good: groups out of order stay so
    }
    // Once in listing mode, each call catches the lists up with the rows synced since the last
    // one.
    ListRows();
    return false;
}

void TReadingIndex::ListRows() const
{
    if (FListed >= FRows)
        return;
    // Room for a whole file at once; single readings grow the lists geometrically.
    if (size_t(FRows) > FPointOfRow.capacity())
        FPointOfRow.reserve(std::max(size_t(FRows), FPointOfRow.capacity() * 2));
    for (int row = FListed; row < FRows; ++row) {
        // Negative group indexes are filed under group 0.
        const int g = std::max(FTable->DataGroupIndex(row), 0);
        if (g >= int(FGroups.size()))
            FGroups.resize(size_t(g) + 1);
        std::vector<int>& rows = FGroups[size_t(g)].Rows;
        // A row's point is the number of its group's rows before it. For example, rows of groups
        // 0, 1, 0 get points 0, 0, 1.
        FPointOfRow.push_back(int(rows.size()));
        rows.push_back(row);
    }
    FListed = FRows;
}

void TReadingIndex::ReadTimes() const
{
    if (FTimed >= FRows)
        return;
    if (size_t(FRows) > FSeconds.capacity())
        FSeconds.reserve(std::max(size_t(FRows), FSeconds.capacity() * 2));
    const TMeasureTable& table = *FTable;
    // The date changes once a day: its day number is kept while the cells repeat it.
    TMeasureTable::TDateCell lastDate{};
    qint64 lastDay = NoDay;
    bool haveLast = false;
    char16_t date[32];
    char16_t time[32];
    for (int row = FTimed; row < FRows; ++row) {
        const TMeasureTable::TDateCell& dateCell = table.DateCell(row);
        const TMeasureTable::TTimeCell& timeCell = table.TimeCell(row);
        double s = NoTime;
        // When both cells hold their text inline (no pool index), the bytes are parsed straight
        // from the cells. Otherwise the pooled texts go through ParseDateTime.
        if (TMeasureTable::PoolIndex(dateCell) < 0 && TMeasureTable::PoolIndex(timeCell) < 0) {
            // The whole cell array is compared, including the bytes after the terminating 0.
            if (!haveLast || std::memcmp(dateCell.b, lastDate.b, sizeof lastDate.b) != 0) {
                lastDate = dateCell;
                lastDay = DayOf(dateCell.b, CellLength(dateCell));
                haveLast = true;
            }
            const int secs = SecondsOf(timeCell.b, CellLength(timeCell));
            if (lastDay != NoDay && secs >= 0)
                s = double(lastDay * 86400 + secs);
        } else {
            // A text the table keeps apart: read as the characters it has.
            auto chars = [&](const QString& text, char16_t(&out)[32]) {
                // At most 32 characters are taken, so a longer text is read by its first 32.
                const int n = int(std::min<qsizetype>(text.size(), 32));
                for (int i = 0; i < n; ++i)
                    out[i] = text[i].unicode();
                return n;
            };
            const int dn = chars(table.CellText(dateCell), date);
            const int tn = chars(table.CellText(timeCell), time);
            s = ParseDateTime(date, dn, time, tn);
        }
        const int g = std::max(table.DataGroupIndex(row), 0);
        if (g >= int(FTimes.size()))
            FTimes.resize(size_t(g) + 1);
        TGroupTimes& group = FTimes[size_t(g)];
        // An unreadable time is counted and leaves Ordered as it is. Because Last then becomes
        // NaN, the next readable time is compared with nothing.
        if (std::isnan(s)) {
            ++group.Unparsable;
            ++FUnparsable;
        } else if (group.Any && !std::isnan(group.Last) && s < group.Last) {
            group.Ordered = false;
        }
        group.Any = true;
        group.Last = s;
        // Every new row of the group makes the sorted order stale.
        group.ByTimeValid = false;
        FSeconds.push_back(s);
    }
    FTimed = FRows;
}

int TReadingIndex::GroupCount() const
{
    // In ranged mode the count comes from the group of the last synced row. For example, a last
    // row in group 2 gives 3 groups.
    if (Ranged())
        return FRows > 0 ? std::max(FTable->DataGroupIndex(FRows - 1), 0) + 1 : 0;
    return int(FGroups.size());
}

int TReadingIndex::PointCount(int g) const
{
    if (g < 0)
        return 0;
    if (Ranged()) {
        int first = 0;
        int count = 0;
        // A group whose range starts beyond the synced rows has no points yet. A group that is
        // partly synced counts only its synced rows; for example, first 8 and count 5 with FRows
        // 10 gives 2.
        if (!FTable || !FTable->GroupRange(g, first, count) || count == 0 || first >= FRows)
            return 0;
        return std::min(count, FRows - first);
    }
    return g < int(FGroups.size()) ? int(FGroups[size_t(g)].Rows.size()) : 0;
}

int TReadingIndex::Row(int g, int point) const
{
    // PointCount checks g and point, so the unchecked range or list access below stays in bounds.
    if (point < 0 || point >= PointCount(g))
        return -1;
    if (Ranged()) {
        int first = 0;
        int count = 0;
        FTable->GroupRange(g, first, count);
        return first + point;
    }
    return FGroups[size_t(g)].Rows[size_t(point)];
}

int TReadingIndex::PointOfRow(int row) const
{
    if (row < 0 || row >= FRows)
        return -1;
    if (Ranged()) {
        int first = 0;
        int count = 0;
        // The row's offset from the start of its group's range is its point.
        FTable->GroupRange(FTable->DataGroupIndex(row), first, count);
        return row - first;
    }
    return FPointOfRow[size_t(row)];
}

double TReadingIndex::Seconds(int row) const
{
    if (row < 0 || row >= FRows)
        return NoTime;
    // The times are parsed here on first need.
    ReadTimes();
    return FSeconds[size_t(row)];
}

int TReadingIndex::UnparsableCount() const
{
    ReadTimes();
    return FUnparsable;
}

int TReadingIndex::NearestByIndex(int g, double x) const
{
    const int n = PointCount(g);
    if (n == 0 || std::isnan(x))
        return -1;
    // Positions beyond either end clamp to the first or last point.
    if (x <= 0)
        return 0;
    if (x >= n - 1)
        return n - 1;
    // The position is rounded to the nearest point, with halves going up: 2.5 gives 3.
    return int(std::floor(x + 0.5));
}

int TReadingIndex::NearestByTime(int g, double seconds) const
{
    const int n = PointCount(g);
    if (n == 0 || std::isnan(seconds))
        return -1;
    ReadTimes();
    TGroupTimes& group = FTimes[size_t(g)];
    // Any unreadable time in the group gives -1, because such a point has no place in time order.
    if (group.Unparsable > 0)
        return -1;
    const bool ranged = Ranged();
    int first = 0;
    int count = 0;
    if (ranged)
        FTable->GroupRange(g, first, count);
    const std::vector<int>* rows = ranged ? nullptr : &FGroups[size_t(g)].Rows;
    // A point maps to its row through the group's range when ranged, or through its list
    // otherwise.
    auto timeOf = [&](int point) { return FSeconds[size_t(rows ? (*rows)[size_t(point)] : first + point)]; };

    // Points in time order: the points themselves, or a sorted list made once after appends.
    const std::vector<int>* order = nullptr;
    if (!group.Ordered) {
        if (!group.ByTimeValid) {
            group.ByTime.resize(size_t(n));
            for (int i = 0; i < n; ++i)
                group.ByTime[size_t(i)] = i;
            // stable_sort keeps points with equal times in point order.
            std::stable_sort(group.ByTime.begin(), group.ByTime.end(),
                             [&](int a, int b) { return timeOf(a) < timeOf(b); });
            group.ByTimeValid = true;
        }
        order = &group.ByTime;
    }
    auto pointAt = [&](int k) { return order ? (*order)[size_t(k)] : k; };

    // First position whose time is not before seconds.
    int lo = 0;
    int hi = n;
    // This is a lower-bound search on the times in sorted order.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (timeOf(pointAt(mid)) < seconds)
            lo = mid + 1;
        else
            hi = mid;
    }
    // A time after all points gives the last point, and one before all points gives the first.
    if (lo == n)
        return pointAt(n - 1);
    if (lo == 0)
        return pointAt(0);
    const int before = pointAt(lo - 1);
    const int after = pointAt(lo);
    // A tie goes to the earlier point. For example, with times 10 and 20 and seconds 15, 5 <= 5
    // picks the point at 10.
    return seconds - timeOf(before) <= timeOf(after) - seconds ? before : after;
}
