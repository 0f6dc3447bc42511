/*
 * Drives the data view's chart through wheel, key, mouse and leave events and through its
 * interaction object, then checks the axis ranges, hit tests, tracer, mark, legend and time axis
 * that result. Each test gets a shown 1000×600 view from the fixture and appends readings or opens
 * small files written into the fixture's folder. Every helper that sends an event calls Settle
 * afterwards, so the next pixel-to-value mapping uses the ranges the event just set. Zoom,
 * time-axis and legend choices are read back through TChartViewConfig, whose own load and save
 * rules get a separate test at the end.
 */
#include "data/ui/ChartInteraction.h"

#include "common/AppPaths.h"
#include "common/ErrorReports.h"
#include "data/ui/ChartViewConfig.h"
#include "data/ui/DataChart.h"
#include "data/ui/frmDataView.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"
#include "support/DataViewFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The unit passed with every appended reading, and the unit expected in the tracer text.
const QString C = QStringLiteral("\u2103");

class ChartInteractionTest : public TDataViewFixture
{
protected:
    // A shown view, laid out so that pixels map to values.
    std::unique_ptr<TfrmDataView> NewView()
    {
        // The fixed size keeps the plot wide enough for the pixel offsets and tolerances used by
        // the tests.
        std::unique_ptr<TfrmDataView> view(MakeForm<TfrmDataView>());
        view->resize(1000, 600);
        view->show();
        // Without this first replot the axis rect has no layout yet, and coordToPixel would give
        // meaningless pixels.
        Settle(*view);
        return view;
    }

    static void Settle(TfrmDataView& view)
    {
        // Lets queued work from the last call run before the chart lays out its axes again.
        QApplication::processEvents();
        view.Chart()->replot();
    }

    // Readings 0..count-1 of one group, one second apart from 10:00:00, values 20 + i % 10.
    static void AddReadings(TfrmDataView& view, int count)
    {
        // Each index i becomes minutes i / 60 and seconds i % 60, so i = 75 is "10:01:15". On the
        // index axis the keys are 0..count-1: with 101 readings the bottom range is 0..100 and the
        // values cycle through 20..29.
        for (int i = 0; i < count; ++i)
            view.AppendData(C, "0.95", "2026-12-17",
                            QStringLiteral("10:%1:%2").arg(i / 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')),
                            20 + i % 10);
        // One replot for the whole batch, so PixelOf is current afterwards.
        Settle(view);
    }

    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        QString path = FDir.filePath(name);
        writeBytes(path, bytes);
        return path;
    }

    static QPointF PixelOf(TfrmDataView& view, double key, double value)
    {
        // Only valid after Settle, because both axes map through the layout of the last replot.
        return {view.Chart()->xAxis->coordToPixel(key), view.Chart()->yAxis->coordToPixel(value)};
    }

    static void Wheel(TfrmDataView& view, const QPointF& at, int delta, Qt::KeyboardModifiers modifiers = {})
    {
        // A delta of 120 is one wheel notch. The event goes straight to the chart widget and so
        // bypasses any focus handling in the window.
        QWheelEvent e(at, view.Chart()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.Chart(), &e);
        Settle(view);
    }

    static void Mouse(TfrmDataView& view, QEvent::Type type, const QPointF& at, Qt::MouseButton button,
                      Qt::KeyboardModifiers modifiers = {})
    {
        // A release reports no buttons held. Moves are sent with NoButton, so the chart has to
        // track a drag from its own press state.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, at, view.Chart()->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(view.Chart(), &e);
        Settle(view);
    }

    static void Key(TfrmDataView& view, int key)
    {
        // Sends only the press; no key release follows.
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view.Chart(), &e);
        Settle(view);
    }

    static QCPRange Bottom(TfrmDataView& v) { return v.Chart()->xAxis->range(); }
    static QCPRange LeftAxis(TfrmDataView& v) { return v.Chart()->yAxis->range(); }
};

