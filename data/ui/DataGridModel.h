#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QVector>

#include <functional>

class TMeasureTable;

// Alarm thresholds and text colours of the grid, in the display unit.
struct TGridAlarm
{
    double LowTempAlarm = 0;
    double HighTempAlarm = 0;
    QColor LowTempColor;
    QColor HighTempColor;
};

// The data view's grid: a read-only model answering straight from the measurement table.
// Columns RecNo, MeaValue (standard number text), Unit, Ems, Time, Date; a row takes the
// background colour of its data group and the alarm text colour of its reading.
//
// The model counts the rows it has announced; SyncRows() announces what the table gained
// (or a reset when it shrank), so the table can be filled in bulk with the model suspended.
class TDataGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn { colRecNo, colMeaValue, colUnit, colEms, colTime, colDate, ColumnCount };

    explicit TDataGridModel(const TMeasureTable* table, QObject* parent = nullptr);

    // The 12 group background colours; group g takes entry g mod 12.
    static const QVector<QColor>& DefaultGridColors();
    // "RecNo", "MeaValue", ...: the field shown by a column.
    static QString FieldName(int column);

    // Where the alarm settings come from (read on every paint, so option changes show at once).
    void SetAlarmSource(std::function<TGridAlarm()> source) { FAlarmSource = std::move(source); }
    // Groups with a chart series; rows of other groups stay uncoloured.
    void SetSeriesCount(int count);
    void SetColumnTitle(int column, const QString& title);

    // While suspended the model announces nothing; Resume() catches up (rows gained, and a
    // refresh asked for meanwhile).
    void Suspend() { ++FSuspended; }
    void Resume();
    bool Suspended() const { return FSuspended > 0; }
    // Announces the rows the table gained since the last call, or a reset when it shrank.
    void SyncRows();
    // Every cell may have changed (unit conversion).
    void RefreshAll();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const TMeasureTable* FTable;
    std::function<TGridAlarm()> FAlarmSource;
    int FRows = 0;
    int FSeriesCount = 0;
    int FSuspended = 0;
    bool FRefreshPending = false;
    QString FTitles[ColumnCount];
};
