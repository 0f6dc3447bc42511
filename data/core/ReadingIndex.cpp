#include "data/core/ReadingIndex.h"

#include "data/core/MeasureTable.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double NoTime = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 UnixEpochJulianDay = 2440588;

// Up to three runs of digits separated by single non-digit characters; false when the text
// holds anything else. digits[i] receives the length of each run.
bool SplitFields(const char16_t* text, int length, int fields[3], int digits[3], int& count)
{
    count = 0;
    int i = 0;
    // Spaces around the text are allowed.
    while (length > 0 && text[length - 1] == u' ')
        --length;
    while (i < length && text[i] == u' ')
        ++i;
    while (i < length) {
        if (count == 3)
            return false;
        int value = 0;
        int n = 0;
        while (i < length && text[i] >= u'0' && text[i] <= u'9') {
            if (n < 9)
                value = value * 10 + (text[i] - u'0');
            ++n;
            ++i;
        }
        if (n == 0)
            return false;
        fields[count] = value;
        digits[count] = n;
        ++count;
        if (i < length) {
            ++i; // the separator
            if (i == length)
                return false;
        }
    }
    return true;
}

} // namespace

double TReadingIndex::ParseDateTime(const char16_t* date, int dateLength, const char16_t* time, int timeLength)
{
    int d[3] = {};
    int dd[3] = {};
    int dn = 0;
    if (!SplitFields(date, dateLength, d, dd, dn) || dn != 3)
        return NoTime;
    int year;
    int month = d[1];
    int day;
    if (dd[0] == 4) {
        year = d[0];
        day = d[2];
    } else if (dd[2] == 4) {
        year = d[2];
        day = d[0];
    } else {
        return NoTime;
    }
    if (dd[1] > 2 || dd[dd[0] == 4 ? 2 : 0] > 2 || !QDate::isValid(year, month, day))
        return NoTime;

    int t[3] = {};
    int td[3] = {};
    int tn = 0;
    if (!SplitFields(time, timeLength, t, td, tn) || tn < 2)
        return NoTime;
    for (int i = 0; i < tn; ++i)
        if (td[i] > 2)
            return NoTime;
    if (t[0] > 23 || t[1] > 59 || t[2] > 59)
        return NoTime;

    const qint64 days = QDate(year, month, day).toJulianDay() - UnixEpochJulianDay;
    return double(days * 86400 + t[0] * 3600 + t[1] * 60 + t[2]);
}

double TReadingIndex::ParseDateTime(const QString& date, const QString& time)
{
    return ParseDateTime(reinterpret_cast<const char16_t*>(date.utf16()), int(date.size()),
                         reinterpret_cast<const char16_t*>(time.utf16()), int(time.size()));
}

namespace {

// The text of a stored cell as UTF-16, without building a QString for plain ASCII cells.
template <int W>
int CellChars(const TMeasureTable& table, const TMeasureTable::TCell<W>& cell, char16_t (&out)[32])
{
    if (TMeasureTable::PoolIndex(cell) < 0) {
        int n = 0;
        while (n < W && cell.b[n] != 0) {
            out[n] = char16_t(static_cast<unsigned char>(cell.b[n]));
            ++n;
        }
        return n;
    }
    const QString text = table.CellText(cell);
    const int n = int(std::min<qsizetype>(text.size(), 32));
    for (int i = 0; i < n; ++i)
        out[i] = text[i].unicode();
    return n;
}

} // namespace

void TReadingIndex::Sync(const TMeasureTable& table)
{
    const int rows = table.RecordCount();
    if (rows < RowCount())
        Clear();
    if (rows == RowCount())
        return;
    // Room for a whole file at once; single readings grow the columns geometrically.
    if (size_t(rows) > FSeconds.capacity()) {
        const size_t room = std::max(size_t(rows), FSeconds.capacity() * 2);
        FSeconds.reserve(room);
        FPointOfRow.reserve(room);
    }
    char16_t date[32];
    char16_t time[32];
    for (int row = RowCount(); row < rows; ++row) {
        const int dn = CellChars(table, table.DateCell(row), date);
        const int tn = CellChars(table, table.TimeCell(row), time);
        const double s = ParseDateTime(date, dn, time, tn);
        const int g = std::max(table.DataGroupIndex(row), 0);
        if (g >= GroupCount())
            FGroups.resize(size_t(g) + 1);
        TGroup& group = FGroups[size_t(g)];
        if (std::isnan(s)) {
            ++group.Unparsable;
            ++FUnparsable;
        } else if (!group.Rows.empty()) {
            const double last = FSeconds[size_t(group.Rows.back())];
            if (!std::isnan(last) && s < last)
                group.Ordered = false;
        }
        group.ByTimeValid = false;
        FPointOfRow.push_back(int(group.Rows.size()));
        group.Rows.push_back(row);
        FSeconds.push_back(s);
    }
}

void TReadingIndex::Clear()
{
    FSeconds.clear();
    FPointOfRow.clear();
    FGroups.clear();
    FUnparsable = 0;
}

const TReadingIndex::TGroup* TReadingIndex::Group(int g) const
{
    return g >= 0 && g < GroupCount() ? &FGroups[size_t(g)] : nullptr;
}

int TReadingIndex::PointCount(int g) const
{
    const TGroup* group = Group(g);
    return group ? int(group->Rows.size()) : 0;
}

int TReadingIndex::Row(int g, int point) const
{
    const TGroup* group = Group(g);
    if (!group || point < 0 || point >= int(group->Rows.size()))
        return -1;
    return group->Rows[size_t(point)];
}

int TReadingIndex::PointOfRow(int row) const
{
    return row >= 0 && row < RowCount() ? FPointOfRow[size_t(row)] : -1;
}

double TReadingIndex::Seconds(int row) const
{
    return row >= 0 && row < RowCount() ? FSeconds[size_t(row)] : NoTime;
}

int TReadingIndex::NearestByIndex(int g, double x) const
{
    const int n = PointCount(g);
    if (n == 0 || std::isnan(x))
        return -1;
    if (x <= 0)
        return 0;
    if (x >= n - 1)
        return n - 1;
    return int(std::floor(x + 0.5));
}

int TReadingIndex::NearestByTime(int g, double seconds) const
{
    const TGroup* group = Group(g);
    if (!group || group->Rows.empty() || group->Unparsable > 0 || std::isnan(seconds))
        return -1;
    const int n = int(group->Rows.size());
    auto timeOf = [&](int point) { return FSeconds[size_t(group->Rows[size_t(point)])]; };

    // Points in time order: the points themselves, or a sorted list made once after appends.
    const std::vector<int>* order = nullptr;
    if (!group->Ordered) {
        if (!group->ByTimeValid) {
            group->ByTime.resize(size_t(n));
            for (int i = 0; i < n; ++i)
                group->ByTime[size_t(i)] = i;
            std::stable_sort(group->ByTime.begin(), group->ByTime.end(),
                             [&](int a, int b) { return timeOf(a) < timeOf(b); });
            group->ByTimeValid = true;
        }
        order = &group->ByTime;
    }
    auto pointAt = [&](int k) { return order ? (*order)[size_t(k)] : k; };

    // First position whose time is not before seconds.
    int lo = 0;
    int hi = n;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (timeOf(pointAt(mid)) < seconds)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == n)
        return pointAt(n - 1);
    if (lo == 0)
        return pointAt(0);
    const int before = pointAt(lo - 1);
    const int after = pointAt(lo);
    return seconds - timeOf(before) <= timeOf(after) - seconds ? before : after;
}
