// The live chart: following the last minutes (and its pause), readings without a time of their
// own shown by reading number, gaps drawn as breaks, and the grid painting only the rows that
// come in.

#include "data/core/DataSet.h"
#include "data/ui/ChartGaps.h"
#include "data/ui/DataChart.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/DataGridView.h"
#include "data/ui/RedrawGate.h"
#include "data/ui/frmDataView.h"
#include "support/DataViewFixture.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const QString C = QStringLiteral("\u2103");

// Records the regions a widget is painted in.
class TPaintRecorder : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            Painted += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
    QRegion Painted;
};

class LiveChartTest : public TDataViewFixture
{
protected:
    std::unique_ptr<TfrmDataView> ShownView()
    {
        std::unique_ptr<TfrmDataView> view(MakeForm<TfrmDataView>());
        view->resize(900, 500);
        view->show();
        Settle(*view);
        return view;
    }

    static void Settle(TfrmDataView& view)
    {
        QElapsedTimer clock;
        clock.start();
        do
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        while (view.Redraws()->Pending() && clock.elapsed() < 5000);
        QApplication::processEvents();
    }

    static QDateTime Start() { return QDateTime(QDate(2024, 4, 3), QTime(10, 0, 0), Qt::UTC); }

    static double Value(int i) { return 20.0 + (i % 13) * 0.5; }

    // `count` readings of group `group`, `step` seconds apart from `from`, each announced alone
    // as a live reading is.
    static void AppendLive(TfrmDataView& view, int group, const QDateTime& from, int count, int step = 2)
    {
        for (int i = 0; i < count; ++i) {
            const QDateTime at = from.addSecs(qint64(i) * step);
            view.DataSet()->AppendReading(C, "0.95", at.toString("yyyy-MM-dd"), at.toString("HH:mm:ss"), Value(i),
                                          group, TTempUnit::Celsius);
        }
    }

    static double Seconds(const QDateTime& at) { return double(at.toSecsSinceEpoch()); }
};

// Following the last minute keeps [last - 1 min, last] in view as readings come in, on the time
// axis and (as the points taken in that minute) on the index axis.
TEST_F(LiveChartTest, FollowKeepsTheLastMinutesInView)
{
    auto view = ShownView();
    TDataChart& chart = *view->Chart();
    chart.SetFollow(true, 1);
    const int group = view->DataSet()->NewGroup();
    AppendLive(*view, group, Start(), 90); // three minutes, one reading every 2 s
    Settle(*view);
    // The last reading at +178 s; the first within a minute of it at +118 s, point 59.
    EXPECT_DOUBLE_EQ(chart.xAxis->range().lower, 59);
    EXPECT_DOUBLE_EQ(chart.xAxis->range().upper, 89);

    ASSERT_TRUE(chart.SetTimeAxis(true, *view->DataSet()));
    AppendLive(*view, group, Start().addSecs(180), 30);
    Settle(*view);
    const double last = Seconds(Start().addSecs(180 + 58));
    EXPECT_DOUBLE_EQ(chart.xAxis->range().upper, last);
    EXPECT_DOUBLE_EQ(chart.xAxis->range().lower, last - 60);
    EXPECT_FALSE(chart.Follow().Paused());

    // Off: every reading in view again.
    chart.SetFollow(false, 1);
    EXPECT_DOUBLE_EQ(chart.xAxis->range().lower, Seconds(Start()));
}

// The pause keeps the x range while readings keep coming in (into the grid and the chart's
// points); following again jumps to the newest.
TEST_F(LiveChartTest, PauseKeepsTheRangeWhileReadingsAppend)
{
    auto view = ShownView();
    TDataChart& chart = *view->Chart();
    chart.SetFollow(true, 1);
    const int group = view->DataSet()->NewGroup();
    AppendLive(*view, group, Start(), 40);
    Settle(*view);
    chart.PauseFollow(true);
    const QCPRange frozen = chart.xAxis->range();
    EXPECT_TRUE(chart.Follow().Paused());
    EXPECT_TRUE(chart.Notice().contains(TDataChart::TPartTexts().FollowPaused));

    AppendLive(*view, group, Start().addSecs(80), 40);
    Settle(*view);
    EXPECT_EQ(view->GridModel()->rowCount(), 80);
    EXPECT_EQ(chart.PointCount(0), 80);
    EXPECT_EQ(chart.xAxis->range(), frozen);

    chart.PauseFollow(false);
    EXPECT_DOUBLE_EQ(chart.xAxis->range().upper, 79);
    EXPECT_TRUE(chart.Notice().isEmpty());
}