void ExpectSameAxes(const TChartRange::TAxes& a, const TChartRange::TAxes& b)
{
    // Index 0 is the left axis, which is how the tests below read before[0]. The ranges must match
    // to 1e-9 and the Automatic flags exactly.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(a[i].Min, b[i].Min, 1e-9) << "axis " << i;
        EXPECT_NEAR(a[i].Max, b[i].Max, 1e-9) << "axis " << i;
        EXPECT_EQ(a[i].Automatic, b[i].Automatic) << "axis " << i;
    }
}

TEST_F(ChartInteractionTest, WheelZoomsAroundTheMouseAndResetZoomUndoesIt)
{
    auto view = NewView();
    AddReadings(*view, 101);
    const TChartRange::TAxes before = view->Chart()->Axes();
    const QPointF at = PixelOf(*view, 25, 24);

    // One notch in scales both ranges by 0.8 about the point under the mouse: the bottom axis goes
    // from size 100 to 80.
    Wheel(*view, at, 120);
    EXPECT_NEAR(Bottom(*view).size(), 100 * 0.8, 1e-6);
    EXPECT_NEAR(LeftAxis(*view).size(), (before[0].Max - before[0].Min) * 0.8, 1e-6);
    EXPECT_NEAR(view->Chart()->xAxis->pixelToCoord(at.x()), 25, 1e-6) << "the point under the mouse stays";
    EXPECT_NEAR(view->Chart()->yAxis->pixelToCoord(at.y()), 24, 1e-6);

    const QCPRange left = LeftAxis(*view);
    Wheel(*view, at, 120, Qt::ControlModifier);
    // With Ctrl the second notch scales only the bottom axis: 100 × 0.8 × 0.8 = 64.
    EXPECT_NEAR(Bottom(*view).size(), 100 * 0.64, 1e-6);
    EXPECT_EQ(LeftAxis(*view), left) << "Ctrl: x only";

    const QCPRange bottom = Bottom(*view);
    Wheel(*view, at, -240, Qt::ShiftModifier);
    EXPECT_EQ(Bottom(*view), bottom) << "Shift: y only";
    // Two notches out scale by (1 / 0.8)² = 1.5625, and with Shift only the left axis changes.
    EXPECT_NEAR(LeftAxis(*view).size(), left.size() * 1.5625, 1e-6);

    view->findChild<QAction*>("actResetZoom")->trigger();
    Settle(*view);
    ExpectSameAxes(view->Chart()->Axes(), before);
    // The reset also restores the Automatic flag, so the bottom axis fits the readings 0..100
    // again.
    EXPECT_EQ(Bottom(*view), QCPRange(0, 100)) << "the bottom axis is automatic again";
}

