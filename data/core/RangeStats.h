#pragma once

#include "common/Temperature.h"
#include "data/core/MeasureTable.h"
#include "data/core/StatsFold.h"

#include <QString>

#include <vector>

// The figures of part of the readings of a table, per data group and for all of them
// together: count, minimum, maximum and average (the statistics fold, in the display unit),
// the date and time of the first and the last reading and the time between them (of a group:
// its first and last reading in the range; of all groups: the earliest of the groups' first
// readings and the latest of their last ones). What rows belong to the part is the caller's: the x range a chart shows, the rows
// selected in a grid, or a span of time.
//
// One pass over the rows: Add() costs one value conversion and, for the first and the last
// reading of a group, nothing more; the times are read from the texts only when asked for.
class TRangeStats
{
public:
    struct TFigures
    {
        int Group = -1; // the data group, -1 for the figures of all groups
        TStatsFold Stats;
        int FirstRow = -1; // the first and last row folded in, -1 when none
        int LastRow = -1;

        qint64 Count() const { return Stats.Records; }
        bool Empty() const { return Stats.Records == 0; }
    };

    TRangeStats(const TMeasureTable& table, TTempUnit unit);

    // Folds row in; rows come in table order.
    void Add(int row)
    {
        const double value = FTable.DisplayValue(row, FUnit);
        const int g = FTable.DataGroupIndex(row);
        if (g >= int(FGroups.size()))
            Grow(g);
        Fold(FGroups[size_t(g)], row, value);
        Fold(FAll, row, value);
    }
    // Folds in rows first..last, every one of group g, in order: Add for each without looking
    // up its group.
    void AddRun(int g, int first, int last)
    {
        if (first > last)
            return;
        if (g >= int(FGroups.size()))
            Grow(g);
        TFigures& group = FGroups[size_t(g)];
        for (int row = first; row <= last; ++row) {
            const double value = FTable.DisplayValue(row, FUnit);
            Fold(group, row, value);
            Fold(FAll, row, value);
        }
    }
    // Folds in rows first..last of any groups, in order: what Add does for each, a run per group
    // where the group's rows follow each other in the table.
    void AddRows(int first, int last);
    // Folds in every row for which accept(row) holds, in table order.
    template <class Accept>
    void AddIf(Accept&& accept)
    {
        const int n = FTable.RecordCount();
        for (int row = 0; row < n; ++row)
            if (accept(row))
                Add(row);
    }

    // The figures of each group with at least one reading in the part, in group order.
    std::vector<TFigures> Groups() const;
    // The figures of all readings in the part.
    const TFigures& All() const { return FAll; }

    // "yyyy-MM-dd HH:mm:ss" of row as written in the table (date and time texts); empty for -1.
    QString TimeText(int row) const;
    // The row of the first and of the last reading of f (see above); -1 when f is empty.
    int FirstRow(const TFigures& f) const;
    int LastRow(const TFigures& f) const;
    QString FirstText(const TFigures& f) const { return TimeText(FirstRow(f)); }
    QString LastText(const TFigures& f) const { return TimeText(LastRow(f)); }
    // Seconds from the first to the last reading of f; NaN when either time cannot be read.
    double DurationSeconds(const TFigures& f) const;
    // A duration as "h:mm:ss" ("1d 2:03:04" beyond a day, "-" before a negative one); empty for NaN.
    static QString DurationText(double seconds);

private:
    static void Fold(TFigures& f, int row, double value)
    {
        f.Stats.Add(value);
        if (f.FirstRow < 0)
            f.FirstRow = row;
        f.LastRow = row;
    }
    void Grow(int group);
    double Seconds(int row) const;
    // The row among the groups' first (last: their last) rows with the earliest (latest) time.
    int Extreme(bool last) const;

    const TMeasureTable& FTable;
    TTempUnit FUnit;
    std::vector<TFigures> FGroups;
    TFigures FAll;
};