// A zoom or scroll of the user while following pauses it, says so, and keeps the user's range
// as readings come in.
TEST_F(LiveChartTest, UserZoomPausesFollowing)
{
    auto view = ShownView();
    TDataChart& chart = *view->Chart();
    chart.SetFollow(true, 1);
    const int group = view->DataSet()->NewGroup();
    AppendLive(*view, group, Start(), 60);
    Settle(*view);
    QSignalSpy changed(&chart, &TDataChart::followChanged);

    view->ZoomChart(TChartRange::ZoomInPercent);
    EXPECT_EQ(chart.Follow().Pause(), TChartFollow::TPause::Gesture);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(chart.Notice().contains(TDataChart::TPartTexts().FollowGesture));
    const QCPRange zoomed = chart.xAxis->range();
    AppendLive(*view, group, Start().addSecs(120), 20);
    Settle(*view);
    EXPECT_EQ(chart.xAxis->range(), zoomed);

    // A scroll of the value axis alone pauses as well, and keeps x where following had it.
    chart.PauseFollow(false);
    const QCPRange followed = chart.xAxis->range();
    EXPECT_DOUBLE_EQ(followed.upper, 79);
    view->MoveChart(Qt::Vertical, TChartRange::MovePercent);
    EXPECT_TRUE(chart.Follow().Paused());
    AppendLive(*view, group, Start().addSecs(160), 5);
    Settle(*view);
    EXPECT_EQ(chart.xAxis->range(), followed);
}

// A group whose readings all share one date and time (a download from the thermometer's
// memory) sits by reading number on the top axis beside a timed group on the time axis, with
// the notice; so does a group said to be from memory while it is imported.
TEST_F(LiveChartTest, MemoryReadingsOnTheTimeAxisAreShownByNumber)
{
    auto view = ShownView();
    TDataChart& chart = *view->Chart();
    const int timed = view->DataSet()->NewGroup();
    AppendLive(*view, timed, Start(), 30);
    const int memory = view->DataSet()->NewGroup();
    AppendLive(*view, memory, Start().addSecs(3600), 80, 0); // 80 readings at one time
    Settle(*view);
    ASSERT_TRUE(chart.SetTimeAxis(true, *view->DataSet()));
    Settle(*view);

    EXPECT_FALSE(chart.ShownByNumber(timed));
    ASSERT_TRUE(chart.ShownByNumber(memory));
    EXPECT_EQ(chart.Series(memory)->keyAxis(), chart.xAxis2);
    QSharedPointer<QCPGraphDataContainer> points = chart.Series(memory)->data();
    ASSERT_EQ(points->size(), 80);
    EXPECT_DOUBLE_EQ(points->at(0)->key, 0);
    EXPECT_DOUBLE_EQ(points->at(79)->key, 79);
    EXPECT_DOUBLE_EQ(chart.xAxis2->range().upper, 79);
    EXPECT_TRUE(chart.xAxis2->tickLabels());
    EXPECT_DOUBLE_EQ(chart.xAxis->range().lower, Seconds(Start()));
    EXPECT_DOUBLE_EQ(chart.xAxis->range().upper, Seconds(Start().addSecs(58)));
    EXPECT_TRUE(chart.Notice().contains(TDataChart::TPartTexts().ByNumber));
    const int firstMemoryRow = 30;
    EXPECT_DOUBLE_EQ(chart.RowKey(firstMemoryRow + 5), 5);

    // An import said to be from memory is shown by number from its first reading on.
    const int imported = view->DataSet()->NewGroup();
    AppendLive(*view, imported, Start().addSecs(7200), 1);
    chart.SetUntimedGroup(imported);
    AppendLive(*view, imported, Start().addSecs(7201), 9, 1);
    Settle(*view);
    EXPECT_TRUE(chart.ShownByNumber(imported));
    EXPECT_DOUBLE_EQ(chart.Series(imported)->data()->at(9)->key, 9);

    // Back on the index axis: every group by index, the top axis the frame's edge again.
    ASSERT_FALSE(chart.SetTimeAxis(false, *view->DataSet()));
    EXPECT_FALSE(chart.ShownByNumber(memory));
    EXPECT_EQ(chart.Series(memory)->keyAxis(), chart.xAxis);
    EXPECT_FALSE(chart.xAxis2->tickLabels());
    EXPECT_FALSE(chart.Notice().contains(TDataChart::TPartTexts().ByNumber));
}