TEST_F(ChartInteractionTest, KeysDragRectangleAndDoubleClickShareTheSavedZoom)
{
    auto view = NewView();
    AddReadings(*view, 101);
    const TChartRange::TAxes before = view->Chart()->Axes();

    // + and - are the zoom buttons.
    Key(*view, Qt::Key_Plus);
    // Plus keeps the centre at 50 and scales the size from 100 to 60.
    EXPECT_NEAR(Bottom(*view).lower, 20, 1e-9);
    EXPECT_NEAR(Bottom(*view).upper, 80, 1e-9);
    Key(*view, Qt::Key_Minus);
    // Minus scales 60 to 84, which is × 1.4, about the same centre.
    EXPECT_NEAR(Bottom(*view).lower, 8, 1e-9);
    EXPECT_NEAR(Bottom(*view).upper, 92, 1e-9);
    Key(*view, Qt::Key_Home);
    ExpectSameAxes(view->Chart()->Axes(), before);

    // An arrow alone scrolls as its button does, and Home takes it back.
    Key(*view, Qt::Key_Right);
    // Right shifts the bottom range by a tenth of its size: from 0..100 to 10..110.
    EXPECT_NEAR(Bottom(*view).lower, 10, 1e-9);
    Key(*view, Qt::Key_Up);
    // Up lowers the left range by a tenth of its size.
    EXPECT_NEAR(LeftAxis(*view).lower, before[0].Min - (before[0].Max - before[0].Min) / 10, 1e-9);
    Key(*view, Qt::Key_Home);
    ExpectSameAxes(view->Chart()->Axes(), before);

    // Dragging right by 100 pixels shows what lay left of the view.
    const QRect plot = view->Chart()->axisRect()->rect();
    const QPointF start = plot.center();
    // Taken after Home, so perPixel belongs to the full 0..100 range.
    const double perPixel = Bottom(*view).size() / plot.width();
    Mouse(*view, QEvent::MouseButtonPress, start, Qt::LeftButton);
    Mouse(*view, QEvent::MouseMove, start + QPointF(50, 0), Qt::NoButton);
    Mouse(*view, QEvent::MouseMove, start + QPointF(100, 0), Qt::NoButton);
    Mouse(*view, QEvent::MouseButtonRelease, start + QPointF(100, 0), Qt::LeftButton);
    EXPECT_NEAR(Bottom(*view).lower, -100 * perPixel, 1e-6);
    // A purely horizontal drag leaves the left axis exactly as it was.
    EXPECT_EQ(LeftAxis(*view), QCPRange(before[0].Min, before[0].Max));

    // A right drag draws the rectangle to zoom into.
    const QPointF a = PixelOf(*view, 10, 26);
    const QPointF b = PixelOf(*view, 30, 22);
    // The corners are given top-left then bottom-right in value terms. The zoom still sorts them
    // into 10..30 and 22..26.
    Mouse(*view, QEvent::MouseButtonPress, a, Qt::RightButton);
    Mouse(*view, QEvent::MouseMove, b, Qt::NoButton);
    Mouse(*view, QEvent::MouseButtonRelease, b, Qt::RightButton);
    EXPECT_NEAR(Bottom(*view).lower, 10, 1e-6);
    EXPECT_NEAR(Bottom(*view).upper, 30, 1e-6);
    EXPECT_NEAR(LeftAxis(*view).lower, 22, 1e-6);
    EXPECT_NEAR(LeftAxis(*view).upper, 26, 1e-6);

    // The double click returns to the zoom saved before any of the keys, the drag or the
    // rectangle, so all of those share one saved state.
    Mouse(*view, QEvent::MouseButtonDblClick, start, Qt::LeftButton);
    Mouse(*view, QEvent::MouseButtonRelease, start, Qt::LeftButton);
    ExpectSameAxes(view->Chart()->Axes(), before);
    // After the double click there is nothing left to undo, so Reset Zoom changes nothing.
    view->ResetZoom();
    ExpectSameAxes(view->Chart()->Axes(), before);
}

