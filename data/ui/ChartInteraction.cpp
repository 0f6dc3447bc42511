/*
 * Ties the chart of a data view to its grid and to the user's mouse and keys. An event filter on
 * the chart, the grid and the grid's viewport turns presses, drags, wheel turns and keys into a
 * hover tracer, row selection, panning, rectangle and wheel zoom, and the context menu. Every
 * change of range goes through ChartGestures on the view's ZoomState, so resetting the zoom
 * restores the range. The time axis and legend choices are checkable actions saved in
 * TChartViewConfig. Limit lines follow the options model. The chart can be copied or saved as a
 * picture. FLinked records that the grid has been used, and from then on grid rows move the
 * chart's mark.
 */
#include "data/ui/ChartInteraction.h"

#include "common/SafeFile.h"
#include "data/core/ChartGestures.h"
#include "data/core/DataSet.h"
#include "data/ui/ChartPicture.h"
#include "data/ui/DataChart.h"
#include "data/ui/frmDataView.h"
#include "forms/FormColors.h"
#include "localization/ui/PublicHelper.h"
#include "localization/ui/UserDialogs.h"
#include "settings/core/Option.h"
#include "settings/core/OptionsModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {

// A press and release closer than this many pixels is a click, not a drag.
constexpr int ClickSlop = 4;

} // namespace

TDataViewInteraction::TDataViewInteraction(TfrmDataView* view)
    : QObject(view),
      FView(view),
      FChart(view->Chart()),
      FData(view->DataSet())
{
    // The config is loaded before the actions are made, because they take their checked state from
    // it.
    FConfig = TChartViewConfig::Load();
    CreateActions();
    CreateChartActions();

    FChart->setFocusPolicy(Qt::StrongFocus);
    FChart->setMouseTracking(true);
    // Mouse presses on the grid arrive at its viewport and key presses at the grid itself, so both
    // need the filter to reach eventFilter.
    FChart->installEventFilter(this);
    FView->Grid()->installEventFilter(this);
    FView->Grid()->viewport()->installEventFilter(this);
    // The rubber band is a child of the chart and stays hidden until a rectangle drag starts.
    FRubberBand = new QRubberBand(QRubberBand::Rectangle, FChart);

    // Names and title follow the groups; these run after the view's own handlers, so the
    // series of a new group exists already.
    connect(FData, &TDataSet::groupAdded, this, [this] { NameSeries(); });
    connect(FData, &TDataSet::bulkLoaded, this, [this] {
        NameSeries();
        ShowTimeNotice();
    });
    // After a clear the grid is unlinked, the notice dropped and the axes reset. A chosen time
    // axis is then applied again on the empty set.
    connect(FData, &TDataSet::cleared, this, [this] {
        FLinked = false;
        FChart->SetNotice(QString());
        ResetAxes();
        if (FConfig.TimeAxis)
            FChart->SetTimeAxis(true, *FData);
        NameSeries();
    });
    connect(FChart, &TDataChart::timeAxisDropped, this, [this] { ShowTimeNotice(); });
    // Converted values move the points: the tracer waits for the mouse, the mark follows its row.
    connect(FData, &TDataSet::unitChanged, this, [this] {
        FChart->HideTracer();
        if (FChart->MarkShown())
            MarkRow(FData->Table().CurrentRow());
    });
    // Grid row changes move the mark only after the grid has been used or a chart point clicked. A
    // current row set before that leaves the chart unmarked.
    connect(FView->Grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (FLinked && current.isValid())
                    MarkRow(current.row());
            });

    // The saved legend and time axis choices are applied last, after every handler is connected.
    if (FConfig.Legend)
        FChart->SetLegendShown(true);
    if (FConfig.TimeAxis)
        FChart->SetTimeAxis(true, *FData);
}

