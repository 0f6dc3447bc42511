/*
 * Folds table rows into per-group and all-groups figures, and answers the time questions about
 * them afterwards. AddRows walks its range in runs: where a row lies inside the range the table
 * reports for its group, the whole stretch goes to AddRun, and otherwise the row goes to Add on
 * its own. Times are parsed only when FirstRow, LastRow or DurationSeconds need them, through
 * TReadingIndex::ParseDateTime. For the all-groups figures, the extremes are searched across the
 * groups' own first and last rows.
 */
#include "data/core/RangeStats.h"

#include "data/core/ReadingIndex.h"

#include <algorithm>
#include <cmath>

TRangeStats::TRangeStats(const TMeasureTable& table, TTempUnit unit) : FTable(table), FUnit(unit) {}

// New slots get their own index as Group. Slots below group already hold their number and are left
// as they are.
void TRangeStats::Grow(int group)
{
    const int before = int(FGroups.size());
    FGroups.resize(size_t(group) + 1);
    for (int g = before; g <= group; ++g)
        FGroups[size_t(g)].Group = g;
}

void TRangeStats::AddRows(int first, int last)
{
    first = std::max(first, 0);
    // On an empty table last becomes -1, so the loop folds nothing.
    last = std::min(last, FTable.RecordCount() - 1);
    for (int row = first; row <= last;) {
        const int g = FTable.DataGroupIndex(row);
        int groupFirst = 0;
        int count = 0;
        // A run is taken only when the table reports a range for g that contains row. For example,
        // row 5 in a range with first 3 and count 4 (rows 3..6), with last 10, gives the run 5..6,
        // and the loop goes on at row 7.
        if (FTable.GroupRange(g, groupFirst, count) && row >= groupFirst && row < groupFirst + count) {
            const int end = std::min(last, groupFirst + count - 1);
            AddRun(g, row, end);
            row = end + 1;
        } else {
            Add(row);
            ++row;
        }
    }
}

std::vector<TRangeStats::TFigures> TRangeStats::Groups() const
{
    std::vector<TFigures> groups;
    for (const TFigures& f : FGroups)
        if (!f.Empty())
            groups.push_back(f);
    return groups;
}

QString TRangeStats::TimeText(int row) const
{
    if (row < 0 || row >= FTable.RecordCount())
        return {};
    return FTable.Date(row) + QLatin1Char(' ') + FTable.Time(row);
}

double TRangeStats::Seconds(int row) const
{
    return row < 0 ? std::nan("") : TReadingIndex::ParseDateTime(FTable.Date(row), FTable.Time(row));
}

int TRangeStats::Extreme(bool last) const
{
    int best = -1;
    // bestSeconds means nothing until the best < 0 test has taken the first non-empty group,
    // whatever its time, even NaN.
    double bestSeconds = 0;
    for (const TFigures& f : FGroups) {
        if (f.Empty())
            continue;
        const int row = last ? f.LastRow : f.FirstRow;
        const double t = Seconds(row);
        // A time that cannot be read loses against any that can; among those, table order.
        if (best < 0 || (!std::isnan(t) && (std::isnan(bestSeconds) || (last ? t > bestSeconds : t < bestSeconds)))) {
            best = row;
            bestSeconds = t;
        }
    }
    return best;
}

int TRangeStats::FirstRow(const TFigures& f) const
{
    if (f.Empty())
        return -1;
    // Group -1 marks the all-groups figures. Their own FirstRow is only the first row folded in
    // table order, so the earliest time among the groups is searched instead.
    return f.Group >= 0 ? f.FirstRow : Extreme(false);
}

int TRangeStats::LastRow(const TFigures& f) const
{
    if (f.Empty())
        return -1;
    return f.Group >= 0 ? f.LastRow : Extreme(true);
}

double TRangeStats::DurationSeconds(const TFigures& f) const
{
    if (f.Empty())
        return std::nan("");
    return Seconds(LastRow(f)) - Seconds(FirstRow(f)); // NaN when either is NaN
}

QString TRangeStats::DurationText(double seconds)
{
    if (!std::isfinite(seconds))
        return {};
    const bool negative = seconds < 0;
    // The value is rounded to whole seconds before it is split. For example, 93784.4 gives 1 day
    // and 7384 seconds, that is 2 h 3 min 4 s, so the text is "1d 2:03:04".
    qint64 s = qint64(std::llround(std::fabs(seconds)));
    const qint64 days = s / 86400;
    s %= 86400;
    QString text = QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    if (days > 0)
        text = QString::number(days) + QStringLiteral("d ") + text;
    // The sign goes before the whole text, days included, as in "-1d 2:03:04".
    return negative ? QLatin1Char('-') + text : text;
}
