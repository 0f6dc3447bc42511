/*
 * Tests a table model over a TMeasureTable. Rows show only after SyncRows, and their colours come
 * from the row's group and from an alarm source that gives two limits and two colours. Changes are
 * held back between Suspend and Resume. GridFixture appends a reading and syncs in one step, and
 * the tests check the colour roles of each cell, the pixels a QTableView paints, and the signals
 * sent for a bulk insert, a clear and a refresh asked for while suspended.
 */
#include "data/ui/DataGridModel.h"

#include "data/core/MeasureTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

const QString C = QStringLiteral("\u2103");
const QColor Low(0x008000);
const QColor High(0xFF0000);

struct GridFixture
{
    TMeasureTable table;
    TDataGridModel model{&table};

    GridFixture()
    {
        // The limits are 20 and 30. The rows below show 20.0 and 30.0 count as within range, and
        // 19.9 and 30.1 take the low and high text colours.
        model.SetAlarmSource([] { return TGridAlarm{20, 30, Low, High}; });
    }
    void Add(double value, int group)
    {
        table.Append(C, "0.95", "2024-04-03", "14:05:33", value, group);
        model.SyncRows();
    }
};

TEST(DataGridModelTest, RowColoursFollowGroupAndAlarms)
{
    GridFixture f;
    // With 13 series, groups 0 to 12 are coloured and group 13 is not.
    f.model.SetSeriesCount(13);
    const struct
    {
        double value;
        int group;
        QColor text; // invalid: the grid's own colour
        QColor background;
    } rows[] = {
        {19.9, 0, Low, QColor(0xFFFFFF)},
        {20.0, 1, QColor(), QColor(0xFFD9FF)},
        {30.0, 11, QColor(), QColor(0xE0CCE6)},
        {30.1, 12, High, QColor(0xFFFFFF)},
        {-5, 13, Low, QColor()}, // a group without a series stays uncoloured
    };
    for (const auto& r : rows)
        f.Add(r.value, r.group);
    ASSERT_EQ(f.model.rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        // Every column of a row carries the same colours.
        for (int col = 0; col < TDataGridModel::ColumnCount; ++col) {
            const QModelIndex i = f.model.index(row, col);
            EXPECT_EQ(i.data(Qt::ForegroundRole).value<QColor>(), rows[row].text);
            EXPECT_EQ(i.data(Qt::BackgroundRole).value<QColor>(), rows[row].background);
        }
    }
    EXPECT_EQ(f.model.index(3, TDataGridModel::colMeaValue).data().toString(), "30.1");
    // RecNo counts from 1, so row 3 is record 4.
    EXPECT_EQ(f.model.index(3, TDataGridModel::colRecNo).data().toInt(), 4);
    EXPECT_EQ(f.model.index(3, TDataGridModel::colUnit).data().toString(), C);
    EXPECT_EQ(f.model.index(3, TDataGridModel::colEms).data().toString(), "0.95");
    EXPECT_EQ(f.model.index(3, TDataGridModel::colTime).data().toString(), "14:05:33");
    EXPECT_EQ(f.model.index(3, TDataGridModel::colDate).data().toString(), "2024-04-03");

    // A series count of 0 turns off both roles, alarm colours included.
    f.model.SetSeriesCount(0);
    EXPECT_FALSE(f.model.index(0, 0).data(Qt::BackgroundRole).isValid()) << "no series, no colours";
    EXPECT_FALSE(f.model.index(0, 0).data(Qt::ForegroundRole).isValid());
}

TEST(DataGridModelTest, SelectedRowShowsTheSelectionColours)
{
    GridFixture f;
    f.model.SetSeriesCount(2);
    f.Add(35, 1);
    f.Add(35, 1);
    QTableView view;
    QPalette palette = view.palette();
    // Both the Active and the Inactive groups get the highlight, so the grab shows it whether or
    // not the window has focus.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(g, QPalette::Highlight, QColor(0x112233));
        palette.setColor(g, QPalette::HighlightedText, Qt::white);
    }
    view.setPalette(palette);
    view.setModel(&f.model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setShowGrid(false);
    view.resize(500, 200);
    view.show();
    view.selectRow(1);
    QApplication::processEvents();

    const QImage image = view.viewport()->grab().toImage();
    auto colourAt = [&](int row) {
        const QRect cell = view.visualRect(f.model.index(row, TDataGridModel::colUnit));
        // The sample is taken near the right edge of the Unit cell, clear of its text, so it reads
        // the painted background.
        return image.pixelColor(cell.right() - 2, cell.center().y());
    };
    EXPECT_EQ(colourAt(0), QColor(0xFFD9FF)) << "group 1 background";
    // The selected row shows the palette's highlight over the model's group colour.
    EXPECT_EQ(colourAt(1), QColor(0x112233)) << "selection colour wins";
}

TEST(DataGridModelTest, AnnouncesGrowthInBulkAndResetsWhenCleared)
{
    GridFixture f;
    int inserted = 0, resets = 0;
    // Each signal adds b - a + 1, so the total is 1000 whether the rows come in one signal or
    // many.
    QObject::connect(&f.model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int a, int b) { inserted += b - a + 1; });
    QObject::connect(&f.model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    f.model.Suspend();
    for (int i = 0; i < 1000; ++i)
        f.table.Append(C, "0.95", "", "", i, 0);
    f.model.SyncRows();
    // While suspended, SyncRows leaves rowCount at 0, and Resume announces all the rows.
    EXPECT_EQ(f.model.rowCount(), 0) << "nothing announced while suspended";
    f.model.Resume();
    EXPECT_EQ(f.model.rowCount(), 1000);
    EXPECT_EQ(inserted, 1000);
    f.table.Clear();
    // Syncing an emptied table resets the model once rather than removing rows.
    f.model.SyncRows();
    EXPECT_EQ(f.model.rowCount(), 0);
    EXPECT_EQ(resets, 1);
    // An index past the end gives invalid data.
    EXPECT_FALSE(f.model.index(5, 0).data().isValid());
}

TEST(DataGridModelTest, ARefreshAskedForWhileSuspendedComesOnResume)
{
    GridFixture f;
    f.Add(20, 0);
    f.Add(25, 0);
    int changedRows = 0;
    QObject::connect(&f.model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) { changedRows += b.row() - a.row() + 1; });
    f.model.Suspend();
    f.table.ConvertAll(TMeasureTable::Fahrenheit);
    // The refresh asked for while suspended is remembered. Resume sends dataChanged covering both
    // rows, and a second Suspend and Resume with nothing pending sends nothing.
    f.model.RefreshAll();
    EXPECT_EQ(changedRows, 0) << "nothing announced while suspended";
    f.model.Resume();
    EXPECT_EQ(changedRows, 2) << "the refresh was not lost";
    f.model.Suspend();
    f.model.Resume();
    EXPECT_EQ(changedRows, 2) << "and comes once";
}

} // namespace
