/*
 * Answers every cell straight from the measurement table: display text, alignment, the group's
 * background colour and an alarm text colour fetched from the alarm source on each paint. FRows
 * counts only the rows already announced to views; SyncRows compares it with the table and
 * announces inserted rows or a reset. Suspend and Resume nest by count, so a bulk fill announces
 * nothing until the last Resume, which then runs a pending RefreshAll or else SyncRows.
 */
#include "data/ui/DataGridModel.h"

#include "data/core/MeasureTable.h"

TDataGridModel::TDataGridModel(const TMeasureTable* table, QObject* parent) : QAbstractTableModel(parent), FTable(table)
{
    for (int c = 0; c < ColumnCount; ++c)
        FTitles[c] = FieldName(c);
    // The rows present at construction count as announced already, so no insert is emitted for
    // them.
    FRows = FTable->RecordCount();
}

const QVector<QColor>& TDataGridModel::DefaultGridColors()
{
    static const QVector<QColor> colors = {
        QColor(0xFFFFFF), QColor(0xFFD9FF), QColor(0xE1FFE1), QColor(0xC8C8FF), QColor(0xBFFFFF), QColor(0xFFFFC8),
        QColor(0xD7FFFF), QColor(0xACFFAC), QColor(0xFFCACA), QColor(0xFFFFD0), QColor(0xDFDFFF), QColor(0xE0CCE6),
    };
    return colors;
}

QString TDataGridModel::FieldName(int column)
{
    static const char* const names[ColumnCount] = {"RecNo", "MeaValue", "Unit", "Ems", "Time", "Date"};
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(names[column]) : QString();
}

void TDataGridModel::SetSeriesCount(int count)
{
    if (count == FSeriesCount)
        return;
    FSeriesCount = count;
    // Only the colour roles change; with no announced rows there is nothing to announce.
    if (!FSuspended && FRows > 0)
        emit dataChanged(index(0, 0), index(FRows - 1, ColumnCount - 1), {Qt::BackgroundRole, Qt::ForegroundRole});
}

void TDataGridModel::SetColumnTitle(int column, const QString& title)
{
    if (column < 0 || column >= ColumnCount || FTitles[column] == title)
        return;
    FTitles[column] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TDataGridModel::Resume()
{
    // Each Suspend needs its own Resume: after two Suspends, one Resume leaves the model silent; a
    // Resume at zero does nothing.
    if (FSuspended > 0 && --FSuspended == 0) {
        if (FRefreshPending)
            RefreshAll();
        else
            SyncRows();
    }
}

void TDataGridModel::SyncRows()
{
    if (FSuspended)
        return;
    const int n = FTable->RecordCount();
    if (n > FRows) {
        // The new rows are FRows .. n - 1, e.g. FRows 10 and n 13 announce rows 10 to 12.
        beginInsertRows(QModelIndex(), FRows, n - 1);
        FRows = n;
        endInsertRows();
    } else if (n < FRows) {
        // Which rows went is not known, so views are reset.
        beginResetModel();
        FRows = n;
        endResetModel();
    }
}

void TDataGridModel::RefreshAll()
{
    if (FSuspended) {
        // Kept so that the last Resume repaints every cell.
        FRefreshPending = true;
        return;
    }
    FRefreshPending = false;
    SyncRows();
    if (FRows > 0)
        emit dataChanged(index(0, 0), index(FRows - 1, ColumnCount - 1));
}

int TDataGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FRows;
}

int TDataGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QVariant TDataGridModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    // FRows can lag the table while suspended, and the table can shrink before SyncRows, so both
    // counts bound the row.
    if (!index.isValid() || row < 0 || row >= FRows || row >= FTable->RecordCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case colRecNo:
            return FTable->RecNo(row);
        case colMeaValue:
            return TMeasureTable::FormatStandard(FTable->MeaValue(row));
        case colUnit:
            return FTable->Unit(row);
        case colEms:
            return FTable->Ems(row);
        case colTime:
            return FTable->Time(row);
        case colDate:
            return FTable->Date(row);
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == colRecNo || index.column() == colMeaValue)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole: {
        const int g = FTable->DataGroupIndex(row);
        // Groups outside 0 .. FSeriesCount - 1 stay uncoloured; group 13 with 14 series takes
        // entry 1.
        if (g >= 0 && g < FSeriesCount) {
            const QVector<QColor>& colors = DefaultGridColors();
            return colors[g % colors.size()];
        }
        return {};
    }
    case Qt::ForegroundRole: {
        if (!FAlarmSource || FSeriesCount == 0)
            return {};
        const TGridAlarm alarm = FAlarmSource();
        const double v = FTable->MeaValue(row);
        // The comparisons are strict, so a value equal to a threshold keeps the default colour;
        // the high alarm is checked first.
        if (v > alarm.HighTempAlarm)
            return alarm.HighTempColor;
        if (v < alarm.LowTempAlarm)
            return alarm.LowTempColor;
        return {};
    }
    default:
        return {};
    }
}

QVariant TDataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
            return FTitles[section];
        return {};
    }
    return {};
}

Qt::ItemFlags TDataGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
