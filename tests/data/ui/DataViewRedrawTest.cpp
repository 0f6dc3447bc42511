// When the data view draws: readings go into the table, grid model and chart series at once,
// while following the current record and replotting happen once per redraw, a burst of
// readings drawn once, a stream a few times a second, a save never held up by a redraw.

#include "data/core/LabFile.h"
#include "data/ui/DataChart.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/RedrawGate.h"
#include "data/ui/frmDataView.h"
#include "support/DataViewFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString C = QStringLiteral("\u2103");

// Counts how often a header has a section measured.
class TMeasureCounter : public QProxyStyle
{
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type == CT_HeaderSection)
            ++Measured;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    mutable int Measured = 0;
};

class DataViewRedrawTest : public TDataViewFixture
{
protected:
    // A view on the screen with nothing left to draw.
    std::unique_ptr<TfrmDataView> ShownView()
    {
        std::unique_ptr<TfrmDataView> view(MakeForm<TfrmDataView>());
        view->resize(900, 500);
        view->show();
        Settle(*view);
        return view;
    }

    // Turns the event loop until the view has drawn what waits (a few seconds at most).
    static bool Settle(TfrmDataView& view)
    {
        QElapsedTimer clock;
        clock.start();
        do
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        while (view.Redraws()->Pending() && clock.elapsed() < 5000);
        QApplication::processEvents();
        return !view.Redraws()->Pending();
    }

    static double Value(int i) { return 20.0 + (i % 13) * 0.5; }