// Pixels of the plot drawn in colour.
int CurvePixels(TfrmDataView& view, const QColor& colour)
{
    // Uses an offscreen render, so the window's own painting state does not matter.
    const QImage image = view.Chart()->toPixmap().toImage();
    // The 2-pixel inset keeps the axis and frame lines out of the count. The colour test is exact,
    // so antialiased edges are not counted either.
    const QRect plot = view.Chart()->axisRect()->rect().adjusted(2, 2, -2, -2);
    int n = 0;
    for (int y = plot.top(); y < plot.bottom(); ++y)
        for (int x = plot.left(); x < plot.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

TEST_F(ChartInteractionTest, ButtonZoomKeepsTheCurveInView)
{
    auto view = NewView();
    // A large file's worth of readings, drawn with sampling.
    QList<TMeasureRecord> readings;
    // All readings carry the same time and alternate between 24.5 and 25.5. On the index axis this
    // makes a dense band across keys 0..199999.
    for (int i = 0; i < 200000; ++i)
        readings.append(TMeasureRecord{0, 24.5 + (i % 2), C, "0.95", "10:00:00", "2026-12-17", 0});
    view->DataSet()->AppendReadings(readings, TTempUnit::Celsius);
    Settle(*view);
    // The colour the first curve is expected to be drawn in.
    const QColor red(0xFF0000);
    ASSERT_GT(CurvePixels(*view, red), 100);
    for (double percent : {120, 120, 120, 120, 120, 120, 120, 120, 80, 80, 80}) {
        view->ZoomChart(percent);
        Settle(*view);
        // The button zoom keeps the middle index in view, so the band never leaves the plot.
        EXPECT_TRUE(Bottom(*view).contains(100000));
        EXPECT_GT(CurvePixels(*view, red), 50)
            << "after zoom " << percent << " to " << Bottom(*view).lower << ".." << Bottom(*view).upper;
    }
    // Sampled drawing keeps every stored point in the series.
    EXPECT_EQ(view->Chart()->Series(0)->data()->size(), 200000);
}

TEST_F(ChartInteractionTest, HoverShowsTheNearestPointOfTheNearestCurve)
{
    auto view = NewView();
    AddReadings(*view, 50);
    // The second group's keys start again at 0, but its table rows follow on from the first
    // group's 50 rows.
    view->NewSeries();
    for (int i = 0; i < 50; ++i)
        view->AppendData(C, "0.95", "2026-12-18", "07:00:00", 45);
    Settle(*view);

    TDataViewInteraction* interaction = view->Interaction();
    // At key 12.3 the nearest point is 12, whose value is 20 + 12 % 10 = 22. That curve is far
    // closer to 23 than the second group's 45.
    const QPointF nearLower = PixelOf(*view, 12.3, 23);
    const TDataViewInteraction::THit lower = interaction->HitTest(nearLower);
    EXPECT_EQ(lower.Group, 0);
    EXPECT_EQ(lower.Point, 12);
    EXPECT_EQ(lower.Row, 12);
    const TDataViewInteraction::THit upper = interaction->HitTest(PixelOf(*view, 12.3, 43));
    EXPECT_EQ(upper.Group, 1);
    // This is point 12 of group 1: 50 rows before it plus 12 gives row 62.
    EXPECT_EQ(upper.Row, 62);

    interaction->HoverAt(nearLower);
    ASSERT_TRUE(view->Chart()->TracerShown());
    EXPECT_EQ(view->Chart()->TracerCoords(), QPointF(12, 22));
    // The tracer text is the group name, the reading number counted from 1, the value with its
    // unit, and the date and time.
    EXPECT_EQ(view->Chart()->TracerText(), "Live\nReading 13\n22 " + C + "\n2026-12-17 10:00:12");
    interaction->HoverAt(QPointF(1, 1));
    EXPECT_FALSE(view->Chart()->TracerShown()) << "outside the plot";

    // The same through the mouse: moving shows it, leaving the chart hides it.
    Mouse(*view, QEvent::MouseMove, PixelOf(*view, 30, 44), Qt::NoButton);
    ASSERT_TRUE(view->Chart()->TracerShown());
    // Near the value 44 the nearest curve is the second group's, which has the value 45.
    EXPECT_EQ(view->Chart()->TracerCoords(), QPointF(30, 45));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->Chart(), &leave);
    EXPECT_FALSE(view->Chart()->TracerShown());
}

TEST_F(ChartInteractionTest, TimeAxisPlacesAFileAcrossMidnightAndIsRemembered)
{
    const QString file = WriteFile("night.lab", "2026-12-17,23:59:58,20.0,0.95,C\r\n"
                                                "2026-12-17,23:59:59,20.5,0.95,C\r\n"
                                                "2026-12-18,00:00:00,21.0,0.95,C\r\n"
                                                "2026-12-18,00:00:02,21.5,0.95,C\r\n");
    auto view = NewView();
    ASSERT_TRUE(view->OpenData(file));
    view->Interaction()->SetTimeAxis(true);
    Settle(*view);
    ASSERT_TRUE(view->Chart()->TimeAxis());

    const double midnight = 20805.0 * 86400; // 2026-12-18 00:00
    const auto points = view->Chart()->Series(0)->data();
    ASSERT_EQ(points->size(), 4);
    // The keys are seconds, so the two-second gap before the last reading is kept rather than made
    // even.
    const double keys[] = {midnight - 2, midnight - 1, midnight, midnight + 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(points->at(i)->key, keys[i]) << i;
    EXPECT_EQ(Bottom(*view), QCPRange(midnight - 2, midnight + 2));

    // Labels name the second and, as the range crosses midnight, the day.
    const QVector<QString> labels = view->Chart()->xAxis->tickVectorLabels();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_TRUE(labels.contains("00:00:00\n2026-12-18")) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains("23:59:59\n2026-12-17")) << labels.join(" | ").toStdString();

    // The value under the mouse is found by time.
    const TDataViewInteraction::THit hit = view->Interaction()->HitTest(PixelOf(*view, midnight + 1.2, 21));
    // At midnight + 1.2 the last reading is 0.8 s away and the midnight reading 1.2 s away, so row
    // 3 wins.
    EXPECT_EQ(hit.Row, 3);

    EXPECT_TRUE(TChartViewConfig::Load().TimeAxis);
    auto second = NewView();
    EXPECT_TRUE(second->Chart()->TimeAxis()) << "a new view starts as the user left it";
    EXPECT_TRUE(second->Interaction()->TimeAxisAction()->isChecked());

    view->Interaction()->SetTimeAxis(false);
    Settle(*view);
    // Switching the time axis off turns the keys back into indexes 0..3.
    EXPECT_EQ(view->Chart()->Series(0)->data()->at(3)->key, 3);
    EXPECT_EQ(Bottom(*view), QCPRange(0, 3));
    EXPECT_FALSE(TChartViewConfig::Load().TimeAxis);
}

TEST_F(ChartInteractionTest, UnreadableTimesFallBackToIndexesWithANotice)
{
    const QString good = WriteFile("good.lab", "2026-12-17,10:00:00,20.0,0.95,C\r\n2026-12-17,10:00:05,21,0.95,C\r\n");
    const QString bad = WriteFile("bad.lab", "2026-12-17,10:00:00,20.0,0.95,C\r\n2026-12-17,later,21,0.95,C\r\n");
    auto view = NewView();
    view->Interaction()->SetTimeAxis(true);
    ASSERT_TRUE(view->OpenData(good));
    EXPECT_TRUE(view->Chart()->TimeAxis());
    EXPECT_TRUE(view->Chart()->Notice().isEmpty());

    ASSERT_TRUE(view->OpenData(bad));
    Settle(*view);
    EXPECT_FALSE(view->Chart()->TimeAxis());
    EXPECT_FALSE(view->Chart()->Notice().isEmpty());
    // One unreadable time puts every series back on indexes, including the readable file, whose
    // second key would otherwise be 5 s later.
    EXPECT_EQ(view->Chart()->Series(0)->data()->at(1)->key, 1);
    EXPECT_EQ(view->Chart()->Series(1)->data()->at(1)->key, 1);
    EXPECT_TRUE(view->Interaction()->TimeAxisAction()->isChecked()) << "the choice stays";

    // A reading that arrives with an unreadable time does the same.
    view->ClearData();
    EXPECT_TRUE(view->Chart()->TimeAxis()) << "a cleared view starts over with the time axis";
    EXPECT_TRUE(view->Chart()->Notice().isEmpty());
    view->AppendData(C, "0.95", "2026-12-17", "10:00:00", 20);
    // Empty date and time count as unreadable, yet the reading is still plotted, as the size of 2
    // shows.
    view->AppendData(C, "0.95", "", "", 21);
    EXPECT_FALSE(view->Chart()->TimeAxis());
    EXPECT_FALSE(view->Chart()->Notice().isEmpty());
    EXPECT_EQ(view->Chart()->Series(0)->data()->size(), 2);
}

TEST_F(ChartInteractionTest, LegendNamesEachGroupInItsColour)
{
    const QString a = WriteFile("oven.lab", "2026-12-17,10:00:00,20.0,0.95,C\r\n");
    const QString b = WriteFile("cold room.lab", "2026-12-17,10:00:00,4.0,0.95,C\r\n");
    auto view = NewView();
    EXPECT_FALSE(view->Chart()->legend->visible()) << "no legend unless switched on";
    QStringList titles;
    QObject::connect(view->Interaction(), &TDataViewInteraction::documentTitleChanged,
                     [&titles](const QString& title) { titles << title; });
    ASSERT_TRUE(view->OpenData(a));
    ASSERT_TRUE(view->OpenData(b));
    // The appended group is named "Live", and its name does not enter the document title.
    view->NewSeries();
    view->AppendData("0.95", 30);

    view->Interaction()->SetLegend(true);
    Settle(*view);
    QCPLegend* legend = view->Chart()->legend;
    ASSERT_TRUE(legend->visible());
    ASSERT_EQ(legend->itemCount(), 3);
    const QString names[] = {"oven.lab", "cold room.lab", "Live"};
    for (int i = 0; i < 3; ++i) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->plottable()->name(), names[i]);
        // Legend items follow the group order, each drawn in the default colour at its group's
        // index.
        EXPECT_EQ(item->plottable()->pen().color(), TDataChart::DefaultSeriesColors()[i]);
    }
    EXPECT_EQ(view->Interaction()->DocumentTitle(), "oven.lab, cold room.lab");
    // Checks that the signal fired and that its last title matches DocumentTitle.
    EXPECT_EQ(titles.value(titles.size() - 1), "oven.lab, cold room.lab");

    view->Interaction()->SetReadingsName("Import");
    // The name applies to the live group, which is series 2 here.
    EXPECT_EQ(view->Chart()->Series(2)->name(), "Import");

    EXPECT_TRUE(TChartViewConfig::Load().Legend);
    view->ClearData();
    EXPECT_EQ(view->Interaction()->DocumentTitle(), "");
    EXPECT_EQ(titles.last(), "");
}

