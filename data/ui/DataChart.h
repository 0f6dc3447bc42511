#pragma once

#include "common/Temperature.h"
#include "data/core/ChartEnvelope.h"
#include "data/core/ChartRange.h"
#include "data/core/ReadingIndex.h"
#include "data/ui/ChartFollow.h"
#include "data/ui/ChartLimitLines.h"
#include "data/ui/ChartLook.h"
#include "qcustomplot.h"

#include <QColor>
#include <QPointer>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class TChartSeries;
class TDataSet;

// The data view's line chart: one line graph per data group on the bottom and left
// axes, a blue title above and a blue, left-aligned foot text below. The left and right
// axes have explicit ranges; the bottom and top axes are fitted to the points until a
// zoom or scroll gives them an explicit range.
//
// A series of up to twice EnvelopeThreshold() readings keeps a copy of its points, as every
// series used to. A larger one keeps none: each drawing reads the readings of the x range shown
// from the data set, every one of them while at most EnvelopeThreshold() lie in the range,
// otherwise the first, lowest, highest and last of each pixel column (see ChartEnvelope.h), so
// the line covers the same pixels at a fraction of the cost. So it is when the chart is printed
// or rendered at another size: the columns are those of the device drawn on.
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
    // The readings series `index` shows (held as points or read from the data set).
    int PointCount(int index) const;

    // --- large series ------------------------------------------------------------------------
    static constexpr int DefaultEnvelopeThreshold = 100000;
    int EnvelopeThreshold() const { return FEnvelopeThreshold; }
    // Sets the count of readings in range above which a series draws the columns' extremes
    // (DefaultEnvelopeThreshold unless set); series above twice the count keep no copy. The
    // series take the new form at once.
    void SetEnvelopeThreshold(int count);
    // Whether series `index` reads its readings from the data set instead of keeping a copy.
    bool ReadsFromData(int index) const;
    // Whether series `index` holds the columns' extremes (as last drawn) rather than every point.
    bool Enveloped(int index) const;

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
    // The paint buffers the chart draws into (as of the last replot): one while neither tracer
    // nor mark shows, more while they do (their layer is redrawn on its own then).
    int PaintBufferCount() const;
    // A line of text in the top left corner of the plot; empty hides it.
    void SetNotice(const QString& text);
    QString Notice() const;

    // --- alarm limits, context menu and look ---------------------------------------------------
    // The limit lines (ChartLimitLines.h); they leave the axes' ranges as they are.
    void SetLimits(const TChartLimitLines::TLimits& limits);
    const TChartLimitLines& LimitLines() const { return *FLimitLines; }
    // The commands the context menu begins with, in order; a null entry is a separator.
    void SetContextActions(const QList<QAction*>& actions) { FContextActions = actions; }
    // The context menu of a click at pixel: the commands, then what the handlers of
    // contextMenuFilling add. The caller owns it.
    QMenu* NewContextMenu(const QPointF& pixel);
    // Opens that menu at globalPos and runs the command chosen.
    void ShowContextMenu(const QPointF& pixel, const QPoint& globalPos);
    // The colours on screen, made from the chart's palette (ChartLook.h). Prints and pictures
    // are always drawn in TChartLook::Paper(), as on paper.
    const TChartLook& Look() const { return FLook; }
    // --- following a live chart (ChartFollow.h) -------------------------------------------
    // On: the x axes keep the last `minutes` of the readings in view and slide with new ones
    // (following again if paused). Off: they show every reading, as without following.
    void SetFollow(bool on, int minutes);
    const TChartFollow& Follow() const { return FFollow; }
    // Freezes the x axes where they are while readings keep coming in, or (false) follows again
    // from the newest reading. A zoom or scroll while following pauses it too, with a notice.
    void PauseFollow(bool paused);

    // --- honest time (ChartGaps.h) --------------------------------------------------------
    // Group g holds readings from the thermometer's memory: on the time axis it is shown by
    // reading number. Groups whose readings all share one date and time are shown so as well.
    void SetUntimedGroup(int g);
    // Whether series g sits by reading number (on the top axis) while the time axis is on.
    bool ShownByNumber(int g) const;
    // The breaks (points without value, drawing only) in series g's points.
    int BreakCount(int g) const;

    // The words of the notices and of the reading-number axis, in the view's language.
    struct TPartTexts
    {
        QString FollowPaused = QStringLiteral("Paused: new readings are kept but not shown");
        QString FollowGesture = QStringLiteral("Following paused by a zoom or scroll: release Pause to follow again");
        QString ByNumber = QStringLiteral("Readings from the thermometer's memory carry no measuring time:\n"
                                          "shown by reading number (top axis)");
        QString ReadingNumber = QStringLiteral("Reading number");
    };
    void SetPartTexts(const TPartTexts& texts);

