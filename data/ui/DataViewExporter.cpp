/*
 * Turns the user's choice of a name into a checked file name and writes the data set's records as
 * CSV, a workbook or a .lab file. A name comes from one of the Ask methods: WorkbookName or
 * IsCsvName settles the extension, then CheckExportName refuses a file the data set has open and
 * asks MayReplace before an existing file is used. The write methods wrap their writer call
 * between bulk.Begin and bulk.End, put the cursor back with Locate, and report failures. Every
 * message box gets its dialogs from FDialogs at the moment it is shown, and its text from FTexts.
 */
#include "data/ui/DataViewExporter.h"

#include "common/SafeFile.h"
#include "data/core/DataSet.h"
#include "data/core/LabFile.h"
#include "data/core/WorkbookExport.h"
#include "localization/ui/PublicHelper.h"
#include "localization/ui/UserDialogs.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The dialog lists both names; a name typed without one gets ".xlsx", the format the
// workbook is written in.
const QString WorkbookFilter = QStringLiteral("*.xls *.xlsx");
// Serves both as the suffix the chooser gives a bare name and as the extension WorkbookName
// appends; both comparisons ignore case.
const QString WorkbookSuffix = QStringLiteral("xlsx");

const QString CsvFilter = QStringLiteral("*.csv");
const QString CsvSuffix = QStringLiteral("csv");

const QString SaveLabFilter = QStringLiteral("*.lab");
const QString LabSuffix = QStringLiteral("lab");

// The first row of group g (every row with -1); -1 when the group has no record.
int FirstRowOfGroup(const TMeasureTable& table, int g)
{
    // A negative g means all groups, so the first row is 0 unless the table is empty.
    if (g < 0)
        return table.IsEmpty() ? -1 : 0;
    int first = 0;
    int count = 0;
    // When GroupRange knows the group, an empty range gives -1. Otherwise the rows are scanned for
    // the first whose group is g: with groups 0,0,1,1 and g=1 this returns 2.
    if (table.GroupRange(g, first, count))
        return count > 0 ? first : -1;
    for (int row = 0; row < table.RecordCount(); ++row)
        if (table.DataGroupIndex(row) == g)
            return row;
    return -1;
}

// Any TBulk member may be left unset; it is then skipped.
void Run(const std::function<void()>& step)
{
    if (step)
        step();
}

} // namespace

TDataViewExporter::TDataViewExporter(TDataViewTexts texts, TSaveChooser chooseFile, TDialogsSource dialogs)
    : FTexts(std::move(texts)),
      FChooseFile(std::move(chooseFile)),
      FDialogs(std::move(dialogs))
{
}

// A workbook never goes by the name of another kind of file (a "data.lab" that the program
// would then read as readings).
QString TDataViewExporter::WorkbookName(const QString& chosen)
{
    // An existing entry that is not a regular file keeps its name, so nothing is appended to it.
    const QFileInfo info(chosen);
    const QString suffix = info.suffix();
    if (suffix.compare(WorkbookSuffix, Qt::CaseInsensitive) == 0 || suffix.compare("xls", Qt::CaseInsensitive) == 0
        || (info.exists() && !info.isFile()))
        return chosen;
    // "report" becomes "report.xlsx", "data.lab" becomes "data.lab.xlsx", and "Book.XLS" is kept
    // as it is.
    return chosen + QLatin1Char('.') + WorkbookSuffix;
}

