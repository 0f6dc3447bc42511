// TfrmDataView: the files it writes, the .lab file and the workbook. TDataViewExporter asks
// for the name and writes; the view refuses while busy and shows the work going on.

#include "common/Notation.h"
#include "data/ui/frmDataView.h"

TDataViewExporter::TBulk TfrmDataView::Bulk(bool& flag)
{
    TDataViewExporter::TBulk bulk;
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
    QString fileName = FExporter->AskWorkbookName(*FDataSet);
    if (fileName.isEmpty())
        return {};
    ExportData(fileName, -1);
    return fileName;
}

bool TfrmDataView::ExportData(const QString& FileName, int DataGroupIndex)
{
    if (ReadBusy() || FDataSet->IsEmpty())
        return false;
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
    SaveNotes(FileName, DataGroupIndex);
    emit dataSaved(FileName, DataGroupIndex);
    return true;
}
