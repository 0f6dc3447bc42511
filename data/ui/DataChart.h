#pragma once

#include "data/core/ChartRange.h"
#include "data/core/ReadingIndex.h"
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
    // Refits the automatic axes (bottom and top) to the points; without points they show 0 to 1.
    void FitAutomaticAxes();
    // The axes as a new chart shows them, the left one at [leftMin, leftMax].
    void ResetAxes(double leftMin, double leftMax);

    TChartRange::TAxes Axes() const;
    void SetAxes(const TChartRange::TAxes& axes);

    void SetTitleText(const QString& text);
    QString TitleText() const;
    void SetFootText(const QString& text);
    QString FootText() const;
    void SetLeftAxisTitle(const QString& text);
    void SetTitleFont(const QFont& font);

    // Coalesces replots: at most one per event loop pass, or when the scheduler set says.
    void RequestReplot();
    // Who decides when the replots RequestReplot asks for happen (the data view draws them with
    // its other redraws); without one, the next event loop pass replots.
    void SetReplotScheduler(std::function<void()> schedule) { FReplotScheduler = std::move(schedule); }

    // --- where the readings sit -----------------------------------------------------------
    // Every row the series show, with its position in its group and its date and time.
    const TReadingIndex& Index() const { return FIndex; }
    // True while the readings sit at their date and time (seconds, see TReadingIndex) instead
    // of their index within their group.
    bool TimeAxis() const { return FTimeAxis; }
    // Switches the time axis on or off and places every point anew; the bottom and top axes
    // are fitted to the points again. Returns whether the time axis is in force: switching it
    // on fails while a reading's date or time cannot be read.
    bool SetTimeAxis(bool on, const TDataSet& data);
    // The x of a row in the current placement (NaN for a row not shown).
    double RowKey(int row) const;
    // The date and time shown for x seconds on the time axis.
    static QString TimeText(double seconds);

    // --- legend, tracer, marker and notice -------------------------------------------------
    void SetLegendShown(bool on);
    bool LegendShown() const;
    void SetSeriesName(int index, const QString& name);
    // The tracer on the point (key, value) with a hint text beside it.
    void ShowTracer(double key, double value, const QColor& color, const QString& text);
    void HideTracer();
    bool TracerShown() const;
    QString TracerText() const;
    QPointF TracerCoords() const;
    // The mark on a reading chosen in the grid.
    void ShowMark(double key, double value);
    void HideMark();
    bool MarkShown() const;
    QPointF MarkCoords() const;
    // A line of text in the top left corner of the plot; empty hides it.
    void SetNotice(const QString& text);
    QString Notice() const;

signals:
    // A reading whose date or time cannot be read arrived while the time axis was on: the
    // chart went back to index placement.
    void timeAxisDropped();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The axes, the hint, the notice and the legend in the chart's own font.
    void ApplyFont();
    QCPAxis* AxisOf(TChartAxis axis) const;
    void ApplyRange(QCPAxis* axis, double min, double max);

    QCPTextElement* FTitle = nullptr;
    QCPTextElement* FFoot = nullptr;
    std::array<bool, 4> FAutomatic{false, false, true, true};

    std::function<void()> FReplotScheduler;
    TReadingIndex FIndex;
    bool FTimeAxis = false;
    QSharedPointer<QCPAxisTicker> FIndexTicker;
    QSharedPointer<QCPAxisTicker> FTimeTicker;
    QCPItemTracer* FTracer = nullptr;
    QCPItemText* FHint = nullptr;
    QCPItemTracer* FMark = nullptr;
    QCPItemText* FNotice = nullptr;
};
