#include "data/ui/DataGridView.h"

#include <QHeaderView>

TDataGridView::TDataGridView(QWidget* parent) : QTableView(parent) {}

void TDataGridView::rowCountChanged(int oldCount, int newCount)
{
    // The first rows, rows going and anything else: laid out and repainted in full.
    if (oldCount <= 0 || newCount <= oldCount) {
        FAppendFirst = -1;
        QTableView::rowCountChanged(oldCount, newCount);
        return;
    }
    // Rows added at the end: the scroll bars take the new length, and the area from the first
    // new row down (if it shows) is painted; rows above it are as they were.
    // At the end of the grid the rows sit flush with its bottom; with a row more, the scroll
    // bar's range grows and the rows are placed from the top of the row in view instead (a few
    // pixels apart). What is shown moves with them, as the row header's does.
    const int offset = verticalHeader()->offset();
    updateGeometries();
    if (verticalHeader()->offset() != offset)
        viewport()->scroll(0, offset - verticalHeader()->offset());
    FAppendFirst = oldCount;
    const int top = rowViewportPosition(oldCount);
    const int height = viewport()->height();
    if (top >= 0 && top < height)
        viewport()->update(0, top, viewport()->width(), height - top);
}
