#include "data/ui/ChartFollow.h"

#include "data/core/ReadingIndex.h"

#include <cmath>

bool TChartFollow::Window(const TReadingIndex& index, int groups, bool timeAxis, int minutes,
                          const std::function<bool(int)>& skip, double& lower, double& upper)
{
    // The newest reading: the latest last time over the groups.
    int newest = -1;
    double last = 0;
    for (int g = 0; g < groups; ++g) {
        const int n = index.PointCount(g);
        if (n == 0 || (skip && skip(g)))
            continue;
        const double t = index.PointSeconds(g, n - 1);
        if (std::isfinite(t) && (newest < 0 || t >= last)) {
            newest = g;
            last = t;
        }
    }
    if (newest < 0)
        return false;
    const double from = last - 60.0 * minutes;
    if (timeAxis) {
        lower = from;
        upper = last;
        return true;
    }
    // The first point of the newest group within the window; live readings come in time order,
    // so the points before it are older.
    const int n = index.PointCount(newest);
    int lo = 0;
    int hi = n - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const double t = index.PointSeconds(newest, mid);
        if (std::isfinite(t) && t >= from)
            hi = mid;
        else
            lo = mid + 1;
    }
    lower = lo;
    upper = n - 1;
    return true;
}
