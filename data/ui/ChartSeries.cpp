#include "data/ui/ChartSeries.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <utility>

TChartSeries::TChartSeries(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

void TChartSeries::SetSource(TSource source)
{
    FSource = std::move(source);
    FValid = false;
    FReduced = false;
    // A fresh container: the old points' memory goes now, not at the next change.
    setData(QSharedPointer<QCPGraphDataContainer>::create());
    setAdaptiveSampling(true);
}

void TChartSeries::Refresh(int columns)
{
    if (!FSource || !keyAxis())
        return;
    const QCPRange range = keyAxis()->range();
    if (FValid && range.lower == FLower && range.upper == FUpper && columns == FColumns)
        return;
    QVector<QCPGraphData> points;
    FReduced = FSource(range.lower, range.upper, columns, points);
    // Shared, not copied: the container takes the vector as it is.
    data()->set(points, true);
    // Reduced points are drawn as they are; every point of a range is sampled as usual.
    setAdaptiveSampling(!FReduced);
    FLower = range.lower;
    FUpper = range.upper;
    FColumns = columns;
    FValid = true;
}

void TChartSeries::draw(QCPPainter* painter)
{
    if (FSource && keyAxis()) {
        // Columns of the device's own pixels: a high-density screen gets as many as it shows.
        const qreal ratio = painter && painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int width = keyAxis()->axisRect()->width();
        Refresh(int(std::ceil(width * std::max<qreal>(ratio, 1.0))));
    }
    QCPGraph::draw(painter);
}

void TChartSeries::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const
{
    // On a device of more pixels than points (a scaled screen, 125 % to 200 %), the line is as
    // wide in device pixels as it is in points at 100 %, and never under one device pixel.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (ratio > 1.0 && !painter->pen().isCosmetic()) {
        QPen pen = painter->pen();
        const qreal scale = ratio * std::sqrt(std::abs(painter->worldTransform().determinant()));
        pen.setWidthF(std::max<qreal>(1.0, std::max<qreal>(pen.widthF(), 1.0) * scale));
        pen.setCosmetic(true);
        painter->setPen(pen);
    }
    // Every point of a range: sampled and drawn as any graph draws. The columns' extremes: one
    // polyline, a third of the time of as many separate segments.
    if (!FReduced) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    if (painter->pen().style() == Qt::NoPen || painter->pen().color().alpha() == 0)
        return;
    applyDefaultAntialiasingHint(painter);
    painter->drawPolyline(lines.constData(), int(lines.size()));
}
