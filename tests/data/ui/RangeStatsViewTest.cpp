/*
 * Tests the data view's range statistics window, the grid's copy menu, the statistics label,
 * column widths after opening a file, and CSV export. Each test fills the view through the
 * fixture's form, drives it through its chart axis, grid selection or menu actions, and reads the
 * results back from the window's table, caption and note, the clipboard or the written file.
 * Changes to the zoom or the selection reach the window only after an event loop pass, so the
 * tests call processEvents before they check. Readings go in as two groups, and each statistics
 * table has one line per group followed by an "All" line.
 */
#include "data/ui/DataChart.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/RangeStatsDialog.h"
#include "data/ui/frmDataView.h"
#include "support/DataViewFixture.h"
#include "support/DeviceNodes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The degree Celsius sign, used as the unit of every reading and in every expected text.
const QString C = QStringLiteral("\u2103");

class RangeStatsViewTest : public TDataViewFixture
{
protected:
    void SetUp() override
    {
        TDataViewFixture::SetUp();
        // If the base fixture failed fatally, FView is never created, and the test body must not
        // run against it.
        if (HasFatalFailure())
            return;
        FView.reset(MakeForm<TfrmDataView>());
        FView->resize(1200, 700);
    }

    void TearDown() override
    {
        // The form is destroyed before the base teardown runs, so it never outlives the fixture
        // state it was made from.
        FView.reset();
        TDataViewFixture::TearDown();
    }

    // Two groups of readings, each with a gap: group 0 (rows 0..3) 10:00:00 20, 10:00:10 22,
    // 10:00:20 24.5, 10:05:00 30; group 1 (rows 4..6) 10:00:05 10, 10:00:15 12, 11:00:00 50.
    void FillTwoGroups()
    {
        const struct
        {
            const char* Time;
            double Value;
        } first[] = {{"10:00:00", 20}, {"10:00:10", 22}, {"10:00:20", 24.5}, {"10:05:00", 30}},
          second[] = {{"10:00:05", 10}, {"10:00:15", 12}, {"11:00:00", 50}};
        // Rows 0..3 go into the first group; NewSeries makes the following AppendData calls start
        // group 1, which covers rows 4..6.
        for (const auto& r : first)
            FView->AppendData(C, "0.95", "2026-12-17", QLatin1String(r.Time), r.Value);
        FView->NewSeries();
        for (const auto& r : second)
            FView->AppendData(C, "0.95", "2026-12-17", QLatin1String(r.Time), r.Value);
    }

    // The statistics window's table, line by line.
    QList<QStringList> Lines() const
    {
        QList<QStringList> lines;
        const QTableWidget* table = FView->RangeStatsWindow()->Table();
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList line;
            for (int c = 0; c < table->columnCount(); ++c)
                line << (table->item(r, c) ? table->item(r, c)->text() : QString());
            lines << line;
        }
        return lines;
    }

    void Select(int first, int last, QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Select)
    {
        const QAbstractItemModel* model = FView->Grid()->model();
        // The Rows flag selects whole rows. The default flag adds to the current selection, as a
        // Ctrl+click does, while ClearAndSelect replaces it.
        FView->Grid()->selectionModel()->select(
            QItemSelection(model->index(first, 0), model->index(last, TDataGridModel::ColumnCount - 1)),
            flags | QItemSelectionModel::Rows);
    }

    static QStringList Texts(const QList<QAction*>& actions)
    {
        QStringList texts;
        // Separators have empty text, so they are skipped to keep the list to the menu's real
        // entries.
        for (const QAction* a : actions)
            if (!a->isSeparator())
                texts << a->text();
        return texts;
    }

    std::unique_ptr<TfrmDataView> FView;
};

