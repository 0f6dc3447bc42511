// Printing of the data view: the chart at once in landscape, the grid as a paginated report
// through a print preview. TDataViewPrinter prints; the view hands it the chart, the table, the
// report's texts and the grid's column titles.
#include "data/ui/DataChart.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/DataViewPrinter.h"
#include "data/ui/PrinterSettings.h"
#include "data/ui/frmDataView.h"

#include <QDate>

bool TfrmDataView::RunPrint(QPrinter& printer, const std::function<bool(QPrinter&)>& paint)
{
    return FPrinter->RunPrint(printer, paint);
}

void TfrmDataView::PrepareReport()
{
    if (!FReportDate.isValid())
        FReportDate = QDate::currentDate();
    FReportTexts = TReportTexts::Build(
        [this](const QString& key, const QString& defaultText) { return GetLanguages(key, defaultText); }, FReportDate);
}

QStringList TfrmDataView::ReportColumnTitles() const
{
    QStringList titles;
    for (int c = 0; c < TDataGridModel::ColumnCount; ++c)
        titles << FGridModel->headerData(c, Qt::Horizontal).toString();
    return titles;
}

void TfrmDataView::PrintChart()
{
    TfrmBaseDataView::PrintChart();
    if (CheckBusy())
        return;
    FPrinter->PrintChart(PrinterSettings::Printer(), *FChart);
}

TReportPreview* TfrmDataView::PrintPreview() const
{
    return FPrinter->Preview();
}

bool TfrmDataView::PrintReport(QPrinter* printer)
{
    if (!printer)
        return false;
    return FPrinter->PrintReport(*printer, FReportTexts, Table(), ReportColumnTitles());
}

void TfrmDataView::PrintData()
{
    TfrmBaseDataView::PrintData();
    if (CheckBusy())
        return;
    if (FDataSet->IsEmpty())
        return;
    FPrinter->ShowPreview(PrinterSettings::Printer(), *FDataSet, FReportTexts, [this] { return ReportColumnTitles(); });
}
