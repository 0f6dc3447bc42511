#pragma once

#include <QVector>

class QCPGraphData;
class TReadingIndex;

// Honest time on the time axis. A pause in the readings of a group (longer than a few of its
// usual steps) breaks its line instead of bridging it: a point with no value (NaN) sits in the
// middle of the gap, which the chart draws as a break. These points are drawing only: the
// statistics, the index and the series read from the data set never see them.
//
// Readings from the thermometer's memory carry no measuring time (they all get the time of the
// download): such a group is shown by reading number instead of stacking on one line.
namespace ChartGaps {

// A gap is longer than GapSteps median steps of its group and than MinGapSeconds.
constexpr double GapSteps = 5;
constexpr double MinGapSeconds = 10;

// The shortest gap drawn as a break for a group whose median step is medianStep seconds.
double Threshold(double medianStep);
// The median of the steps between consecutive keys of points[from..] (NaN values skipped,
// steps that go back left out); 0 without any step.
double MedianStep(const QVector<QCPGraphData>& points, int from = 0);
// The median step of the last `last` points of group g of index (0 without a step).
double MedianStep(const TReadingIndex& index, int g, int last);
// Puts a break between consecutive points (in key order) more than threshold apart, starting
// after point `from`; returns the number of breaks put in.
int InsertBreaks(QVector<QCPGraphData>& points, double threshold, int from = 0);
// The break to put before a point at key when the point before it sits at previous; false when
// no gap lies between them.
bool BreakBetween(double previous, double key, double threshold, double& at);
// Whether the readings of group g all share one date and time (two or more readings): the
// time of a download rather than of a measurement.
bool SharesOneTime(const TReadingIndex& index, int g);

} // namespace ChartGaps