// Two sessions an hour apart: on the time axis the line breaks between them (a point without
// value in the middle of the gap, no line pixels there), the figures stay those of the readings.
TEST_F(LiveChartTest, GapBetweenSessionsBreaksTheLine)
{
    auto view = ShownView();
    TDataChart& chart = *view->Chart();
    const int group = view->DataSet()->NewGroup();
    AppendLive(*view, group, Start(), 31);
    AppendLive(*view, group, Start().addSecs(3600), 31);
    Settle(*view);
    const double min = view->Min();
    const double max = view->Max();
    const double avg = view->Avg();
    ASSERT_EQ(chart.Series(0)->data()->size(), 62) << "no break on the index axis";

    auto expectBreak = [&](const char* how) {
        SCOPED_TRACE(how);
        QSharedPointer<QCPGraphDataContainer> points = chart.Series(0)->data();
        ASSERT_EQ(points->size(), 63);
        EXPECT_EQ(chart.BreakCount(0), 1);
        EXPECT_EQ(chart.PointCount(0), 62);
        EXPECT_DOUBLE_EQ(points->at(30)->key, Seconds(Start().addSecs(60)));
        EXPECT_TRUE(std::isnan(points->at(31)->value));
        const double middle = points->at(31)->key;
        EXPECT_GT(middle, points->at(30)->key);
        EXPECT_LT(middle, points->at(32)->key);
        EXPECT_DOUBLE_EQ(view->Min(), min);
        EXPECT_DOUBLE_EQ(view->Max(), max);
        EXPECT_DOUBLE_EQ(view->Avg(), avg);
        EXPECT_EQ(view->DataSet()->RecordCount(), 62);

        // No line pixels in the middle of the gap, line pixels within a session.
        chart.yAxis->setRange(15, 30);
        chart.replot();
        const QImage image = chart.grab().toImage();
        // The series is pure red; antialiased edges are reddish.
        auto linePixels = [&](double key) {
            const int x = int(std::lround(chart.xAxis->coordToPixel(key)));
            int n = 0;
            for (int y = chart.axisRect()->top(); y < chart.axisRect()->bottom(); ++y)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QColor c(image.pixel(x + dx, y));
                    if (c.red() > 200 && c.green() < 150 && c.blue() < 150)
                        ++n;
                }
            return n;
        };
        EXPECT_EQ(linePixels(middle), 0);
        EXPECT_GT(linePixels(Seconds(Start().addSecs(31))), 0);
    };

    // Placed anew when the time axis comes on, and appended live while it is on.
    ASSERT_TRUE(chart.SetTimeAxis(true, *view->DataSet()));
    expectBreak("time axis switched on");
    view->DataSet()->Clear();
    Settle(*view);
    ASSERT_TRUE(chart.TimeAxis());
    const int again = view->DataSet()->NewGroup();
    AppendLive(*view, again, Start(), 31);
    AppendLive(*view, again, Start().addSecs(3600), 31);
    Settle(*view);
    expectBreak("readings appended on the time axis");
}

TEST(ChartGapsTest, ThresholdAndBreaks)
{
    EXPECT_DOUBLE_EQ(ChartGaps::Threshold(2), 10);   // at least some seconds
    EXPECT_DOUBLE_EQ(ChartGaps::Threshold(60), 300); // five steps
    QVector<QCPGraphData> points;
    for (double key : {0.0, 60.0, 120.0, 180.0, 900.0, 960.0, 5000.0})
        points.append(QCPGraphData(key, 1));
    EXPECT_DOUBLE_EQ(ChartGaps::MedianStep(points), 60);
    EXPECT_EQ(ChartGaps::InsertBreaks(points, ChartGaps::Threshold(60)), 2);
    ASSERT_EQ(points.size(), 9);
    EXPECT_TRUE(std::isnan(points[4].value));
    EXPECT_DOUBLE_EQ(points[4].key, 540);
    EXPECT_TRUE(std::isnan(points[7].value));
    EXPECT_DOUBLE_EQ(points[7].key, 2980);
}