void TDataViewInteraction::CreateActions()
{
    // Each action is parented to the view and added to it, and starts checked as the config says.
    auto make = [this](const char* name, const QString& caption, bool checked) {
        auto* action = new QAction(caption, FView);
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        action->setChecked(checked);
        FView->addAction(action);
        return action;
    };
    actTimeAxis = make("actTimeAxis", QStringLiteral("Time Axis"), FConfig.TimeAxis);
    actLegend = make("actLegend", QStringLiteral("Legend"), FConfig.Legend);
    connect(actTimeAxis, &QAction::toggled, this, &TDataViewInteraction::SetTimeAxis);
    connect(actLegend, &QAction::toggled, this, &TDataViewInteraction::SetLegend);

    // Two toggle buttons at the end of the button bar, before its stretch.
    auto* bar = FView->findChild<QWidget*>(QStringLiteral("pnlButtons"));
    auto* layout = bar ? qobject_cast<QHBoxLayout*>(bar->layout()) : nullptr;
    // Without the button bar or a horizontal layout on it, the actions still exist but get no
    // buttons.
    if (!layout)
        return;
    // A trailing spacer keeps its place at the end. Example: items [button, button, stretch] give
    // at = 2, and the two new buttons land at 2 and 3, ahead of the stretch.
    int at = layout->count();
    if (at > 0 && layout->itemAt(at - 1)->spacerItem())
        --at;
    for (auto [name, action] : {std::pair{"btnTimeAxis", actTimeAxis}, std::pair{"btnLegend", actLegend}}) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        layout->insertWidget(at++, b);
    }
}

// --- choices --------------------------------------------------------------------------------------

void TDataViewInteraction::SetTimeAxis(bool on)
{
    // setChecked emits toggled, which calls back in with the same value. The inner call finds the
    // action already in step and goes on to apply the choice.
    if (actTimeAxis->isChecked() != on)
        actTimeAxis->setChecked(on); // comes back here through toggled
    // The chart is checked too. When the chart has fallen back to the index axis while the config
    // still says time, choosing time again retries it.
    if (FConfig.TimeAxis == on && FChart->TimeAxis() == on)
        return;
    FConfig.TimeAxis = on;
    // The choice is saved before it is applied, so the config holds it even if the chart falls
    // back to the index axis.
    FConfig.Save();
    ApplyTimeAxis();
}

void TDataViewInteraction::ApplyTimeAxis()
{
    // Saved ranges of one placement mean nothing in the other.
    FView->ZoomState() = TChartRange();
    // The mark is noted before switching, because its row gets a different key on the new axis and
    // must be placed again.
    const bool marked = FChart->MarkShown();
    FChart->SetTimeAxis(FConfig.TimeAxis, *FData);
    ShowTimeNotice();
    if (marked)
        MarkRow(FData->Table().CurrentRow());
}

void TDataViewInteraction::ShowTimeNotice()
{
    // The notice shows only when the time axis is chosen, the chart is not showing it, and the
    // index counts readings with unparsable times.
    if (FConfig.TimeAxis && !FChart->TimeAxis() && FChart->Index().UnparsableCount() > 0)
        FChart->SetNotice(FView->GetLanguages(
            QStringLiteral("Message.ChartTimesUnreadable"),
            QStringLiteral("Some readings have no readable date and time: the chart shows them by index.")));
    else
        FChart->SetNotice(QString());
}

void TDataViewInteraction::SetLegend(bool on)
{
    if (actLegend->isChecked() != on)
        actLegend->setChecked(on);
    // An unchanged choice is neither saved nor applied again.
    if (FConfig.Legend == on)
        return;
    FConfig.Legend = on;
    FConfig.Save();
    FChart->SetLegendShown(on);
}

// --- names ----------------------------------------------------------------------------------------

QString TDataViewInteraction::GroupName(int group) const
{
    // A group with a file is named by the file name without its folder. Otherwise the name set for
    // live readings is used, and failing that the localized "Live".
    const QString file = FData->GroupFileName(group);
    if (!file.isEmpty())
        return QFileInfo(file).fileName();
    if (!FReadingsName.isEmpty())
        return FReadingsName;
    return FView->GetLanguages(QStringLiteral("String.ChartLegendLive"), QStringLiteral("Live"));
}

void TDataViewInteraction::SetReadingsName(const QString& name)
{
    FReadingsName = name;
    NameSeries();
}

QString TDataViewInteraction::DocumentTitle() const
{
    QStringList names;
    // Only groups with a file appear in the title, joined by commas; the title is empty when no
    // group has one.
    for (int g = 0; g < FData->GroupCount(); ++g)
        if (!FData->GroupFileName(g).isEmpty())
            names << QFileInfo(FData->GroupFileName(g)).fileName();
    return names.join(QStringLiteral(", "));
}

