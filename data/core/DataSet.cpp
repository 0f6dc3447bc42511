/*
 * Wraps one TMeasureTable and turns each change to it into signals. Every change notes the group
 * and record counts first, lets the table, TLabFile or TReadingJournal do the work, then emits
 * groupAdded for each new group before appended, bulkLoaded, cleared or unitChanged. It also keeps
 * the file each group was read from and the minimum and maximum of the last file that added rows,
 * and converts that range along with the table.
 */
#include "data/core/DataSet.h"

#include "data/core/ReadingJournal.h"

TDataSet::TDataSet(QObject* parent) : QObject(parent) {}

TDataSet::~TDataSet() = default;

void TDataSet::AnnounceNewGroups(int groupsBefore)
{
    for (int g = groupsBefore; g < FTable.GroupCount(); ++g)
        emit groupAdded(g);
}

int TDataSet::AppendReading(const QString& unit, const QString& ems, const QString& date, const QString& time,
                            double value, int group, TTempUnit tempUnit)
{
    const int groupsBefore = FTable.GroupCount();
    // The display unit follows the call even when the table refuses the reading.
    FTempUnit = tempUnit;
    const int recNo = FTable.AppendReading(unit, ems, date, time, value, group, FTempUnit);
    AnnounceNewGroups(groupsBefore);
    // RecNo counts from 1 and rows from 0, so the new reading is row recNo - 1; a refused reading
    // returns 0 and emits nothing.
    if (recNo > 0)
        emit appended(recNo - 1, 1);
    return recNo;
}

int TDataSet::AppendReadings(const QList<TMeasureRecord>& readings, TTempUnit tempUnit)
{
    // An empty list returns before the display unit changes.
    if (readings.isEmpty())
        return 0;
    const int groupsBefore = FTable.GroupCount();
    const int firstRow = FTable.RecordCount();
    FTempUnit = tempUnit;
    int recNo = 0;
    for (const TMeasureRecord& r : readings) {
        const int appended = FTable.AppendReading(r.Unit, r.Ems, r.Date, r.Time, r.MeaValue, r.DataGroupIndex,
                                                  FTempUnit);
        if (appended > 0)
            recNo = appended;
    }
    AnnounceNewGroups(groupsBefore);
    // A refused reading adds no row, so a single appended covers every row that was accepted.
    if (FTable.RecordCount() > firstRow)
        emit appended(firstRow, FTable.RecordCount() - firstRow);
    return recNo;
}

int TDataSet::NewGroup()
{
    const int g = FTable.NewGroup();
    emit groupAdded(g);
    return g;
}

TLabFile::TOpenResult TDataSet::Open(const QString& fileName, TTempUnit tempUnit, const TLabFile::TProgress& progress)
{
    const int groupsBefore = FTable.GroupCount();
    const int rowsBefore = FTable.RecordCount();
    // A workbook, an image or any other binary file is refused before the table changes.
    TLabFile::TOpenResult result = TLabFile::Open(fileName, FTable, tempUnit, -1, progress, TLabFile::TBinary::Refuse);
    FileLoaded(fileName, result, groupsBefore, rowsBefore, tempUnit);
    return result;
}

TLabFile::TOpenResult TDataSet::OpenJournal(const QString& fileName, TTempUnit tempUnit)
{
    const int groupsBefore = FTable.GroupCount();
    const int rowsBefore = FTable.RecordCount();
    TLabFile::TOpenResult result = TReadingJournal::Recover(fileName, FTable, tempUnit, -1);
    FileLoaded(fileName, result, groupsBefore, rowsBefore, tempUnit);
    return result;
}

void TDataSet::FileLoaded(const QString& fileName, const TLabFile::TOpenResult& result, int groupsBefore,
                          int rowsBefore, TTempUnit tempUnit)
{
    // No group was made, so nothing is kept, the unit stays as it was, and no signal goes out.
    if (result.Group < 0)
        return;
    FTempUnit = tempUnit;
    // Padding with empty names lets the group index be used directly; groups of readings keep an
    // empty name.
    while (FGroupFiles.size() <= result.Group)
        FGroupFiles.append(QString());
    FGroupFiles[result.Group] = fileName;
    const int count = FTable.RecordCount() - rowsBefore;
    // Only a file that added rows replaces the range, so an empty file keeps the range of the file
    // before.
    if (count > 0) {
        FHasFileRange = true;
        FFileMin = result.FileMin;
        FFileMax = result.FileMax;
    }
    AnnounceNewGroups(groupsBefore);
    // bulkLoaded is sent even for a file with no readings, with count 0.
    emit bulkLoaded(result.Group, rowsBefore, count, result.FileMin, result.FileMax);
}

void TDataSet::Clear()
{
    FTable.Clear();
    FGroupFiles.clear();
    FHasFileRange = false;
    FFileMin = FFileMax = 0.0;
    emit cleared();
}

bool TDataSet::ConvertAll(TTempUnit unit)
{
    // A failed conversion leaves the unit and the range as they were and sends nothing.
    if (!FTable.ConvertAll(unit))
        return false;
    FTempUnit = unit;
    // The range is converted only when there is one; otherwise its zeros stay.
    if (FHasFileRange) {
        FFileMin = TMeasureTable::ConvertTo(unit, FFileMin);
        FFileMax = TMeasureTable::ConvertTo(unit, FFileMax);
    }
    emit unitChanged(unit);
    return true;
}
