#pragma once

#include "data/core/LabFile.h"
#include "data/core/MeasureTable.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The readings of one data view: the measurement table with its statistics, the minimum and
// maximum of the last file opened into it and the data groups. Every change goes through
// here and is announced, so chart, grid and summary follow by subscribing instead of being
// kept in step by whoever changed the table.
//
// Values announced are in the display unit, TempUnit(): the unit of the last reading, file or
// conversion. Records and their statistics are kept by TMeasureTable, files read by TLabFile.
class TDataSet : public QObject
{
    Q_OBJECT

public:
    explicit TDataSet(QObject* parent = nullptr);
    ~TDataSet() override;

    // --- read access ------------------------------------------------------------------------
    const TMeasureTable& Table() const { return FTable; }
    int RecordCount() const { return FTable.RecordCount(); }
    bool IsEmpty() const { return FTable.IsEmpty(); }
    int GroupCount() const { return FTable.GroupCount(); }
    TTempUnit TempUnit() const { return FTempUnit; }
    // The value of row in the display unit: its unit text is "℃" (Celsius) or anything else
    // (Fahrenheit), as the statistics read it.
    double DisplayValue(int row) const { return FTable.DisplayValue(row, FTempUnit); }

    // --- statistics (display unit) ------------------------------------------------------------
    double Min() const { return FTable.Min(); }
    double Max() const { return FTable.Max(); }
    double Total() const { return FTable.Total(); }
    double Avg() const { return FTable.Avg(); }
    // Minimum and maximum of the readings of the last file opened that held any; false (and
    // zeros) until then and after Clear(). A unit conversion converts them as well.
    bool HasFileRange() const { return FHasFileRange; }
    // The file data group `group` was read from; empty for a group of readings.
    QString GroupFileName(int group) const { return FGroupFiles.value(group); }
    double FileMin() const { return FFileMin; }
    double FileMax() const { return FFileMax; }

    // --- changes ------------------------------------------------------------------------------
    // Appends one reading to data group `group` (groups up to it come into being) and folds
    // its value, seen in tempUnit, into the statistics. Returns its RecNo, or 0 (and nothing is
    // announced) when the table refused it (see TMeasureTable::MaxPooledTexts).
    int AppendReading(const QString& unit, const QString& ems, const QString& date, const QString& time, double value,
                      int group, TTempUnit tempUnit);
    // Appends many readings (RecNo of each ignored) with one announcement. Returns the RecNo of
    // the last one appended, 0 when there is none; readings the table refuses are left out.
    int AppendReadings(const QList<TMeasureRecord>& readings, TTempUnit tempUnit);
    // Starts a new, empty data group; returns its index.
    int NewGroup();
    // Reads a .lab file into a new data group (see TLabFile::Open); bulkLoaded follows when the
    // group was made, that is when result.Group >= 0.
    TLabFile::TOpenResult Open(const QString& fileName, TTempUnit tempUnit, const TLabFile::TProgress& progress = {});
    // Reads the complete lines of a reading journal into a new data group, as Open reads a
    // file (see TReadingJournal::Recover): a line cut off at the end, where the program or the
    // machine stopped in the middle of a write, is left out instead of read as a reading.
    TLabFile::TOpenResult OpenJournal(const QString& fileName, TTempUnit tempUnit);
    // Removes every record, group and the file range.
    void Clear();
    // Converts every record, the statistics and the file range to tempUnit; false (and no
    // announcement) when there was nothing to convert (see TMeasureTable::ConvertAll).
    bool ConvertAll(TTempUnit tempUnit);

    // The most texts that are not plain ASCII the table keeps (tests lower it).
    void SetMaxPooledTexts(qint64 maxTexts) { FTable.SetMaxPooledTexts(maxTexts); }

    // --- cursor (not announced) -----------------------------------------------------------------
    void SetCurrentRow(int row) { FTable.SetCurrentRow(row); }
    bool Locate(int recNo) { return FTable.Locate(recNo); }
    // RecNo of the current record, 0 when there is none.
    int CurrentRecNo() const { return FTable.CurrentRow() >= 0 ? FTable.RecNo(FTable.CurrentRow()) : 0; }

signals:
    // Rows firstRow .. firstRow + count - 1 were appended (groupAdded comes first for new groups).
    void appended(int firstRow, int count);
    // Data group `group` came into being (one signal per group, in order).
    void groupAdded(int group);
    // Every record and group is gone.
    void cleared();
    // Records, statistics and file range now hold values in tempUnit.
    void unitChanged(TTempUnit tempUnit);
    // A file was read into data group `group`: its count records start at firstRow; fileMin and
    // fileMax are its range (meaningful when count > 0).
    void bulkLoaded(int group, int firstRow, int count, double fileMin, double fileMax);

private:
    void AnnounceNewGroups(int groupsBefore);
    // Keeps what reading fileName into the table gave (rowsBefore: records before) and
    // announces the new group.
    void FileLoaded(const QString& fileName, const TLabFile::TOpenResult& result, int groupsBefore, int rowsBefore,
                    TTempUnit tempUnit);

    TMeasureTable FTable;
    TTempUnit FTempUnit = TTempUnit::Celsius;
    QStringList FGroupFiles; // by group; empty for groups of readings
    bool FHasFileRange = false;
    double FFileMin = 0.0;
    double FFileMax = 0.0;
};
