#pragma once

#include <QTableView>

// The data view's grid. A row appended at the end repaints only where it shows (nothing when it
// lies below the visible rows), not the whole grid: a live reading costs the paint of one row,
// not the text of every cell in view. Anything else (rows removed, a reset) lays the grid out
// and repaints it as any table view does.
class TDataGridView : public QTableView
{
    Q_OBJECT

public:
    explicit TDataGridView(QWidget* parent = nullptr);

    // The rows repainted for the last rows appended (for tests): first row and count.
    int LastAppendFirst() const { return FAppendFirst; }

protected slots:
    // Takes the place of QTableView's slot of the same name, which the view connects to its
    // vertical header by name when the header is set: rows added at the end repaint alone.
    void rowCountChanged(int oldCount, int newCount);

private:
    int FAppendFirst = -1;
};