void TDataViewInteraction::NameSeries()
{
    // The loop runs over the chart's series rather than the data's groups. The title is sent again
    // on every call, whether or not it changed.
    for (int g = 0; g < FChart->SeriesCount(); ++g)
        FChart->SetSeriesName(g, GroupName(g));
    FChart->RequestReplot();
    emit documentTitleChanged(DocumentTitle());
}

// --- the value under the mouse --------------------------------------------------------------------

TDataViewInteraction::THit TDataViewInteraction::HitTest(const QPointF& pixel) const
{
    // Each visible series offers its point nearest along x, in the current axis units. The point
    // with the smallest on-screen distance, counting y too, wins. With no candidate the default
    // THit is returned, which callers treat as no hit through Row < 0.
    THit best;
    const TReadingIndex& index = FChart->Index();
    const double key = FChart->xAxis->pixelToCoord(pixel.x());
    double bestDistance = std::numeric_limits<double>::infinity();
    // Taking the smaller count keeps both the series and the index groups inside their ranges.
    const int groups = std::min(FChart->SeriesCount(), index.GroupCount());
    for (int g = 0; g < groups; ++g) {
        if (!FChart->Series(g)->visible())
            continue;
        const int point = FChart->TimeAxis() ? index.NearestByTime(g, key) : index.NearestByIndex(g, key);
        const int row = index.Row(g, point);
        // A point may map to no row, or to a row past the records; that group is then left out.
        if (row < 0 || row >= FData->RecordCount())
            continue;
        const double dx = FChart->xAxis->coordToPixel(FChart->RowKey(row)) - pixel.x();
        const double dy = FChart->yAxis->coordToPixel(FData->DisplayValue(row)) - pixel.y();
        // Squared pixel distance is enough to compare, so no root is taken.
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = THit{g, point, row};
        }
    }
    return best;
}

QString TDataViewInteraction::HintText(int row) const
{
    // An out-of-range row gives an empty hint.
    if (row < 0 || row >= FData->RecordCount())
        return QString();
    const TMeasureTable& table = FData->Table();
    const QString value = TPublicHelper::ConvertNumberLocal(TMeasureTable::FormatStandard(FData->DisplayValue(row)));
    // The six placeholders, in order, are the group name, reading number, value, unit symbol, date
    // and time.
    return FView->FormatLanguages(QStringLiteral("String.ChartHint"), QStringLiteral("%s\nReading %s\n%s %s\n%s %s"),
                                  {GroupName(table.DataGroupIndex(row)), QString::number(table.RecNo(row)), value,
                                   TMeasureTable::UnitSymbol(FData->TempUnit()), table.Date(row), table.Time(row)});
}

void TDataViewInteraction::HoverAt(const QPointF& pixel)
{
    // Only a pixel inside the plot area is tested; anywhere else, and with no hit, the tracer is
    // hidden.
    const THit hit = FChart->axisRect()->rect().contains(pixel.toPoint()) ? HitTest(pixel) : THit{};
    if (hit.Row < 0) {
        FChart->HideTracer();
        return;
    }
    FChart->ShowTracer(FChart->RowKey(hit.Row), FData->DisplayValue(hit.Row), FChart->Series(hit.Group)->pen().color(),
                       HintText(hit.Row));
}

// --- chart and grid ---------------------------------------------------------------------------------

void TDataViewInteraction::SelectRowAt(const QPointF& pixel)
{
    const THit hit = HitTest(pixel);
    if (hit.Row < 0)
        return;
    // The link is set on any hit, even when the grid cannot show the row.
    FLinked = true;
    QTableView* grid = FView->Grid();
    // The grid's model may hold fewer rows than the records, and such a row is not selected.
    if (hit.Row >= grid->model()->rowCount())
        return;
    // The current column is kept, so only the row changes.
    const int column = grid->currentIndex().isValid() ? grid->currentIndex().column() : 0;
    const QModelIndex index = grid->model()->index(hit.Row, column);
    // This emits currentRowChanged, which now marks the row since FLinked is set. The explicit
    // MarkRow below covers a row that was already current, for which no signal comes.
    grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(index);
    MarkRow(hit.Row);
}

