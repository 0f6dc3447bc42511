#pragma once

#include "common/Temperature.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QPainter;
class TMeasureTable;

// The line chart of a table's data groups painted without widgets, onto any painter and into
// any rectangle (a page of a report, a picture of the command line): the title above, one line
// per group in the series colours, the axes with their tick labels, a legend of the groups'
// names and the low and high alarm limits as dashed lines in their colours. A reading sits at
// its position in its group, as on the window's chart. A series with more readings than the
// plot has pixel columns is drawn through each column's first, lowest, highest and last reading
// (data/core/ChartEnvelope.h): the same pixels at the cost of a few points a column.
class TChartPainter
{
public:
    struct TSeries
    {
        QString Name;
        QColor Color;
        qint64 Count = 0;
        std::function<double(qint64 i)> Value; // reading i of the series, i < Count
    };

    struct TPicture
    {
        QString Title;
        QString ValueTitle; // beside the value axis, e.g. "Temperature (℃)"
        QString KeyTitle;   // below the key axis
        QVector<TSeries> Series;
        bool LimitLines = true;
        double LowLimit = 0;
        double HighLimit = 0;
        QColor LowColor = QColor(0x00, 0x80, 0x00);
        QColor HighColor = QColor(0xFF, 0x00, 0x00);
    };

    explicit TChartPainter(TPicture picture);

    // The 12 line colours of the window's chart; series i takes entry i mod 12.
    static const QVector<QColor>& SeriesColors();
    // The groups of table in unit, named by names (by group; "Readings N" when empty or missing).
    // The picture reads the table when painted: it must outlive the painting.
    static TPicture TablePicture(const TMeasureTable& table, TTempUnit unit, const QStringList& names);

    // Paints the chart into rect. Text sizes follow FontPixels, or the rect's size when 0.
    void Paint(QPainter& painter, const QRectF& rect) const;

    // Where the plot lies in rect, and the point (key, value) in it, as Paint places them.
    QRectF PlotRect(const QRectF& rect) const;
    QPointF Map(const QRectF& rect, double key, double value) const;
    // The key and value ranges drawn.
    double KeyMin() const { return FKeyMin; }
    double KeyMax() const { return FKeyMax; }
    double ValueMin() const { return FValueMin; }
    double ValueMax() const { return FValueMax; }

    // Ticks of a range: multiples of 1, 2 or 5 times a power of ten, at most about maxTicks.
    static QVector<double> Ticks(double lower, double upper, int maxTicks);
    // A tick's label with the decimals its step needs ("0.5", "20", "1000").
    static QString TickLabel(double value, double step);

    // The font family of every text; its size is set by Paint.
    QFont Font;
    // The size of the body texts in device pixels; 0: from the rect's size.
    double FontPixels = 0;

private:
    double TextPixels(const QRectF& rect) const;
    void PaintSeries(QPainter& painter, const QRectF& plot, const TSeries& series, double width) const;

    TPicture FPicture;
    double FKeyMin = 0;
    double FKeyMax = 1;
    double FValueMin = 0;
    double FValueMax = 1;
};
