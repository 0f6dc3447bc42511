#pragma once

#include "qcustomplot.h"

#include <functional>

// A line graph of the chart whose points may live elsewhere. Without a source it draws the
// points it holds, as any graph. With a source it holds only what the last drawing needed:
// whenever it is drawn over another key range or width (a zoom, a scroll, a print at paper
// size) or after Invalidate(), it asks the source for the points to draw and keeps those.
class TChartSeries : public QCPGraph
{
public:
    // Puts into points, in key order, what to draw of keys lower..upper on a plot `columns`
    // pixel columns wide; returns whether they are reduced to the columns' extremes rather
    // than every point of the range.
    using TSource = std::function<bool(double lower, double upper, int columns, QVector<QCPGraphData>& points)>;

    TChartSeries(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // Gives the points to a source, or (an empty source) back to the graph: its points are
    // then empty until set.
    void SetSource(TSource source);
    bool HasSource() const { return bool(FSource); }
    // What the source gives has changed: the next drawing asks again.
    void Invalidate() { FValid = false; }
    // Asks the source for the current key range over `columns` pixel columns unless the points
    // held are for those already. Drawing does this for the device it paints on.
    void Refresh(int columns);
    // The points held are the columns' extremes of a range, not every point of it.
    bool Reduced() const { return FReduced; }

protected:
    void draw(QCPPainter* painter) override;
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;

private:
    TSource FSource;
    bool FValid = false;
    bool FReduced = false;
    double FLower = 0;
    double FUpper = 0;
    int FColumns = 0;
};