void TDataViewInteraction::MarkRow(int row)
{
    const double key = FChart->RowKey(row);
    // RowKey can be non-finite, for instance with no usable key for the row; then the mark is
    // hidden instead of drawn off the axes.
    if (row < 0 || row >= FData->RecordCount() || !std::isfinite(key)) {
        FChart->HideMark();
        return;
    }
    // A reading outside the x range shown is brought to the middle of it (saved like a zoom).
    const QCPRange x = FChart->xAxis->range();
    // The current range is saved as a zoom step before moving. Example: x shows [0, 100] and the
    // key is 150, so the shift is 100 and the new range is [100, 200], centred on the reading.
    if (!x.contains(key)) {
        TChartRange::TAxes axes = FChart->Axes();
        ChartGestures::Begin(FView->ZoomState(), axes);
        // The top axis moves by the same rule as the bottom one, so both stay in step.
        for (TChartAxis a : {TChartAxis::Bottom, TChartAxis::Top}) {
            TAxisRange& r = TChartRange::Axis(axes, a);
            const double shift = key - (r.Min + r.Max) / 2;
            r.Min += shift;
            r.Max += shift;
        }
        FChart->SetAxes(axes);
    }
    FChart->ShowMark(key, FData->DisplayValue(row));
    FChart->RequestReplot();
}

// --- gestures ---------------------------------------------------------------------------------------

QPointF TDataViewInteraction::Fractions(const QPointF& pixel) const
{
    // Through the axes' own mapping, so a fraction lands on the value drawn at that pixel.
    const QCPRange x = FChart->xAxis->range();
    const QCPRange y = FChart->yAxis->range();
    // An empty or inverted range has no fraction, so the middle is used.
    if (x.size() <= 0 || y.size() <= 0)
        return {0.5, 0.5};
    // Example: x shows [10, 20] and the pixel maps to 15, which gives (15 - 10) / 10 = 0.5. The
    // clamp puts pixels outside the plot on its edges.
    const double fx = (FChart->xAxis->pixelToCoord(pixel.x()) - x.lower) / x.size();
    const double fy = (FChart->yAxis->pixelToCoord(pixel.y()) - y.lower) / y.size();
    return {std::clamp(fx, 0.0, 1.0), std::clamp(fy, 0.0, 1.0)};
}

void TDataViewInteraction::WheelAt(const QPointF& pixel, int angleDelta, Qt::KeyboardModifiers modifiers)
{
    if (angleDelta == 0)
        return;
    // Ctrl zooms x only and Shift zooms y only; with both held, Ctrl wins. A factor of 1 leaves
    // that axis as it is.
    const double factor = ChartGestures::WheelFactor(angleDelta);
    const bool xOnly = modifiers & Qt::ControlModifier;
    const bool yOnly = !xOnly && (modifiers & Qt::ShiftModifier);
    const QPointF f = Fractions(pixel);
    TChartRange::TAxes axes = FChart->Axes();
    ChartGestures::ZoomAt(FView->ZoomState(), axes, f.x(), f.y(), yOnly ? 1 : factor, xOnly ? 1 : factor);
    FChart->SetAxes(axes);
    FChart->RequestReplot();
}

void TDataViewInteraction::PanBy(const QPointF& delta)
{
    // The pixel delta becomes a fraction of the plot size. y is negated because pixel y grows
    // downward while values grow upward.
    const QRect r = FChart->axisRect()->rect();
    if (r.width() <= 0 || r.height() <= 0 || delta.isNull())
        return;
    TChartRange::TAxes axes = FChart->Axes();
    ChartGestures::Pan(FView->ZoomState(), axes, delta.x() / r.width(), -delta.y() / r.height());
    FChart->SetAxes(axes);
    FChart->RequestReplot();
}

void TDataViewInteraction::ZoomToPixels(const QRectF& rect)
{
    const QPointF a = Fractions(rect.topLeft());
    const QPointF b = Fractions(rect.bottomRight());
    TChartRange::TAxes axes = FChart->Axes();
    // The axes are written and replotted only when ZoomToRect accepts the rectangle.
    if (ChartGestures::ZoomToRect(FView->ZoomState(), axes, a.x(), a.y(), b.x(), b.y())) {
        FChart->SetAxes(axes);
        FChart->RequestReplot();
    }
}

