/*
 * Finds pauses in the readings of a group and marks them for drawing. MedianStep gives the usual
 * spacing of a group, either from chart points or from the reading index. Threshold turns that
 * spacing into the shortest gap worth a break. InsertBreaks asks BreakBetween about each pair of
 * neighbours and puts a NaN point midway through every longer gap. SharesOneTime picks out groups
 * whose readings all carry the same time.
 */
#include "data/ui/ChartGaps.h"

#include "data/core/ReadingIndex.h"
#include "qcustomplot.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ChartGaps {

namespace {

// nth_element reorders the caller's vector. For an even count this takes the upper of the two
// middle steps: steps {1, 2, 3, 4} give 3.
double Median(std::vector<double>& steps)
{
    if (steps.empty())
        return 0;
    const auto mid = steps.begin() + std::ptrdiff_t(steps.size() / 2);
    std::nth_element(steps.begin(), mid, steps.end());
    return *mid;
}

} // namespace

double Threshold(double medianStep)
{
    // Example: a median of 1 s gives max(5, 10) = 10 s, and a median of 4 s gives 20 s. A zero or
    // negative median falls back to the 10 s floor.
    return std::max(GapSteps * std::max(medianStep, 0.0), MinGapSeconds);
}

double MedianStep(const QVector<QCPGraphData>& points, int from)
{
    std::vector<double> steps;
    steps.reserve(size_t(std::max<qsizetype>(0, points.size() - from)));
    double previous = std::nan("");
    // A NaN value, such as a break already put in, is skipped without moving previous, so the next
    // step spans across it.
    for (qsizetype i = std::max(from, 0); i < points.size(); ++i) {
        if (std::isnan(points[i].value))
            continue;
        const double key = points[i].key;
        if (std::isfinite(previous) && key >= previous)
            steps.push_back(key - previous);
        previous = key;
    }
    return Median(steps);
}

double MedianStep(const TReadingIndex& index, int g, int last)
{
    const int n = index.PointCount(g);
    std::vector<double> steps;
    double previous = std::nan("");
    // When last exceeds n the loop starts at 0. An unreadable time becomes previous, so the step
    // after it is dropped as well.
    for (int p = std::max(0, n - last); p < n; ++p) {
        const double t = index.PointSeconds(g, p);
        if (std::isfinite(previous) && std::isfinite(t) && t >= previous)
            steps.push_back(t - previous);
        previous = t;
    }
    return Median(steps);
}

bool BreakBetween(double previous, double key, double threshold, double& at)
{
    if (!std::isfinite(previous) || !std::isfinite(key) || key - previous <= threshold)
        return false;
    at = previous + (key - previous) / 2;
    return true;
}

int InsertBreaks(QVector<QCPGraphData>& points, double threshold, int from)
{
    from = std::max(from, 0);
    int breaks = 0;
    // This first pass only counts, so the points are rebuilt only when at least one break is
    // needed, and the new vector is sized once.
    for (qsizetype i = from + 1; i < points.size(); ++i) {
        double at = 0;
        if (BreakBetween(points[i - 1].key, points[i].key, threshold, at))
            ++breaks;
    }
    if (breaks == 0)
        return 0;
    QVector<QCPGraphData> out;
    out.reserve(points.size() + breaks);
    for (qsizetype i = 0; i < points.size(); ++i) {
        double at = 0;
        // The test i > from leaves the points up to from untouched, matching the counting pass.
        if (i > from && BreakBetween(points[i - 1].key, points[i].key, threshold, at))
            out.append(QCPGraphData(at, std::nan("")));
        out.append(points[i]);
    }
    points.swap(out);
    return breaks;
}

bool SharesOneTime(const TReadingIndex& index, int g)
{
    const int n = index.PointCount(g);
    if (n < 2)
        return false;
    const double first = index.PointSeconds(g, 0);
    if (!std::isfinite(first))
        return false;
    for (int p = 1; p < n; ++p)
        if (index.PointSeconds(g, p) != first)
            return false;
    return true;
}

} // namespace ChartGaps
