#pragma once

#include "data/core/CsvWriter.h"
#include "data/ui/DataViewTexts.h"

#include <QString>

#include <functional>

class TDataSet;
class TUserDialogs;

// The files a data view writes: its readings as a .lab file and as a workbook. It asks for the
// name (through the chooser it is given), names a workbook as one, asks before replacing a
// file, writes the records of one group or of all, puts the data set's cursor back and tells
// the user what went wrong. The view keeps the question whether it is busy and shows the work
// through the bulk hooks given with each write.
class TDataViewExporter
{
public:
    // Asks for the name of a file to write (dialog filter and the suffix a name typed without
    // one gets); empty when the user cancelled.
    using TSaveChooser = std::function<QString(const QString& filter, const QString& suffix)>;

    // The view's side of a write: Begin before the first record, Progress as records go out
    // (false stops), End after the last, before the user is told anything.
    struct TBulk
    {
        std::function<void()> Begin;
        std::function<bool(qint64 done, qint64 total)> Progress;
        std::function<void()> End;
    };

    // The dialogs the exporter asks its questions through (the view's).
    using TDialogsSource = std::function<TUserDialogs&()>;

    TDataViewExporter(TDataViewTexts texts, TSaveChooser chooseFile, TDialogsSource dialogs);

    // The name a workbook is written under: the name chosen when it ends in ".xlsx" or ".xls"
    // (or names a pipe or a device, which is written into), otherwise that name with ".xlsx"
    // added.
    static QString WorkbookName(const QString& chosen);

    // Asks for the name of a workbook for the readings of dataSet; empty when the user
    // cancelled, chose a file the data set has open, or would not replace an existing file.
    QString AskWorkbookName(const TDataSet& dataSet) const;
    // Writes the records of one group (-1: all) of dataSet as a workbook to fileName, values
    // with decimalSeparator; true when written. The cursor ends where it was.
    bool ExportWorkbook(TDataSet& dataSet, const QString& fileName, int dataGroupIndex, const QString& decimalSeparator,
                        const TBulk& bulk) const;

    // Whether name is written as CSV (it ends in ".csv", in any case).
    static bool IsCsvName(const QString& name);
    // Asks for the name of an export file, offering workbooks and CSV (CSV first when csvFirst):
    // a name ending in ".csv" is taken as it is, any other as WorkbookName makes it. Empty as
    // AskWorkbookName.
    QString AskExportName(const TDataSet& dataSet, bool csvFirst) const;
    // Writes the records of one group (-1: all) of dataSet as CSV to fileName (see TCsvWriter),
    // the File field of a group's records from fileOfGroup; true when written.
    bool ExportCsv(const TDataSet& dataSet, const QString& fileName, int dataGroupIndex,
                   const TCsvWriter::TFormat& format, const std::function<QString(int group)>& fileOfGroup,
                   const TBulk& bulk) const;

    // Asks for the name of a .lab file; empty when the user cancelled or would not replace an
    // existing file.
    QString AskLabName() const;
    // Writes the records of one group (-1: all) of dataSet to the .lab file fileName; true when
    // written. The cursor ends where it was.
    bool SaveLab(TDataSet& dataSet, const QString& fileName, int dataGroupIndex, const TBulk& bulk) const;

private:
    // fileName, unless it is a file dataSet has open (the user told) or an existing file the
    // user would not replace: then empty.
    QString CheckExportName(const TDataSet& dataSet, const QString& fileName) const;
    // Whether the user agrees to replace fileName when it exists (true when it does not).
    bool MayReplace(const QString& key, const QString& fileName) const;
    void ReportError(const QString& text) const;

    TDataViewTexts FTexts;
    TSaveChooser FChooseFile;
    TDialogsSource FDialogs;
};
