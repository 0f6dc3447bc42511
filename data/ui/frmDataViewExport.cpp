// TfrmDataView: the spreadsheet export.

#include "common/Notation.h"
#include "common/SafeFile.h"
#include "data/core/WorkbookExport.h"
#include "data/ui/frmDataView.h"
#include "localization/ui/PublicHelper.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The dialog lists both names; a name typed without one gets ".xlsx", the format the
// workbook is written in.
const QString WorkbookFilter = QStringLiteral("*.xls *.xlsx");
const QString WorkbookSuffix = QStringLiteral("xlsx");

// The name a workbook is written under: the name chosen when it ends in ".xlsx" or ".xls" (or
// names a pipe or a device, which is written into), otherwise that name with ".xlsx" added, so
// that a workbook never goes by the name of another kind of file (a "data.lab" that the program
// would then read as readings).
QString WorkbookName(const QString& chosen)
{
    const QFileInfo info(chosen);
    const QString suffix = info.suffix();
    if (suffix.compare(WorkbookSuffix, Qt::CaseInsensitive) == 0 || suffix.compare("xls", Qt::CaseInsensitive) == 0
        || (info.exists() && !info.isFile()))
        return chosen;
    return chosen + QLatin1Char('.') + WorkbookSuffix;
}

// The first row of group g (every row with -1); -1 when the group has no record.
int FirstRowOfGroup(const TMeasureTable& table, int g)
{
    if (g < 0)
        return table.IsEmpty() ? -1 : 0;
    int first = 0;
    int count = 0;
    if (table.GroupRange(g, first, count))
        return count > 0 ? first : -1;
    for (int row = 0; row < table.RecordCount(); ++row)
        if (table.DataGroupIndex(row) == g)
            return row;
    return -1;
}

} // namespace

QString TfrmDataView::ExportData()
{
    TfrmBaseDataView::ExportData();
    if (CheckBusy())
        return {};
    const QString chosen = ChooseFile(true, WorkbookFilter, WorkbookSuffix);
    if (chosen.isEmpty())
        return {};
    QString fileName = WorkbookName(chosen);
    // A file the view has open holds the readings on disk: a workbook over it would lose them.
    for (int g = 0; g < FDataSet->GroupCount(); ++g) {
        if (SafeFile::SameFile(fileName, FDataSet->GroupFileName(g))) {
            TPublicHelper::MessageBox(
                Dialogs(),
                FormatLanguages(QStringLiteral("Message.ExportOntoOpenFile"),
                                QStringLiteral("%s is open in this view: the workbook would replace its readings. "
                                               "Nothing was exported; choose another name."),
                                {QDir::toNativeSeparators(fileName)}),
                TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
            return {};
        }
    }
    if (QFileInfo::exists(fileName)) {
        const QString text = FormatLanguages(QStringLiteral("Message.ExportFileExistsPrompt"),
                                             QStringLiteral("%s already exists. Do you want to replace it?"),
                                             {fileName});
        if (TPublicHelper::MessageBox(Dialogs(), text, TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONQUESTION)
            != TPublicHelper::IDYES)
            return {};
        // The old file is replaced only once the new workbook is complete.
    }
    ExportData(fileName, -1);
    return fileName;
}

bool TfrmDataView::ExportData(const QString& FileName, int DataGroupIndex)
{
    if (ReadBusy() || FDataSet->IsEmpty())
        return false;
    const TMeasureTable& table = FDataSet->Table();
    const int recNo = FDataSet->CurrentRecNo();
    BeginBulk(FExporting);
    // The records of the group from its first one; the table itself keeps every record in view.
    const int first = FirstRowOfGroup(table, DataGroupIndex);
    if (first >= 0)
        FDataSet->SetCurrentRow(first);
    ExportXlsUtils::TExportOptions options;
    options.Progress = [this](qint64 done, qint64 total) { return BulkProgress(done, total); };
    const ExportXlsUtils::TExportResult result = ExportXlsUtils::ExportDataSetToXls(
        TMeasureTableExport(table, Notation::EffectiveDecimal(), DataGroupIndex), FileName, QString(), options);
    if (recNo > 0)
        FDataSet->Locate(recNo);
    EndBulk(FExporting);

    switch (result.Error) {
    case ExportXlsUtils::TExportError::None:
        break;
    case ExportXlsUtils::TExportError::TooManyRows:
        TPublicHelper::MessageBox(
            Dialogs(),
            FormatLanguages(QStringLiteral("Message.ExportTooManyRecords"),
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
