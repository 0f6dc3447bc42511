#pragma once

#include "common/Temperature.h"

#include <QColor>
#include <QString>

class QCPAxis;
class QCPItemStraightLine;
class QCPItemText;
class QCustomPlot;

// The low and high alarm limits drawn on a chart as dashed horizontal lines across the plot,
// each in its alarm colour with its label ("High 1800.0 ℃") at the right end, just above the
// line. A limit outside the value range shown draws no line; its label then sits at the top or
// bottom edge with an arrow pointing the way to it, so that the user knows it is there.
//
// The lines never change the value axis' range: it stays fitted to the readings (or where the
// user zoomed), so that a limit far from the readings never squashes the curve; the label at
// the edge tells of a limit out of view.
class TChartLimitLines
{
public:
    struct TLimits
    {
        double Low = 0;
        double High = 0;
        QColor LowColor;
        QColor HighColor;
        TTempUnit Unit = TTempUnit::Celsius;
        bool Shown = true;
        // The words before the values: "Low", "High" in the language in force.
        QString LowCaption = QStringLiteral("Low");
        QString HighCaption = QStringLiteral("High");

        bool operator==(const TLimits& other) const = default;
    };

    // Items on `plot`, against its bottom and left axes.
    explicit TChartLimitLines(QCustomPlot* plot);

    void Set(const TLimits& limits);
    // On a dark background a dark alarm colour is drawn lighter, so that it stays visible.
    void SetOnDark(bool on);
    const TLimits& Limits() const { return FLimits; }
    bool Shown() const { return FLimits.Shown; }

    // Places the lines and labels for the value range now shown; call before a replot after
    // the left axis changed.
    void Place();

    // The label text of a limit: "High 1800.0 ℃".
    QString LabelText(bool high) const;
    // Whether the line of a limit is drawn (shown and within the value range).
    bool LineVisible(bool high) const;

private:
    void PlaceOne(QCPItemStraightLine* line, QCPItemText* label, double value, const QColor& given,
                  const QString& text);

    QCustomPlot* FPlot;
    QCPAxis* FAxis;
    TLimits FLimits;
    bool FOnDark = false;
    QCPItemStraightLine* FLow = nullptr;
    QCPItemStraightLine* FHigh = nullptr;
    QCPItemText* FLowLabel = nullptr;
    QCPItemText* FHighLabel = nullptr;
};