// A reading appended to a grid in view repaints its own row, not the rows above it; the row is
// painted (its text shows).
TEST_F(LiveChartTest, GridPaintsOnlyTheNewRow)
{
    auto view = ShownView();
    auto* grid = qobject_cast<TDataGridView*>(view->Grid());
    ASSERT_NE(grid, nullptr);
    const int group = view->DataSet()->NewGroup();
    AppendLive(*view, group, Start(), 5);
    Settle(*view);
    const QRect newRow(0, grid->rowViewportPosition(4) + grid->rowHeight(4), grid->viewport()->width(),
                       grid->rowHeight(4));
    const QImage before = grid->viewport()->grab(newRow).toImage();

    TPaintRecorder recorder;
    grid->viewport()->installEventFilter(&recorder);
    AppendLive(*view, group, Start().addSecs(10), 1);
    Settle(*view);
    grid->viewport()->removeEventFilter(&recorder);

    EXPECT_EQ(grid->LastAppendFirst(), 5);
    EXPECT_TRUE(recorder.Painted.contains(QRect(0, grid->rowViewportPosition(5), 20, grid->rowHeight(5))));
    EXPECT_FALSE(recorder.Painted.intersects(
        QRect(0, grid->rowViewportPosition(1), grid->viewport()->width(), grid->rowHeight(1))))
        << "rows above the new one are not painted again";
    const QImage after = grid->viewport()->grab(newRow).toImage();
    EXPECT_NE(before, after) << "the new row shows";
    EXPECT_EQ(grid->currentIndex().row(), 5) << "the current record is followed";
}

// While neither tracer nor mark shows, the chart draws into a single buffer, and a reading
// coming in is drawn there (its point shows in the painted chart); the tracer gets a buffer of its
// own while it shows, and gives it up when it goes.
TEST_F(LiveChartTest, ChartDrawsIntoOneBufferAndShowsEachNewReading)
{
    auto view = ShownView();
    TDataChart& chart = *view->Chart();
    const int group = view->DataSet()->NewGroup();
    AppendLive(*view, group, Start(), 20);
    Settle(*view);
    EXPECT_EQ(chart.PaintBufferCount(), 1);

    // A reading far above the others: the line climbs into the chart's top right corner once it
    // is drawn.
    view->DataSet()->AppendReading(C, "0.95", "2024-04-03", "10:00:40", 90, group, TTempUnit::Celsius);
    Settle(*view);
    EXPECT_DOUBLE_EQ(chart.yAxis->range().upper, 90);
    const QImage image = chart.grab().toImage();
    const int x = int(std::lround(chart.xAxis->coordToPixel(20)));
    const int y = int(std::lround(chart.yAxis->coordToPixel(90)));
    int red = 0;
    for (int dx = -6; dx <= 0; ++dx)
        for (int dy = 0; dy <= 30; ++dy) {
            const QColor c(image.pixel(x + dx, y + dy));
            if (c.red() > 200 && c.green() < 150 && c.blue() < 150)
                ++red;
        }
    EXPECT_GT(red, 0) << "the new reading is drawn";

    chart.ShowTracer(5, Value(5), Qt::red, QStringLiteral("hint"));
    chart.replot();
    EXPECT_GT(chart.PaintBufferCount(), 1);
    chart.HideTracer();
    chart.replot();
    EXPECT_EQ(chart.PaintBufferCount(), 1);
}

// A grid following a stream of readings past its bottom shows what a full repaint shows: the
// rows that stay in view move with the scrolling, none is drawn over another.
TEST_F(LiveChartTest, GridFollowingPastItsBottomShowsEveryRowWhole)
{
    auto view = ShownView();
    auto* grid = qobject_cast<TDataGridView*>(view->Grid());
    ASSERT_NE(grid, nullptr);
    const int group = view->DataSet()->NewGroup();
    for (int i = 0; i < 60; ++i) {
        AppendLive(*view, group, Start().addSecs(2 * i), 1);
        view->Redraws()->Flush();
        QApplication::processEvents();
    }
    Settle(*view);
    ASSERT_EQ(grid->currentIndex().row(), 59);
    ASSERT_GT(grid->verticalScrollBar()->value(), 0) << "the grid has scrolled";

    // What the screen shows (the window's backing store) against the grid painted anew.
    const QPoint at = grid->viewport()->mapTo(grid->window(), QPoint(0, 0));
    const QImage shown = grid->screen()
                             ->grabWindow(grid->window()->winId(), at.x(), at.y(), grid->viewport()->width(),
                                          grid->viewport()->height())
                             .toImage();
    ASSERT_FALSE(shown.isNull());
    const QImage fresh = grid->viewport()->grab().toImage().convertToFormat(shown.format());
    EXPECT_EQ(shown, fresh);
}

} // namespace
