/*
 * Gestures as arithmetic on the axes array. Each one calls Begin before any range moves, so the
 * zoom object holds the axes as they were before the first gesture. Bottom and top then follow fx,
 * left and right follow fy. An axis whose new range would be too narrow or not finite keeps its
 * old range.
 */
#include "data/core/ChartGestures.h"

#include <algorithm>
#include <cmath>

namespace ChartGestures {

namespace {

constexpr TChartAxis Horizontal[] = {TChartAxis::Bottom, TChartAxis::Top};
constexpr TChartAxis Vertical[] = {TChartAxis::Left, TChartAxis::Right};

bool Usable(double v)
{
    return std::isfinite(v);
}

// At least MinRelativeSpan, and more as the larger bound grows: a range near 1e6 stays at least
// 1e-3 wide.
double MinSpan(const TAxisRange& r)
{
    return std::max(MinRelativeSpan, MinRelativeSpan * std::max(std::fabs(r.Min), std::fabs(r.Max)));
}

// The range scaled by factor around the value at fraction f; unchanged when the result would
// be too narrow or not finite.
TAxisRange ScaledAt(const TAxisRange& r, double f, double factor)
{
    const double span = r.Max - r.Min;
    // The value at fraction f stays at fraction f: Min 0, Max 10, f 0.2 and factor 0.5 keep the
    // value 2 and give [1, 6].
    const double at = r.Min + f * span;
    TAxisRange out = r;
    out.Min = at - f * span * factor;
    out.Max = out.Min + span * factor;
    // Spans above 1e250 are refused too, which stops repeated zooming out well before the doubles
    // overflow.
    if (!Usable(out.Min) || !Usable(out.Max) || out.Max - out.Min < MinSpan(out)
        || std::fabs(out.Max - out.Min) > 1e250)
        return r;
    return out;
}

} // namespace

void Begin(TChartRange& zoom, TChartRange::TAxes& axes)
{
    // A zoom by 100 % changes no range: it only saves the axes the first time and makes them
    // explicit, exactly as a button zoom would.
    zoom.Zoom(axes, 100);
}

double WheelFactor(int angleDelta)
{
    // One notch is 120 units: 120 gives 0.8, -120 gives 1.25 and 240 gives 0.64.
    return std::pow(WheelZoomFactor, angleDelta / 120.0);
}

void ZoomAt(TChartRange& zoom, TChartRange::TAxes& axes, double fx, double fy, double factorX, double factorY)
{
    Begin(zoom, axes);
    if (factorX != 1 && factorX > 0)
        for (TChartAxis a : Horizontal)
            TChartRange::Axis(axes, a) = ScaledAt(TChartRange::Axis(axes, a), fx, factorX);
    if (factorY != 1 && factorY > 0)
        for (TChartAxis a : Vertical)
            TChartRange::Axis(axes, a) = ScaledAt(TChartRange::Axis(axes, a), fy, factorY);
}

void Pan(TChartRange& zoom, TChartRange::TAxes& axes, double dfx, double dfy)
{
    Begin(zoom, axes);
    // Scrolled takes percent of the span, so the fraction is scaled by 100 and negated: dfx 0.1
    // moves [0, 10] to [-1, 9].
    for (TChartAxis a : Horizontal)
        TChartRange::Axis(axes, a) = TChartRange::Scrolled(TChartRange::Axis(axes, a), -dfx * 100);
    for (TChartAxis a : Vertical)
        TChartRange::Axis(axes, a) = TChartRange::Scrolled(TChartRange::Axis(axes, a), -dfy * 100);
}

bool ZoomToRect(TChartRange& zoom, TChartRange::TAxes& axes, double fx0, double fy0, double fx1, double fy1)
{
    if (fx0 > fx1)
        std::swap(fx0, fx1);
    if (fy0 > fy1)
        std::swap(fy0, fy1);
    if (!(fx1 > fx0) || !(fy1 > fy0))
        return false;
    Begin(zoom, axes);
    auto cut = [](TAxisRange& r, double f0, double f1) {
        const double span = r.Max - r.Min;
        TAxisRange out = r;
        out.Min = r.Min + f0 * span;
        out.Max = r.Min + f1 * span;
        // An axis too narrow for the cut keeps its range while the other axes are still cut, and
        // the call still returns true.
        if (out.Max - out.Min >= MinSpan(out))
            r = out;
    };
    for (TChartAxis a : Horizontal)
        cut(TChartRange::Axis(axes, a), fx0, fx1);
    for (TChartAxis a : Vertical)
        cut(TChartRange::Axis(axes, a), fy0, fy1);
    return true;
}

} // namespace ChartGestures