    // Readings 0 .. count - 1 of the 13-step saw, without a turn of the event loop between them.
    static void AppendBurst(TfrmDataView& view, int count)
    {
        for (int i = 0; i < count; ++i)
            view.AppendData(C, "0.95", "2024-04-03", QStringLiteral("14:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')),
                            Value(i));
    }

    // What the user sees after the redraw: every reading in the chart and the grid, the last
    // one current, its figures in the summary bar.
    static void ExpectShowsAll(TfrmDataView& view, int count)
    {
        ASSERT_EQ(view.Chart()->SeriesCount(), 1);
        EXPECT_EQ(view.Chart()->Series(0)->data()->size(), count);
        EXPECT_DOUBLE_EQ(view.Chart()->Series(0)->data()->at(count - 1)->value, Value(count - 1));
        if (count > 1) {
            EXPECT_DOUBLE_EQ(view.Chart()->xAxis->range().upper, count - 1);
        }
        EXPECT_EQ(view.GridModel()->rowCount(), count);
        EXPECT_EQ(view.Grid()->currentIndex().row(), count - 1);
        EXPECT_EQ(view.RecordsEdit()->text(), QString::number(count));
        EXPECT_EQ(view.MinValueEdit()->text(), "20");
        EXPECT_EQ(view.MaxValueEdit()->text(), count >= 13 ? "26" : QString::number(Value(count - 1)));
    }
};

// 80 readings in one pass of the event loop (as an import delivers them): one follow of the
// current record and one replot, showing all 80.
TEST_F(DataViewRedrawTest, BurstOfReadingsIsDrawnOnce)
{
    auto view = ShownView();
    QSignalSpy replots(view->Chart(), &QCustomPlot::afterReplot);
    QSignalSpy follows(view->Grid()->selectionModel(), &QItemSelectionModel::currentRowChanged);

    AppendBurst(*view, 80);
    EXPECT_EQ(replots.count(), 0) << "nothing drawn before the event loop turns";
    EXPECT_EQ(follows.count(), 0);
    ASSERT_TRUE(Settle(*view));
    EXPECT_EQ(replots.count(), 1);
    EXPECT_EQ(follows.count(), 1);
    ExpectShowsAll(*view, 80);
}

// A stream: after a redraw the next waits for the interval; the reading that waits is drawn
// once it passed, and a gesture meanwhile draws at once, the waiting readings with it.
TEST_F(DataViewRedrawTest, StreamIsDrawnAtMostOncePerIntervalAndTheLastReadingAlways)
{
    auto view = ShownView();
    TRedrawGate& gate = *view->Redraws();
    EXPECT_EQ(gate.Interval(), TRedrawGate::DefaultIntervalMs);
    gate.SetInterval(60 * 60 * 1000); // an hour: nothing waits for it in this test
    QSignalSpy replots(view->Chart(), &QCustomPlot::afterReplot);

    AppendBurst(*view, 1);
    ASSERT_TRUE(Settle(*view)) << "the first reading of a quiet view is drawn on the next pass";
    EXPECT_EQ(replots.count(), 1);
    ExpectShowsAll(*view, 1);

    view->AppendData(C, "0.95", "2024-04-03", "14:01:00", Value(1));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(gate.Pending());
    EXPECT_EQ(replots.count(), 1) << "within the interval the reading waits";
    EXPECT_EQ(view->Grid()->currentIndex().row(), 0);
    EXPECT_EQ(view->RecordsEdit()->text(), "2") << "the figures do not wait";

    gate.SetInterval(0); // the interval has passed
    ASSERT_TRUE(Settle(*view));
    EXPECT_EQ(replots.count(), 2);
    ExpectShowsAll(*view, 2);

    // A gesture is drawn on the next pass, with the reading that waited.
    gate.SetInterval(60 * 60 * 1000);
    view->AppendData(C, "0.95", "2024-04-03", "14:02:00", Value(2));
    view->MoveChart(Qt::Vertical, TChartRange::MovePercent);
    ASSERT_TRUE(Settle(*view));
    EXPECT_EQ(replots.count(), 3);
    ExpectShowsAll(*view, 3);
}

// Rows coming in do not have the grid's row header measured: its rows keep one fixed height.
TEST_F(DataViewRedrawTest, RowHeaderIsNotMeasuredPerReading)
{
    auto view = ShownView();
    QHeaderView* rows = view->Grid()->verticalHeader();
    TMeasureCounter counter;
    rows->setStyle(&counter);
    for (int i = 0; i < 30; ++i) {
        AppendBurst(*view, 1);
        view->Redraws()->Flush(); // drawn reading by reading, as at a slow interval
        ASSERT_EQ(view->Grid()->currentIndex().row(), i);
    }
    QApplication::processEvents();
    EXPECT_EQ(counter.Measured, 0);
    EXPECT_EQ(rows->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(rows->sectionSize(0), rows->defaultSectionSize());
    EXPECT_EQ(rows->sectionSize(29), rows->defaultSectionSize());
    rows->setStyle(nullptr);
}

// A save while a redraw waits: the file holds every reading, nothing is replotted during the
// save, and afterwards the view shows every reading.
TEST_F(DataViewRedrawTest, SaveWhileARedrawWaitsWritesEverythingAndDrawsAfter)
{
    auto view = ShownView();
    QSignalSpy replots(view->Chart(), &QCustomPlot::afterReplot);
    AppendBurst(*view, 80);
    ASSERT_TRUE(view->Redraws()->Pending());

    const QString file = FDir.filePath("pending.lab");
    ASSERT_TRUE(view->SaveData(file, -1));
    EXPECT_EQ(replots.count(), 0) << "the save did not replot";

    TMeasureTable saved;
    const TLabFile::TOpenResult read = TLabFile::Open(file, saved, TTempUnit::Celsius);
    ASSERT_TRUE(read.Ok());
    ASSERT_EQ(saved.RecordCount(), 80);
    for (int i = 0; i < 80; ++i)
        EXPECT_DOUBLE_EQ(saved.MeaValue(i), Value(i)) << i;

    ASSERT_TRUE(Settle(*view));
    EXPECT_EQ(replots.count(), 1);
    ExpectShowsAll(*view, 80);
    EXPECT_TRUE(view->isEnabled());
}

} // namespace