bool TDataViewInteraction::HandleKey(int key)
{
    switch (key) {
    case Qt::Key_Plus:
    // Equal also zooms in: on common layouts it is the plus key without Shift.
    case Qt::Key_Equal:
        FView->ZoomChart(TChartRange::ZoomInPercent);
        return true;
    case Qt::Key_Minus:
        FView->ZoomChart(TChartRange::ZoomOutPercent);
        return true;
    case Qt::Key_Home:
        FView->ResetZoom();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The arrows scroll as the move buttons of the same name do, but saved like a zoom so
        // that Home comes back.
        TChartRange::TAxes axes = FChart->Axes();
        // The range before the move is saved first, so that Home returns to it.
        ChartGestures::Begin(FView->ZoomState(), axes);
        FChart->SetAxes(axes);
        const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
        // Left and Up move back, Right and Down forward.
        const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
        FView->MoveChart(horizontal ? Qt::Horizontal : Qt::Vertical,
                         back ? -TChartRange::MovePercent : TChartRange::MovePercent);
        return true;
    }
    default:
        return false;
    }
}

void TDataViewInteraction::ResetAxes()
{
    FView->ZoomState() = TChartRange();
    // Both defaults cover the same span: -20 °C to 50 °C is -4 °F to 122 °F.
    if (FView->Options().TempUnit == TTempUnit::Fahrenheit)
        FChart->ResetAxes(-4, 122);
    else
        FChart->ResetAxes(-20, 50);
    FChart->HideTracer();
    FChart->HideMark();
    FChart->RequestReplot();
}

// --- events -------------------------------------------------------------------------------------------

bool TDataViewInteraction::eventFilter(QObject* watched, QEvent* event)
{
    // Chart events go to ChartEvent; everything else here comes from the grid or its viewport.
    if (watched == FChart)
        return ChartEvent(event);
    // Using the grid links its rows to the chart.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
        FLinked = true;
        // The row changes after this event; mark it then.
    }
    // Grid events are never consumed, so the grid still handles them.
    return false;
}

bool TDataViewInteraction::ChartEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // FPressPos stays fixed for the click-or-drag test, while FLastPos follows each pan step.
        FPressPos = FLastPos = e->position();
        FMoved = false;
        // A right press, or a left press with Shift, starts a zoom rectangle; a plain left press
        // pans. Other buttons are not consumed.
        const bool rect = e->button() == Qt::RightButton
                          || (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier));
        if (rect) {
            FDrag = TDrag::Rect;
            FRubberBand->setGeometry(QRect(FPressPos.toPoint(), QSize()));
            FRubberBand->show();
        } else if (e->button() == Qt::LeftButton) {
            FDrag = TDrag::Pan;
        }
        return FDrag != TDrag::None;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPointF pos = e->position();
        // Once the pointer has moved more than 4 pixels in Manhattan distance, FMoved stays set
        // until the next press, so dragging back to the start still counts as a drag.
        if ((pos - FPressPos).manhattanLength() > ClickSlop)
            FMoved = true;
        if (FDrag == TDrag::Pan) {
            if (FMoved) {
                FChart->HideTracer();
                // The pan uses the motion since the last event, not since the press, because each
                // earlier PanBy has already moved the axes.
                PanBy(pos - FLastPos);
                FLastPos = pos;
            }
            return true;
        }
        if (FDrag == TDrag::Rect) {
            FRubberBand->setGeometry(QRect(FPressPos.toPoint(), pos.toPoint()).normalized());
            return true;
        }
        // With no drag, moving only updates the tracer and the event passes on.
        HoverAt(e->position());
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const TDrag drag = FDrag;
        // FDrag is cleared before anything else, so every release ends the drag, whichever button
        // it comes from.
        FDrag = TDrag::None;
        if (drag == TDrag::Rect) {
            FRubberBand->hide();
            // A dragged rectangle zooms. A right click without moving opens the menu, and a
            // Shift+left click without moving does nothing.
            if (FMoved)
                ZoomToPixels(QRectF(FPressPos, e->position()).normalized());
            else if (e->button() == Qt::RightButton)
                FChart->ShowContextMenu(e->position(), e->globalPosition().toPoint());
            return true;
        }
        if (drag == TDrag::Pan) {
            // A left click without moving selects the reading nearest to it.
            if (!FMoved)
                SelectRowAt(e->position());
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonDblClick:
        // A double click drops any drag in progress and resets the zoom.
        FDrag = TDrag::None;
        FRubberBand->hide();
        FView->ResetZoom();
        return true;
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        // The vertical wheel delta is used, and the horizontal one only when the vertical is zero.
        WheelAt(e->position(), e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x(), e->modifiers());
        return true;
    }
    case QEvent::KeyPress:
        return HandleKey(static_cast<QKeyEvent*>(event)->key());
    case QEvent::Leave:
        FChart->HideTracer();
        return false;
    case QEvent::ContextMenu: {
        // A right click opens the menu on its release (a right drag zooms); the menu key here.
        auto* e = static_cast<QContextMenuEvent*>(event);
        // Mouse context events are consumed without a menu, since a right release has already
        // opened one. The keyboard's menu opens at the centre of the plot.
        if (e->reason() != QContextMenuEvent::Mouse)
            FChart->ShowContextMenu(FChart->axisRect()->center(), FChart->mapToGlobal(FChart->axisRect()->center()));
        return true;
    }
    default:
        return false;
    }
}

