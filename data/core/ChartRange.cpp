/*
 * Zoomed and Scrolled work on one range alone. TChartRange adds only the copy of all four axes
 * that the first Zoom records and Reset restores once.
 */
#include "data/core/ChartRange.h"

TAxisRange TChartRange::Zoomed(const TAxisRange& range, double percent)
{
    // Percent 120 on [0, 10] gives d 2 and [2, 8]; percent 80 gives d -2 and [-2, 12].
    const double d = (range.Max - range.Min) * (percent - 100) / 100;
    return {range.Min + d, range.Max - d, false};
}

TAxisRange TChartRange::Scrolled(const TAxisRange& range, double percent)
{
    const double d = (range.Max - range.Min) * percent / 100;
    return {range.Min + d, range.Max + d, false};
}

void TChartRange::Zoom(TAxes& axes, double percent)
{
    if (!FHasSaved) {
        FSaved = axes;
        FHasSaved = true;
    }
    for (TAxisRange& a : axes)
        a = Zoomed(a, percent);
}

void TChartRange::Scroll(TAxes& axes, TChartAxis axis, double percent)
{
    TAxisRange& a = Axis(axes, axis);
    a = Scrolled(a, percent);
}

bool TChartRange::Reset(TAxes& axes)
{
    if (!FHasSaved)
        return false;
    axes = FSaved;
    FHasSaved = false;
    return true;
}