TEST_F(ChartInteractionTest, ClickingAPointSelectsItsRowAndAChosenRowIsMarked)
{
    auto view = NewView();
    AddReadings(*view, 40);
    QTableView* grid = view->Grid();
    // Clears any mark before the checks start.
    view->Interaction()->MarkRow(-1);

    // Rows selected by the view itself (the newest reading) leave the chart unmarked.
    EXPECT_EQ(grid->currentIndex().row(), 39);
    EXPECT_FALSE(view->Chart()->MarkShown());

    // At key 17.2 the nearest point is 17, whose value is 20 + 7 = 27.
    const QPointF at = PixelOf(*view, 17.2, 27);
    Mouse(*view, QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(*view, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    EXPECT_EQ(grid->currentIndex().row(), 17);
    EXPECT_EQ(view->Table().CurrentRow(), 17);
    ASSERT_TRUE(view->Chart()->MarkShown());
    EXPECT_EQ(view->Chart()->MarkCoords(), QPointF(17, 27));

    grid->selectionModel()->setCurrentIndex(grid->model()->index(5, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Choosing a row in the grid moves the mark the other way round, to point 5 and value 25.
    EXPECT_EQ(view->Chart()->MarkCoords(), QPointF(5, 25));

    // A row whose point lies outside the x range shown brings it into the middle.
    const TChartRange::TAxes whole = view->Chart()->Axes();
    view->ZoomChart(TChartRange::ZoomInPercent);
    view->ZoomChart(TChartRange::ZoomInPercent); // 14.04 .. 24.96
    grid->selectionModel()->setCurrentIndex(grid->model()->index(33, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_NEAR(Bottom(*view).center(), 33, 1e-9);
    // Two zoom steps of 0.6 each give 0.36 of the 0..39 range. The size is kept while the centre
    // moves to row 33.
    EXPECT_NEAR(Bottom(*view).size(), 39 * 0.36, 1e-9);
    view->ResetZoom();
    ExpectSameAxes(view->Chart()->Axes(), whole);
    grid->selectionModel()->setCurrentIndex(grid->model()->index(5, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(Bottom(*view), QCPRange(0, 39)) << "a point in view moves nothing";

    // A unit change moves the mark with its point.
    FOption->SetTempUnit(TTempUnit::Fahrenheit);
    view->ChangeTempUnit();
    // 25 ℃ is 77 ℉, so the mark is recomputed from its point in the new unit.
    EXPECT_EQ(view->Chart()->MarkCoords(), QPointF(5, 77));
    // Restores the shared option for the code that follows.
    FOption->SetTempUnit(TTempUnit::Celsius);
}

TEST_F(ChartInteractionTest, ClearShowsTheAxesOfANewView)
{
    auto fresh = NewView();
    // An empty view's axes are the reference that a cleared view must match.
    const TChartRange::TAxes initial = fresh->Chart()->Axes();

    auto view = NewView();
    AddReadings(*view, 30);
    Wheel(*view, PixelOf(*view, 5, 22), 360);
    view->ZoomChart(TChartRange::ZoomInPercent);
    view->ClearData();
    Settle(*view);
    ExpectSameAxes(view->Chart()->Axes(), initial);
    // Clearing also drops the saved zoom from the wheel and the button.
    EXPECT_FALSE(view->ZoomState().HasSaved()) << "Reset Zoom has nothing to undo";

    AddReadings(*view, 10);
    EXPECT_EQ(Bottom(*view), QCPRange(0, 9)) << "new readings are fitted again";
}

} // namespace

namespace {

TEST(ChartViewConfigTest, ChoicesReadBackAndBadValuesReadAsOff)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.ini");
    // With no file, Load returns a default-constructed config.
    EXPECT_EQ(TChartViewConfig::Load(path), TChartViewConfig{}) << "no file";

    // Another section and a key of the Config section are already present, so the test can check
    // that Save only adds its own keys.
    writeBytes(path, "[Pyrmo]\r\nSerialPort=3\r\n[Config]\r\nlanguage=English\r\n");
    const TChartViewConfig on{true, true};
    ASSERT_TRUE(on.Save(path));
    EXPECT_EQ(TChartViewConfig::Load(path), on);
    const QByteArray bytes = readBytes(path);
    EXPECT_TRUE(bytes.contains("SerialPort=3") && bytes.contains("language=English")) << "the rest stays";
    EXPECT_TRUE(bytes.contains("ChartTimeAxis=1") && bytes.contains("ChartLegend=1"));

    const struct
    {
        const char* value;
        bool on;
    } cases[] = {{"1", true}, {"2", true}, {"0", false}, {"yes", false}, {"", false}, {"0x1", true}};
    for (const auto& c : cases) {
        writeBytes(path, QByteArray("[Config]\r\nChartLegend=") + c.value + "\r\n");
        EXPECT_EQ(TChartViewConfig::Load(path).Legend, c.on) << c.value;
        // A key that is missing from the file reads as off.
        EXPECT_FALSE(TChartViewConfig::Load(path).TimeAxis);
    }

    // A file that cannot be written: false, and the reason queued for the user.
    ErrorReports::TakeAll();
    EXPECT_FALSE(on.Save(dir.filePath("missing/folder/Config.ini")));
    EXPECT_EQ(ErrorReports::Count(), 1);
    // Leaves the queue empty for the tests after this one.
    ErrorReports::TakeAll();
}

} // namespace