// --- limit lines and context menu ---------------------------------------------------------------------

void TDataViewInteraction::CreateChartActions()
{
    auto make = [this](const char* name, const QString& caption) {
        auto* action = new QAction(caption, FView);
        action->setObjectName(QLatin1String(name));
        FView->addAction(action);
        return action;
    };
    actCopyPicture = make("actCopyPicture", QStringLiteral("Copy"));
    actSavePicture = make("actSavePicture", QStringLiteral("Save picture\u2026"));
    actLimitLines = make("actLimitLines", QStringLiteral("Limit lines"));
    actLimitLines->setCheckable(true); // checked as the options say once the view is made
    connect(actCopyPicture, &QAction::triggered, this, [this] { CopyPicture(); });
    connect(actSavePicture, &QAction::triggered, this, [this] { SavePicture(); });
    // triggered, unlike toggled, fires only on a user action, so setChecked in ApplyLimits does
    // not call back here.
    connect(actLimitLines, &QAction::triggered, this, [this](bool on) { SetLimitLines(on); });
    auto* resetZoom = FView->findChild<QAction*>(QStringLiteral("actResetZoom"));
    // The list holds both new picture actions, the view's reset zoom action and the limit lines.
    FChart->SetContextActions({actCopyPicture, actSavePicture, nullptr, resetZoom, actLimitLines});
}

void TDataViewInteraction::FollowOptions()
{
    // The previous connection is dropped first, so repeated calls leave a single handler.
    disconnect(FOptionsConnection);
    FOptionsConnection = connect(FView->OptionsModel(), &TOptionsModel::changed, this, [this] { ApplyLimits(); });
    ApplyLimits();
}

void TDataViewInteraction::ApplyLimits()
{
    const TOptionValues& options = FView->Options();
    TChartLimitLines::TLimits limits;
    limits.Low = options.LowTempAlarm;
    limits.High = options.HighTempAlarm;
    limits.LowColor = FormColors::ToQColor(options.LowTempColor);
    limits.HighColor = FormColors::ToQColor(options.HighTempColor);
    limits.Unit = options.TempUnit;
    limits.Shown = options.View.LimitLines;
    limits.LowCaption = FView->GetLanguages(QStringLiteral("String.ChartLimitLow"), QStringLiteral("Low"));
    limits.HighCaption = FView->GetLanguages(QStringLiteral("String.ChartLimitHigh"), QStringLiteral("High"));
    FChart->SetLimits(limits);
    // The action follows the options without firing triggered, so no loop starts.
    if (actLimitLines->isChecked() != limits.Shown)
        actLimitLines->setChecked(limits.Shown);
}

void TDataViewInteraction::SetLimitLines(bool on)
{
    if (actLimitLines->isChecked() != on)
        actLimitLines->setChecked(on);
    // The options are written only when the choice changed. ApplyLimits then reads the options
    // back, so the lines show what the options model holds.
    TViewChoices view = FView->Options().View;
    if (view.LimitLines != on) {
        view.LimitLines = on;
        FView->OptionsModel()->ChooseView(view);
    }
    ApplyLimits();
}

// --- the chart as a picture ---------------------------------------------------------------------------