signals:
    // Following was switched, paused or resumed (also by a zoom or scroll).
    void followChanged();
    // A reading whose date or time cannot be read arrived while the time axis was on: the
    // chart went back to index placement.
    void timeAxisDropped();
    // The context menu is about to open for a click at plot coordinates coords (key, value):
    // add actions to menu.
    void contextMenuFilling(QMenu* menu, QPointF coords);

protected:
    void changeEvent(QEvent* event) override;
    // Draws off the screen (prints, pictures) in the paper look.
    void draw(QCPPainter* painter) override;

private:
    // Buffers the hover layer while the tracer or the mark shows (see the constructor).
    void UpdateHoverBuffer();
    // The axes, the hint, the notice and the legend in the chart's own font.
    void ApplyFont();
    // Gives the axes, grid, texts and panels the colours of look.
    void ApplyLook(const TChartLook& look);
    QCPAxis* AxisOf(TChartAxis axis) const;
    void ApplyRange(QCPAxis* axis, double min, double max);
    TChartSeries* SeriesAt(int index) const;
    // Copies the points of group `group` into its series.
    void LoadPoints(const TDataSet& data, int group);
    // Whether the times of group g never decrease (checked on from where it was last left).
    bool TimesOrdered(int g);
    // Gives series g the form its size asks for (see the class comment); returns whether its
    // form changed, in which case its points are complete already.
    bool SyncForm(int g, const TDataSet& data);
    // What series g draws of keys lower..upper over `columns` pixel columns (its source).
    bool ReadPoints(int g, double lower, double upper, int columns, QVector<QCPGraphData>& points);
    // Makes the block extremes of series g anew when it reads from the data set.
    void MakeExtremes(int g);
    struct TGroupState;
    TGroupState& StateOf(int g);
    // Following, breaks and numbered groups (DataChartTime.cpp).
    // Whether group g is to sit by reading number on the time axis.
    bool WantsNumber(int g) const;
    // Places group g by reading number or by time, as the time axis and WantsNumber say.
    void PlaceByNumber(int g);
    // The x range following shows now; false while not following or without readings.
    bool FollowWindow(double& lower, double& upper) const;
    // Freezes the x axes of `axes` at their ranges and notes the pause.
    void FreezeFollow(TChartFollow::TPause why, TChartRange::TAxes& axes);
    // The top axis as reading numbers (shown) or as the frame's edge.
    void ShowNumberAxis(bool on);
    // Appends points of group g (time axis, copies) with breaks before those after a gap.
    void AddTimedPoints(int g, QVector<QCPGraphData>& run);
    void UpdateNotice();

    QCPTextElement* FTitle = nullptr;
    QCPTextElement* FFoot = nullptr;
    std::array<bool, 4> FAutomatic{false, false, true, true};

    std::function<void()> FReplotScheduler;
    TReadingIndex FIndex;
    bool FTimeAxis = false;
    // The data set the series follow (the one last given), read by the series without a copy.
    QPointer<const TDataSet> FData;
    int FEnvelopeThreshold = DefaultEnvelopeThreshold;
    // What the chart knows of a group beyond its index: how far its times were found in
    // order, and the extremes of its blocks of points (in the unit they were read in).
    struct TGroupState
    {
        int TimesChecked = 0;
        bool TimesOrdered = true;
        ChartEnvelope::TBlockExtremes Extremes;
        TTempUnit ExtremesUnit = TTempUnit::Celsius;
        int Breaks = 0;        // points without value put into the series' copy
        bool Untimed = false;  // readings from the thermometer's memory (said so)
        bool ByNumber = false; // placed by reading number on the time axis
    };
    std::vector<TGroupState> FGroupState; // by group
    QSharedPointer<QCPAxisTicker> FIndexTicker;
    QSharedPointer<QCPAxisTicker> FTimeTicker;
    QCPItemTracer* FTracer = nullptr;
    QCPItemText* FHint = nullptr;
    QCPItemTracer* FMark = nullptr;
    QCPItemText* FNotice = nullptr;

    std::unique_ptr<TChartLimitLines> FLimitLines;
    QList<QAction*> FContextActions;
    TChartLook FLook = TChartLook::Paper();
    QString FNoticeText; // the notice set from outside; the parts add their own lines
    TChartFollow FFollow;
    TPartTexts FTexts;
    bool FNumberAxis = false;
};
