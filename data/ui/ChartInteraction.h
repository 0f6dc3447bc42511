#pragma once

#include "data/ui/ChartViewConfig.h"

#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

class QAction;
class QRubberBand;
class TDataChart;
class TDataSet;
class TfrmDataView;

// What a data view adds to its chart and grid for everyday use, beside the buttons:
// - the value under the mouse: a tracer on the nearest point of the nearest curve and a hint
//   with the group, reading number, value, date and time;
// - wheel and drag zoom and pan, a rectangle zoom (right drag or Shift drag), double click and
//   Home to reset, +, - and the arrow keys as the buttons; every gesture goes through the
//   view's saved zoom, so "Reset Zoom" undoes it;
// - the time axis and the legend, switched by two buttons and remembered in Config.ini;
// - a click on the chart selects the reading's row, choosing a row in the grid marks its point;
// - Clear puts the axes back as a new view shows them;
// - the alarm limits as lines (switched in the context menu and remembered), following the options;
// - a context menu: Copy, Save picture..., Reset zoom, Limit lines, and what others add to it.
class TDataViewInteraction : public QObject
{
    Q_OBJECT

public:
    explicit TDataViewInteraction(TfrmDataView* view);

    // --- choices (saved when the user switches them) -------------------------------------------
    const TChartViewConfig& Config() const { return FConfig; }
    void SetTimeAxis(bool on);
    void SetLegend(bool on);
    QAction* TimeAxisAction() const { return actTimeAxis; }
    QAction* LegendAction() const { return actLegend; }
    QAction* LimitLinesAction() const { return actLimitLines; }
    QAction* CopyPictureAction() const { return actCopyPicture; }
    QAction* SavePictureAction() const { return actSavePicture; }
    // Draws the limit lines as the options say now and follows every change of them (the
    // view's options model is known once the view is created).
    void FollowOptions();
    // Shows or hides the limit lines and remembers the choice.
    void SetLimitLines(bool on);

    // --- the chart as a picture -------------------------------------------------------------------
    // The picture size remembered (PictureWidth x PictureHeight).
    QSize PictureSize() const;
    // Puts the chart on the clipboard as an image of the remembered size.
    void CopyPicture();
    // Asks for a size (remembered) and a file name, and saves the chart there as PNG, SVG or
    // PDF by the name's extension. The file written, or empty (cancelled or failed, told).
    QString SavePicture();

    // --- names -----------------------------------------------------------------------------------
    // The legend name of a group: its file's name, or the name of groups of readings.
    QString GroupName(int group) const;
    // The name given to groups that come from readings rather than files ("Live" unless set;
    // an import form sets "Import").
    void SetReadingsName(const QString& name);
    // The names of the files shown, for a window or tab title; empty when no file is open.
    QString DocumentTitle() const;

    // --- the value under the mouse -------------------------------------------------------------
    struct THit
    {
        int Group = -1;
        int Point = -1;
        int Row = -1;
    };
    // The nearest point of the nearest curve to a pixel of the chart; Row -1 when none.
    THit HitTest(const QPointF& pixel) const;
    // Shows the tracer and hint for the point under pixel (hides them outside the plot).
    void HoverAt(const QPointF& pixel);
    // The hint of a row: group, reading number, value with unit, date and time.
    QString HintText(int row) const;

    // --- chart and grid -------------------------------------------------------------------------
    // Selects the row of the point nearest to pixel in the grid (and so marks it).
    void SelectRowAt(const QPointF& pixel);
    // Marks the point of row in the chart.
    void MarkRow(int row);

    // --- gestures ---------------------------------------------------------------------------------
    // A wheel turn at pixel: both directions, Ctrl the x axes only, Shift the y axes only.
    void WheelAt(const QPointF& pixel, int angleDelta, Qt::KeyboardModifiers modifiers);
    // Moves the view by a mouse movement of delta pixels.
    void PanBy(const QPointF& delta);
    // Shows the part of the plot inside rect (pixels).
    void ZoomToPixels(const QRectF& rect);
    // +, -, the arrows and Home; false for any other key.
    bool HandleKey(int key);
    // The axes as a new view shows them, nothing saved.
    void ResetAxes();

signals:
    void documentTitleChanged(const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateChartActions();
    void ApplyLimits();
    // The size dialog, through the view's dialogs; false when cancelled.
    bool AskPictureSize(QSize& size);
    void Tell(const QString& text, int flags);
    void NameSeries();
    void ApplyTimeAxis();
    void ShowTimeNotice();
    // The position of pixel as fractions of the plot area (x from the left, y from the bottom).
    QPointF Fractions(const QPointF& pixel) const;
    bool ChartEvent(QEvent* event);

    TfrmDataView* FView;
    TDataChart* FChart;
    TDataSet* FData;
    TChartViewConfig FConfig;
    QString FReadingsName;
    QAction* actTimeAxis = nullptr;
    QAction* actLegend = nullptr;
    QAction* actLimitLines = nullptr;
    QAction* actCopyPicture = nullptr;
    QAction* actSavePicture = nullptr;
    QMetaObject::Connection FOptionsConnection;

    // Mouse state.
    enum class TDrag { None, Pan, Rect };
    TDrag FDrag = TDrag::None;
    QPointF FPressPos;
    QPointF FLastPos;
    bool FMoved = false;
    QRubberBand* FRubberBand = nullptr;
    // Rows chosen in the grid are marked once the user has used the grid or clicked the chart.
    bool FLinked = false;
};
