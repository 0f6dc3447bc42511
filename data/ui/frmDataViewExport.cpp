// TfrmDataView: the files it writes, the .lab file and the workbook. TDataViewExporter asks
// for the name and writes; the view refuses while busy and shows the work going on.

#include "common/Notation.h"
#include "data/ui/ChartInteraction.h"
#include "data/ui/frmDataView.h"

TDataViewExporter::TBulk TfrmDataView::Bulk(bool& flag)
{
    TDataViewExporter::TBulk bulk;
    // The flag is captured by reference, so it must outlive the work; FExporting and FSaving are
    // members, so they do.
    bulk.Begin = [this, &flag] { BeginBulk(flag); };
    bulk.Progress = [this](qint64 done, qint64 total) { return BulkProgress(done, total); };
    bulk.End = [this, &flag] { EndBulk(flag); };
    return bulk;
}

QString TfrmDataView::ExportData()
{
    TfrmBaseDataView::ExportData();
    if (CheckBusy())
        return {};
    // Workbooks and CSV are offered, the format written last first.
    const TViewChoices& choices = Options().View;
    QString fileName = FExporter->AskExportName(
        *FDataSet, choices.ExportFormat.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0);
    if (fileName.isEmpty())
        return {};
    // A group index of -1 writes every group.
    if (ExportData(fileName, -1)) {
        TViewChoices view = choices;
        view.ExportFormat = TDataViewExporter::IsCsvName(fileName) ? QStringLiteral("csv") : QStringLiteral("xlsx");
        // The options are written only when the format changed, e.g. "csv" was stored and an .xlsx
        // name was chosen now.
        if (!(view == choices))
            OptionsModel()->ChooseView(view);
    }
    return fileName;
}

bool TfrmDataView::ExportData(const QString& FileName, int DataGroupIndex)
{
    if (ReadBusy() || FDataSet->IsEmpty())
        return false;
    if (TDataViewExporter::IsCsvName(FileName))
        return FExporter->ExportCsv(
            *FDataSet, FileName, DataGroupIndex, TCsvWriter::TFormat::ForDecimal(Notation::EffectiveDecimal()),
            [this](int group) { return FInteraction->GroupName(group); }, Bulk(FExporting));
    return FExporter->ExportWorkbook(*FDataSet, FileName, DataGroupIndex, Notation::EffectiveDecimal(),
                                     Bulk(FExporting));
}

QString TfrmDataView::SaveData()
{
    TfrmBaseDataView::SaveData();
    if (CheckBusy())
        return {};
    QString fileName = FExporter->AskLabName();
    if (fileName.isEmpty())
        return {};
    // A failed save returns an empty name, the same as a cancelled dialog.
    if (!SaveData(fileName, -1))
        return {};
    return fileName;
}

bool TfrmDataView::SaveData(const QString& FileName, int DataGroupIndex)
{
    if (ReadBusy() || FDataSet->IsEmpty())
        return false;
    if (!FExporter->SaveLab(*FDataSet, FileName, DataGroupIndex, Bulk(FSaving)))
        return false;
    // Notes are written only after the .lab file succeeded; dataSaved is emitted even when the
    // notes failed, because SaveNotes reports that itself.
    SaveNotes(FileName, DataGroupIndex);
    emit dataSaved(FileName, DataGroupIndex);
    return true;
}
