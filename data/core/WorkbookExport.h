#pragma once

#include "data/core/MeasureTable.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A table as the workbook export reads it: named fields, and the records that pass the
// table's filter, in table order, with the current one among them.
class TExportTable
{
public:
    struct TField
    {
        QString Name;
        QString DisplayLabel;
        bool Visible = true;
    };

    virtual ~TExportTable() = default;
    virtual QList<TField> Fields() const = 0;
    virtual qint64 RecordCount() const = 0;
    // Position (0 .. RecordCount() - 1) of the current record; -1 when there is none.
    virtual qint64 CurrentPosition() const = 0;
    // The text of field `field` (an index into Fields()) of the record at position, in UTF-8.
    virtual void FieldText(qint64 position, int field, std::string& out) const = 0;
};

// The measurement table with its seven fields, all visible, each titled with its name.
// MeaValue is written in the shortest general form with decimalSeparator as decimal mark.
// The records seen are those of data group `group`, or with -1 those the table's filter lets
// through; the table itself (filter, cursor) is left as it is.
class TMeasureTableExport : public TExportTable
{
public:
    TMeasureTableExport(const TMeasureTable& table, const QString& decimalSeparator, int group = -1);

    QList<TField> Fields() const override;
    qint64 RecordCount() const override { return FCount; }
    qint64 CurrentPosition() const override;
    void FieldText(qint64 position, int field, std::string& out) const override;

private:
    int Row(qint64 position) const { return FRows.empty() ? FFirst + int(position) : FRows[size_t(position)]; }

    const TMeasureTable& FTable;
    std::string FDecimal;
    int FGroup = -1;
    // The records seen are the rows FFirst .. FFirst + FCount - 1, or FRows when the filter's
    // group is spread over the table.
    int FFirst = 0;
    qint64 FCount = 0;
    std::vector<int> FRows;
};

// The workbook the export fills: one worksheet "Sheet1" of text cells. Rows come in order
// (the header row first); a cell may be set again before the next row starts.
class TWorkbookWriter
{
public:
    enum class TCellStyle {
        Header, // bold, thin border on all four sides, solid C0C0C0 fill
        Value,  // thin border on all four sides
    };

    virtual ~TWorkbookWriter() = default;
    // Starts a workbook that Save() writes to fileName.
    virtual bool Create(const QString& fileName) = 0;
    // Sets the text of the cell at row and column (both from 0).
    virtual bool SetText(quint32 row, quint16 column, const std::string& utf8, TCellStyle style) = 0;
    // The text the cell set last holds: a writer that cannot keep a character changes it.
    virtual std::string Text(quint32 row, quint16 column) const = 0;
    // Writes the file and releases the workbook.
    virtual bool Save() = 0;
    // Releases the workbook without writing the file.
    virtual void Discard() = 0;
    // Why the last call failed.
    virtual QString ErrorText() const = 0;
};

// The writer of .xlsx workbooks (Office Open XML), in constant memory: each row goes to a
// temporary file as soon as the next one starts.
std::unique_ptr<TWorkbookWriter> NewXlsxWorkbookWriter();

namespace ExportXlsUtils {

// Data rows a worksheet holds below its header row.
constexpr qint64 MaxDataRows = 1048575;

enum class TExportError {
    None,
    NoFileName,  // nothing written
    NoColumns,   // no column to export; nothing written
    TooManyRows, // more records than a worksheet holds; nothing written
    WriteError,  // the workbook could not be written; an old file is left as it was
    Cancelled,   // the progress callback asked to stop; an old file is left as it was
};

struct TExportResult
{
    TExportError Error = TExportError::None;
    QString ErrorText; // English text for the user, empty on success
    qint64 Rows = 0;   // data rows written (or, for TooManyRows, that would have been)
    bool Ok() const { return Error == TExportError::None; }
};

// Progress: done out of total data rows, at most every ProgressIntervalMs and once at the
// end; return false to cancel.
using TProgress = std::function<bool(qint64 done, qint64 total)>;
constexpr int ProgressIntervalMs = 50;

struct TExportOptions
{
    TWorkbookWriter* Writer = nullptr; // nullptr: an .xlsx writer (NewXlsxWorkbookWriter)
    TProgress Progress;
};

// Writes DataSet to FileName as a one-sheet workbook: a header row of column titles (bold,
// bordered, grey), then one row of bordered text cells per record, from the current record
// on (from the first with "ExportAllData" in Params). The columns: those of the "Fields"
// value of Params ("Name:Title,Name2:Title2", an empty title meaning the display label),
// otherwise every visible field (every field with "ExportAllField"), titled with its display
// label. A unit symbol the writer cannot keep is written as its other form ("℃" <-> "°C",
// "℉" <-> "°F"), failing that as "C" or "F".
//
// The workbook goes to a temporary file beside FileName, which replaces FileName only when it
// is complete: a failed or cancelled export leaves an old file as it was.
TExportResult ExportDataSetToXls(const TExportTable& DataSet, const QString& FileName, const QString& Params,
                                 const TExportOptions& Options = {});

// The column list of Params for DataSet's fields: pairs of a field index and a title.
QList<QPair<int, QString>> ColumnList(const QList<TExportTable::TField>& Fields, const QString& Params);

} // namespace ExportXlsUtils