TEST_F(RangeStatsViewTest, TheVisibleRangeFollowsTheZoomPerGroupAndForAll)
{
    FillTwoGroups();
    // The chart's menu offers the window (the chart asks before it shows its menu).
    QMenu menu;
    // The chart emits this signal before it shows its menu, which lets the view add its own
    // actions to the menu.
    emit FView->Chart()->contextMenuFilling(&menu, QPointF(1, 20));
    EXPECT_TRUE(Texts(menu.actions()).contains("Statistics of the visible range..."))
        << Texts(menu.actions()).join('|').toStdString();

    // Points 1 and 2 of each group.
    FView->Chart()->xAxis->setRange(0.5, 2.5);
    // The x axis counts points within each group from 0, so the range 0.5..2.5 holds points 1 and
    // 2 of each group. The caption gives them 1-based as "2 to 3". Group 0 averages (22+24.5)/2 =
    // 23.25, shown as 23.2. Group 1 averages (12+50)/2 = 31. All four average 108.5/4 = 27.125,
    // shown as 27.1, and span 10:00:10 to 11:00:00, which is 0:59:50.
    FView->ShowRangeStats(TfrmDataView::TRangeSource::VisibleRange);
    ASSERT_NE(FView->RangeStatsWindow(), nullptr);
    EXPECT_EQ(FView->RangeStatsWindow()->Caption(), "Statistics of the visible range (2 to 3)");
    EXPECT_EQ(
        Lines(),
        (QList<QStringList>{
            {"Live", "2", "22 " + C, "24.5 " + C, "23.2 " + C, "2026-12-17 10:00:10", "2026-12-17 10:00:20", "0:00:10"},
            {"Live", "2", "12 " + C, "50 " + C, "31 " + C, "2026-12-17 10:00:15", "2026-12-17 11:00:00", "0:59:45"},
            {"All", "4", "12 " + C, "50 " + C, "27.1 " + C, "2026-12-17 10:00:10", "2026-12-17 11:00:00", "0:59:50"},
        }));

    // A zoom is taken at the next pass of the event loop, once however many came.
    FView->Chart()->xAxis->setRange(-0.5, 0.4);
    FView->Chart()->xAxis->setRange(-0.5, 0.5);
    // Before the event loop runs, the table still shows the earlier range.
    EXPECT_EQ(Lines().size(), 3);
    QCoreApplication::processEvents();
    ASSERT_EQ(Lines().size(), 3);
    // Only the last range (-0.5..0.5) counts, and it holds point 0 of each group: 20 at 10:00:00
    // and 10 at 10:00:05, with an average of 15.
    EXPECT_EQ(Lines()[2], (QStringList{"All", "2", "10 " + C, "20 " + C, "15 " + C, "2026-12-17 10:00:00",
                                       "2026-12-17 10:00:05", "0:00:05"}));

    // Beyond the readings: said so.
    FView->Chart()->xAxis->setRange(10, 20);
    // Each group holds at most 4 points (indices 0..3), so the range 10..20 holds none. The table
    // is then empty and the note explains why.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(FView->RangeStatsWindow()->Note(), "No readings in this range.");
}

