/*
 * Keeps two dashed horizontal lines and two text labels on a QCustomPlot in step with the alarm
 * limits and the left axis' range. The constructor makes the four items hidden and connects the
 * axis' rangeChanged to Place, so every zoom or rescale moves them again. Set and SetOnDark also
 * end in Place. Place lays out each limit with PlaceOne; when both limits lie beyond the same
 * edge, it then stacks one label against the other so that they do not overlap.
 */
#include "data/ui/ChartLimitLines.h"

#include "localization/ui/PublicHelper.h"
#include "qcustomplot.h"

#include <algorithm>
#include <cmath>

TChartLimitLines::TChartLimitLines(QCustomPlot* plot) : FPlot(plot), FAxis(plot->yAxis)
{
    auto makeLine = [this] {
        auto* line = new QCPItemStraightLine(FPlot);
        // The x of both points is a fraction of the axis rect, so 0 and 1 span the plot's width
        // whatever the key range is; the y stays a value coordinate.
        line->point1->setTypeX(QCPItemPosition::ptAxisRectRatio);
        line->point2->setTypeX(QCPItemPosition::ptAxisRectRatio);
        line->setVisible(false);
        // Crisp: one row of pixels in the limit's colour, wherever the value falls.
        line->setAntialiased(false);
        return line;
    };
    auto makeLabel = [this] {
        auto* label = new QCPItemText(FPlot);
        label->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        label->setPadding(QMargins(3, 1, 3, 1));
        label->setVisible(false);
        return label;
    };
    FLow = makeLine();
    FHigh = makeLine();
    FLowLabel = makeLabel();
    FHighLabel = makeLabel();
    // Zooms, scrolls and new readings move the value range: the lines follow it.
    QObject::connect(FAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), FPlot, [this] { Place(); });
}

void TChartLimitLines::Set(const TLimits& limits)
{
    FLimits = limits;
    Place();
}

void TChartLimitLines::SetOnDark(bool on)
{
    // An unchanged setting skips the relayout.
    if (FOnDark == on)
        return;
    FOnDark = on;
    Place();
}

QString TChartLimitLines::LabelText(bool high) const
{
    const double value = high ? FLimits.High : FLimits.Low;
    // One decimal: 1799.96 is shown as 1800.0 before the local number form is applied.
    const QString number = TPublicHelper::ConvertNumberLocal(QString::number(value, 'f', 1));
    return (high ? FLimits.HighCaption : FLimits.LowCaption) + u' ' + number + u' ' + Temperature::Symbol(FLimits.Unit);
}

bool TChartLimitLines::LineVisible(bool high) const
{
    // Reads the item's visibility as the last Place left it, so it reflects the value range of
    // that moment.
    return (high ? FHigh : FLow)->visible();
}

void TChartLimitLines::Place()
{
    PlaceOne(FLow, FLowLabel, FLimits.Low, FLimits.LowColor, LabelText(false));
    PlaceOne(FHigh, FHighLabel, FLimits.High, FLimits.HighColor, LabelText(true));
    // Both out of view on one side: the labels one under the other, the farther one at the edge.
    const QCPRange range = FAxis->range();
    // Example: a range of 0..100 with Low 150 and High 200 is bothAbove and highFirst is true, so
    // the High label keeps the top edge and the Low label hangs from its bottom-right corner. With
    // Low -50 and High -20, both are below, so the Low label keeps the bottom edge and the High
    // label sits on its top-right corner.
    const bool bothAbove = FLimits.Low > range.upper && FLimits.High > range.upper;
    const bool bothBelow = FLimits.Low < range.lower && FLimits.High < range.lower;
    if (FLimits.Shown && (bothAbove || bothBelow)) {
        const bool highFirst = bothAbove == (FLimits.High >= FLimits.Low);
        QCPItemText* edge = highFirst ? FHighLabel : FLowLabel;
        QCPItemText* next = highFirst ? FLowLabel : FHighLabel;
        next->position->setParentAnchor(bothAbove ? edge->bottomRight : edge->topRight);
        // Absolute (0, 0) puts the label exactly on the anchor. On the next Place, PlaceOne clears
        // this anchor before it positions the label on its own.
        next->position->setType(QCPItemPosition::ptAbsolute);
        next->position->setCoords(0, 0);
    }
}

void TChartLimitLines::PlaceOne(QCPItemStraightLine* line, QCPItemText* label, double value, const QColor& given,
                                const QString& text)
{
    // Example: on a dark background, an alarm colour with lightness 60 is drawn at lighter(170); a
    // colour with lightness 110 or more is kept as given.
    const QColor color = FOnDark && given.lightness() < 110 ? given.lighter(170) : given;
    const QCPRange range = FAxis->range();
    // A non-finite limit hides both its line and its label; a finite limit outside the range keeps
    // only the label.
    const bool shown = FLimits.Shown && std::isfinite(value);
    const bool inside = shown && range.contains(value);
    line->setVisible(inside);
    label->setVisible(shown);
    if (!shown)
        return;
    line->setPen(QPen(color, 1, Qt::DashLine));
    label->position->setParentAnchor(nullptr);
    label->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    line->point1->setCoords(0, value);
    line->point2->setCoords(1, value);
    label->setColor(color);
    label->setFont(FPlot->font());
    if (inside) {
        // Above the line, unless that would leave the plot; then below it.
        const double room = FAxis->coordToPixel(value) - FPlot->axisRect()->top();
        const bool below = room < QFontMetrics(label->font()).height() + 4;
        label->position->setTypeY(QCPItemPosition::ptPlotCoords);
        label->position->setCoords(0.995, value);
        label->setPositionAlignment(Qt::AlignRight | (below ? Qt::AlignTop : Qt::AlignBottom));
        label->setText(text);
        return;
    }
    // Out of view: the label alone at the edge the limit lies beyond.
    const bool above = value > range.upper;
    label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    label->position->setCoords(0.995, above ? 0.0 : 1.0);
    label->setPositionAlignment(Qt::AlignRight | (above ? Qt::AlignTop : Qt::AlignBottom));
    label->setText(QString(QChar(above ? 0x2191 : 0x2193)) + u' ' + text);
}