QSize TDataViewInteraction::PictureSize() const
{
    const TViewChoices& view = FView->Options().View;
    return {view.PictureWidth, view.PictureHeight};
}

void TDataViewInteraction::Tell(const QString& text, int flags)
{
    TPublicHelper::MessageBox(FView->Dialogs(), text, flags);
}

void TDataViewInteraction::CopyPicture()
{
    // The tracer is hidden so it is not drawn into the picture.
    FChart->HideTracer();
    QApplication::clipboard()->setImage(ChartPicture::Image(*FChart, PictureSize()));
}

bool TDataViewInteraction::AskPictureSize(QSize& size)
{
    QDialog dialog(FView);
    dialog.setObjectName(QStringLiteral("dlgPictureSize"));
    dialog.setWindowTitle(
        FView->GetLanguages(QStringLiteral("String.PictureSizeCaption"), QStringLiteral("Save chart as picture")));
    auto* layout = new QFormLayout(&dialog);
    auto spin = [&](const char* name, int value) {
        auto* box = new QSpinBox(&dialog);
        box->setObjectName(QLatin1String(name));
        // Either side can be set from 16 to 20000 pixels.
        box->setRange(16, 20000);
        box->setValue(value);
        box->setSuffix(QStringLiteral(" px"));
        return box;
    };
    QSpinBox* width = spin("spnPictureWidth", size.width());
    QSpinBox* height = spin("spnPictureHeight", size.height());
    layout->addRow(FView->GetLanguages(QStringLiteral("String.PictureWidth"), QStringLiteral("Width:")), width);
    layout->addRow(FView->GetLanguages(QStringLiteral("String.PictureHeight"), QStringLiteral("Height:")), height);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    // A cancelled dialog leaves size untouched and returns false.
    if (!FView->Dialogs().AskForm(dialog, [&dialog] { return dialog.exec() == QDialog::Accepted; }))
        return false;
    size = QSize(width->value(), height->value());
    return true;
}

QString TDataViewInteraction::SavePicture()
{
    FChart->HideTracer();
    QSize size = PictureSize();
    if (!AskPictureSize(size))
        return {};
    TViewChoices view = FView->Options().View;
    // A new size is stored in the options as soon as the dialog is accepted, even if choosing the
    // file is cancelled afterwards.
    if (view.PictureWidth != size.width() || view.PictureHeight != size.height()) {
        view.PictureWidth = size.width();
        view.PictureHeight = size.height();
        FView->OptionsModel()->ChooseView(view);
    }

    TUserDialogs::TFileRequest request;
    request.Save = true;
    request.Filter = ChartPicture::Filter();
    request.DefaultSuffix = QStringLiteral("png");
    QString fileName = ChartPicture::PictureName(FView->Dialogs().ChooseFile(FView, request));
    // An empty name means the file choice was cancelled.
    if (fileName.isEmpty())
        return {};
    const QString shown = QDir::toNativeSeparators(fileName);
    // A file the view has open holds the readings on disk: a picture over it would lose them.
    for (int g = 0; g < FData->GroupCount(); ++g) {
        // The check covers the file of every group in the view.
        if (SafeFile::SameFile(fileName, FData->GroupFileName(g))) {
            Tell(FView->FormatLanguages(QStringLiteral("Message.PictureOntoOpenFile"),
                                        QStringLiteral("%s is open in this view: the picture would replace its "
                                                       "readings. Nothing was saved; choose another name."),
                                        {shown}),
                 TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
            return {};
        }
    }
    const QFileInfo info(fileName);
    // Only an existing regular file asks for permission, and any answer but Yes stops the save.
    if (info.exists() && info.isFile()
        && TPublicHelper::MessageBox(
               FView->Dialogs(),
               FView->FormatLanguages(QStringLiteral("Message.PictureFileExistsPrompt"),
                                      QStringLiteral("%s already exists. Do you want to replace it?"), {shown}),
               TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONQUESTION)
               != TPublicHelper::IDYES)
        return {};
    QString error;
    // The error text from Save is shown as it is.
    if (!ChartPicture::Save(*FChart, fileName, size, error)) {
        Tell(error, TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
        return {};
    }
    // The saved name is returned; every cancel or failure above returns an empty string.
    return fileName;
}