void TDataViewExporter::ReportError(const QString& text) const
{
    TPublicHelper::MessageBox(FDialogs(), text, TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
}

bool TDataViewExporter::MayReplace(const QString& key, const QString& fileName) const
{
    // A name that does not exist needs no question.
    if (!QFileInfo::exists(fileName))
        return true;
    const QString text = FTexts.Format(key, QStringLiteral("%s already exists. Do you want to replace it?"),
                                       {fileName});
    // The old file is replaced only once the new one is complete (the writers write safely).
    return TPublicHelper::MessageBox(FDialogs(), text, TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONQUESTION)
           == TPublicHelper::IDYES;
}

QString TDataViewExporter::AskWorkbookName(const TDataSet& dataSet) const
{
    // No chooser counts as a cancel.
    const QString chosen = FChooseFile ? FChooseFile(WorkbookFilter, WorkbookSuffix) : QString();
    if (chosen.isEmpty())
        return {};
    return CheckExportName(dataSet, WorkbookName(chosen));
}

bool TDataViewExporter::IsCsvName(const QString& name)
{
    return name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

QString TDataViewExporter::AskExportName(const TDataSet& dataSet, bool csvFirst) const
{
    // The first filter is the one the dialog starts on, and the suffix passed matches it. With
    // csvFirst the filter is "*.csv;;*.xls *.xlsx" and the suffix is "csv".
    const QString filter = csvFirst ? CsvFilter + QStringLiteral(";;") + WorkbookFilter
                                    : WorkbookFilter + QStringLiteral(";;") + CsvFilter;
    const QString chosen = FChooseFile ? FChooseFile(filter, csvFirst ? CsvSuffix : WorkbookSuffix) : QString();
    if (chosen.isEmpty())
        return {};
    // "out.csv" is kept, while "out.txt" becomes "out.txt.xlsx".
    return CheckExportName(dataSet, IsCsvName(chosen) ? chosen : WorkbookName(chosen));
}

QString TDataViewExporter::CheckExportName(const TDataSet& dataSet, const QString& fileName) const
{
    // A file the view has open holds the readings on disk: a workbook over it would lose them.
    for (int g = 0; g < dataSet.GroupCount(); ++g) {
        // The first group whose file is the same as fileName ends the check with a warning. The
        // replace question is never reached.
        if (SafeFile::SameFile(fileName, dataSet.GroupFileName(g))) {
            TPublicHelper::MessageBox(
                FDialogs(),
                FTexts.Format(QStringLiteral("Message.ExportOntoOpenFile"),
                              QStringLiteral("%s is open in this view: the workbook would replace its readings. "
                                             "Nothing was exported; choose another name."),
                              {QDir::toNativeSeparators(fileName)}),
                TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
            return {};
        }
    }
    // The replace question comes only after the open-file check passes, so a user is never asked
    // to replace a file that is then refused.
    if (!MayReplace(QStringLiteral("Message.ExportFileExistsPrompt"), fileName))
        return {};
    return fileName;
}

bool TDataViewExporter::ExportCsv(const TDataSet& dataSet, const QString& fileName, int dataGroupIndex,
                                  const TCsvWriter::TFormat& format,
                                  const std::function<QString(int group)>& fileOfGroup, const TBulk& bulk) const
{
    TCsvWriter::TOptions options;
    options.Format = format;
    options.Group = dataGroupIndex;
    options.FileOfGroup = fileOfGroup;
    // Sources lists the group files in group order, so index g names group g's source.
    for (int g = 0; g < dataSet.GroupCount(); ++g)
        options.Sources << dataSet.GroupFileName(g);
    options.Progress = bulk.Progress;
    // End runs before ReportError, so the view is no longer busy when the error box appears.
    Run(bulk.Begin);
    const TCsvWriter::TResult result = TCsvWriter::Write(dataSet.Table(), fileName, options);
    Run(bulk.End);
    if (!result.Ok)
        ReportError(result.ErrorText);
    return result.Ok;
}

bool TDataViewExporter::ExportWorkbook(TDataSet& dataSet, const QString& fileName, int dataGroupIndex,
                                       const QString& decimalSeparator, const TBulk& bulk) const
{
    const TMeasureTable& table = dataSet.Table();
    // Saved before SetCurrentRow moves the cursor to the group's first row. It is restored only
    // when positive; otherwise the cursor stays on that first row.
    const int recNo = dataSet.CurrentRecNo();
    Run(bulk.Begin);
    // The records of the group from its first one; the table itself keeps every record in view.
    const int first = FirstRowOfGroup(table, dataGroupIndex);
    // With no row for the group, the cursor is left where it was.
    if (first >= 0)
        dataSet.SetCurrentRow(first);
    ExportXlsUtils::TExportOptions options;
    options.Progress = bulk.Progress;
    const ExportXlsUtils::TExportResult result = ExportXlsUtils::ExportDataSetToXls(
        TMeasureTableExport(table, decimalSeparator, dataGroupIndex), fileName, QString(), options);
    if (recNo > 0)
        dataSet.Locate(recNo);
    Run(bulk.End);

    // Only TooManyRows and WriteError show a message. Any other outcome is silent, and the return
    // value still comes from result.Ok().
    switch (result.Error) {
    case ExportXlsUtils::TExportError::None:
        break;
    case ExportXlsUtils::TExportError::TooManyRows:
        TPublicHelper::MessageBox(
            FDialogs(),
            FTexts.Format(QStringLiteral("Message.ExportTooManyRecords"),
                          QStringLiteral("The table holds %s records, more than the %s a worksheet holds: "
                                         "nothing was exported."),
                          {QString::number(result.Rows), QString::number(ExportXlsUtils::MaxDataRows)}),
            TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
        break;
    case ExportXlsUtils::TExportError::WriteError:
        ReportError(result.ErrorText);
        break;
    default:
        break;
    }
    return result.Ok();
}

QString TDataViewExporter::AskLabName() const
{
    QString fileName = FChooseFile ? FChooseFile(SaveLabFilter, LabSuffix) : QString();
    // The replace question is asked only for a non-empty name. This name is not checked against
    // the data set's open files.
    if (fileName.isEmpty() || !MayReplace(QStringLiteral("Message.SaveFileExistsPrompt"), fileName))
        return {};
    return fileName;
}

bool TDataViewExporter::SaveLab(TDataSet& dataSet, const QString& fileName, int dataGroupIndex, const TBulk& bulk) const
{
    const int recNo = dataSet.CurrentRecNo();
    Run(bulk.Begin);
    const TLabFile::TSaveResult result = TLabFile::Save(fileName, dataSet.Table(), dataGroupIndex, bulk.Progress);
    if (recNo > 0)
        dataSet.Locate(recNo);
    Run(bulk.End);
    // Only a write error is shown; any other failure returns false without a message.
    if (result.Error == TLabFile::TError::WriteError)
        ReportError(result.ErrorText);
    return result.Ok();
}
