#pragma once

#include "data/core/ChartRange.h"
#include "qcustomplot.h"

#include <QColor>
#include <QVector>

#include <functional>

class TDataSet;

// The data view's line chart: one line graph per data group on the bottom and left
// axes, a blue title above and a blue, left-aligned foot text below. The left and right
// axes have explicit ranges; the bottom and top axes are fitted to the points until a
// zoom or scroll gives them an explicit range.
class TDataChart : public QCustomPlot
{
    Q_OBJECT

public:
    explicit TDataChart(QWidget* parent = nullptr);

    // The 12 line colours; series i takes entry i mod 12.
    static const QVector<QColor>& DefaultSeriesColors();

    // Creates the graph of a new data group in the next series colour.
    QCPGraph* NewSeries();
    int SeriesCount() const { return graphCount(); }
    QCPGraph* Series(int index) const { return graph(index); }
    void ClearSeries();

    // Following a data set: series g shows data group g in the display unit.
    // Adds series until there are count.
    void EnsureSeries(int count);
    // Appends rows firstRow .. firstRow + count - 1 to the series of their groups.
    void AppendRows(const TDataSet& data, int firstRow, int count);
    // Replaces the points of series `group` by the records of that group.
    void LoadGroup(const TDataSet& data, int group);
    // Maps every point of every series through conv.
    void ConvertPoints(const std::function<double(double)>& conv);
    // Largest point count over all series.
    int MaxPointCount() const;

    // Sets the left axis to [min, max] (explicit). A range without span is widened
    // around its value so that the curve still draws.
    void SetLeftRange(double min, double max);
    // Refits the automatic axes (bottom and top) to the points.
    void FitAutomaticAxes();

    TChartRange::TAxes Axes() const;
    void SetAxes(const TChartRange::TAxes& axes);

    void SetTitleText(const QString& text);
    QString TitleText() const;
    void SetFootText(const QString& text);
    QString FootText() const;
    void SetLeftAxisTitle(const QString& text);
    void SetTitleFont(const QFont& font);

    // Coalesces replots: at most one per event loop pass.
    void RequestReplot();

private:
    QCPAxis* AxisOf(TChartAxis axis) const;
    void ApplyRange(QCPAxis* axis, double min, double max);

    QCPTextElement* FTitle = nullptr;
    QCPTextElement* FFoot = nullptr;
    std::array<bool, 4> FAutomatic{false, false, true, true};
};
