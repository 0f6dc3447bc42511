#pragma once

#include "data/core/ChartRange.h"

// Mouse and keyboard zoom of the data view's chart, on top of the button zoom: every gesture
// first saves the axes the way the first button zoom does, so "Reset Zoom" (and a double
// click) undoes gestures and button zooms alike.
//
// Positions are given as fractions of the plot area: fx from the left edge (0) to the right
// edge (1), fy from the bottom edge (0) to the top edge (1). The bottom and top axes follow fx,
// the left and right axes fy.
namespace ChartGestures {

// One notch of the wheel (120 units) shows this share of the span.
constexpr double WheelZoomFactor = 0.8;
// No gesture narrows an axis below this share of its value's magnitude (or below this much
// for values near zero): the curve stays drawable and the range readable.
constexpr double MinRelativeSpan = 1e-9;

// Saves the axes when no zoom is saved yet (as the first button zoom does) and leaves every
// axis explicit.
void Begin(TChartRange& zoom, TChartRange::TAxes& axes);

// The span factor of a wheel turn: below 1 (zoom in) for a turn away from the user.
double WheelFactor(int angleDelta);

// Scales the spans by factorX (bottom, top) and factorY (left, right) around the point at
// (fx, fy), which stays where it is. A factor of 1 leaves those axes alone.
void ZoomAt(TChartRange& zoom, TChartRange::TAxes& axes, double fx, double fy, double factorX, double factorY);
// Moves the view by dfx and dfy of the spans: a drag to the right (dfx > 0) brings what lay
// to the left into view, so the ranges move down.
void Pan(TChartRange& zoom, TChartRange::TAxes& axes, double dfx, double dfy);
// Shows the rectangle between the two corners (in any order). A rectangle without width or
// height changes nothing and returns false.
bool ZoomToRect(TChartRange& zoom, TChartRange::TAxes& axes, double fx0, double fy0, double fx1, double fy1);

} // namespace ChartGestures