TEST_F(RangeStatsViewTest, TheSelectionAcrossTheGapAndAllRowsWithoutOne)
{
    FillTwoGroups();
    FView->Grid()->selectionModel()->clearSelection();
    FView->ShowRangeStats(TfrmDataView::TRangeSource::Selection);
    // With nothing selected, the window falls back to all seven rows: 168.5/7 = 24.07, shown as
    // 24.1, over the full hour.
    EXPECT_EQ(FView->RangeStatsWindow()->Caption(), "Statistics of all rows (none selected)");
    EXPECT_EQ(Lines().back(), (QStringList{"All", "7", "10 " + C, "50 " + C, "24.1 " + C, "2026-12-17 10:00:00",
                                           "2026-12-17 11:00:00", "1:00:00"}));

    // Row 3 (10:05:00, 30) is the last row of group 0 and row 4 (10:00:05, 10) is the first of
    // group 1, so the selection crosses the gap between the groups. The "All" line spans from the
    // earlier time to the later one, 0:04:55.
    Select(3, 4, QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();
    EXPECT_EQ(FView->RangeStatsWindow()->Caption(), "Statistics of the selection (rows: 2)");
    EXPECT_EQ(
        Lines(),
        (QList<QStringList>{
            {"Live", "1", "30 " + C, "30 " + C, "30 " + C, "2026-12-17 10:05:00", "2026-12-17 10:05:00", "0:00:00"},
            {"Live", "1", "10 " + C, "10 " + C, "10 " + C, "2026-12-17 10:00:05", "2026-12-17 10:00:05", "0:00:00"},
            {"All", "2", "10 " + C, "30 " + C, "20 " + C, "2026-12-17 10:00:05", "2026-12-17 10:05:00", "0:04:55"},
        }));
}

TEST_F(RangeStatsViewTest, TheGridMenuCopiesTheSelectedRowsOrAll)
{
    FillTwoGroups();
    EXPECT_EQ(Texts(FView->GridMenu()->actions()),
              (QStringList{"Copy rows", "Statistics of the selection...", "Statistics of the visible range..."}));
    // "Copy rows" is the first action, as the menu text check above shows.
    QAction* copy = FView->GridMenu()->actions().constFirst();

    // Two rows apart (as Ctrl+click selects them).
    Select(1, 1, QItemSelectionModel::ClearAndSelect);
    Select(5, 5);
    copy->trigger();
    // Grid rows 1 and 5 are copied with their 1-based record numbers 2 and 6. Columns are
    // tab-separated and each line ends with a newline.
    EXPECT_EQ(QApplication::clipboard()->text(), "RecNo\tMeaValue\tUnit\tEms\tTime\tDate\n"
                                                 "2\t22\t"
                                                     + C
                                                     + "\t0.95\t10:00:10\t2026-12-17\n"
                                                       "6\t12\t"
                                                     + C + "\t0.95\t10:00:15\t2026-12-17\n");
    FView->Grid()->selectionModel()->clearSelection();
    copy->trigger();
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    // Splitting on the final newline adds an empty last element, so 1 title line + 7 rows + 1 = 9
    // parts.
    ASSERT_EQ(lines.size(), 9); // the titles, seven rows and the end of the last line
    EXPECT_EQ(lines[7], "7\t50\t" + C + "\t0.95\t11:00:00\t2026-12-17");
}

TEST_F(RangeStatsViewTest, TheFiguresAreLabelledBesideTheBoxes)
{
    FillTwoGroups();
    EXPECT_EQ(FView->MinValueEdit()->text(), "10"); // the boxes stay as they were
    EXPECT_EQ(FView->MaxValueEdit()->text(), "50");
    EXPECT_EQ(FView->StatisticsLabel()->text(), "Min 10 " + C + "  Max 50 " + C + "  Avg 24.1 " + C);
    // The comma becomes the decimal separator, so the next figures are formatted with it. The new
    // minimum is 0,5 and the average is 169/8 = 21.125, shown as 21,1.
    TPublicHelper::SetNumberSeparators(",", ".");
    FView->AppendData(C, "0.95", "2026-12-17", "11:00:01", 0.5);
    EXPECT_EQ(FView->StatisticsLabel()->text(), "Min 0,5 " + C + "  Max 50 " + C + "  Avg 21,1 " + C);
    FView->ClearData();
    // With no data left, the label is emptied rather than showing figures.
    EXPECT_TRUE(FView->StatisticsLabel()->text().isEmpty());
}

TEST_F(RangeStatsViewTest, AnOpenedFileShowsTimeAndDateWhole)
{
    const QString file = FDir.filePath("run.lab");
    QFile lab(file);
    ASSERT_TRUE(lab.open(QIODevice::WriteOnly));
    // 200 lines of date, time, value (20..26), emissivity and a unit field given as raw bytes. The
    // minutes wrap at 60, so times repeat.
    for (int i = 0; i < 200; ++i)
        lab.write(QStringLiteral("2026-12-17,10:%1:00,%2,0.95,\xA1\xE6\r\n")
                      .arg(i % 60, 2, 10, QLatin1Char('0'))
                      .arg(20 + i % 7)
                      .toLatin1());
    lab.close();
    // The form is shown and events are processed first, so the grid has a real viewport width when
    // the file is opened.
    FView->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(FView->OpenData(file));
    QCoreApplication::processEvents();

    const QTableView* grid = FView->Grid();
    const QFontMetrics metrics = grid->fontMetrics();
    for (int c : {int(TDataGridModel::colTime), int(TDataGridModel::colDate)}) {
        SCOPED_TRACE(c);
        const QString text = grid->model()->index(0, c).data().toString();
        // Each Time and Date column must be wider than its first cell's text by at least 6 pixels.
        EXPECT_GE(grid->columnWidth(c), metrics.horizontalAdvance(text) + 6) << text.toStdString();
        // Whole in the grid's view, without scrolling.
        EXPECT_LE(grid->columnViewportPosition(c) + grid->columnWidth(c), grid->viewport()->width());
    }
}

TEST_F(RangeStatsViewTest, CsvFromTheWindowWithTheFileColumnAndTheChoiceRemembered)
{
    FillTwoGroups();
    // The comma decimal separator shows up in the CSV as "0,95" and "24,5", with ';' between the
    // fields.
    TPublicHelper::SetNumberSeparators(",", ".");
    QStringList asked;
    QString chosen = FDir.filePath("readings.csv");
    // The file dialog is answered here. Each call records the filter it was offered and returns
    // whatever `chosen` holds at that moment.
    FDialogs->AnswerFiles([&](QWidget*, bool, const QString& filter) {
        asked << filter;
        return chosen;
    });
    EXPECT_EQ(FView->ExportData(), chosen);
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
    QFile csv(chosen);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    csv.close();
    // The file starts with the UTF-8 byte order mark. The File column names the source of each
    // row, which is "Live" for appended data.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                 "Date;Time;MeaValue;Ems;Unit;File\r\n"
                                 "2026-12-17;10:00:00;20;0,95;℃;Live\r\n"
                                 "2026-12-17;10:00:10;22;0,95;℃;Live\r\n"
                                 "2026-12-17;10:00:20;24,5;0,95;℃;Live\r\n"))
        << bytes.toStdString();
    // One header line plus seven rows, each ended with CRLF.
    EXPECT_EQ(bytes.count("\r\n"), 8);
    // Taken as the format offered first from now on.
    EXPECT_EQ(FView->Options().View.ExportFormat, "csv");
    chosen.clear();
    // With `chosen` now empty, this second export only checks that the dialog now offers CSV
    // first.
    FView->ExportData();
    EXPECT_EQ(asked, (QStringList{"*.xls *.xlsx;;*.csv", "*.csv;;*.xls *.xlsx"}));

    // A device that refuses: the user is told, nothing is left behind.
    const QString full = FDir.filePath("full.csv");
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(full, DeviceNodes::TKind::Full));
    // The device accepts opening but fails writes for lack of space. The system's error text must
    // reach the single message shown to the user.
    EXPECT_FALSE(FView->ExportData(full, -1));
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages[0].contains("No space left on device")) << FMessages[0].toStdString();
}

} // namespace
