// Printing of the data view: the chart at once in landscape, the grid as a paginated report
// through a print preview. TDataViewPrinter prints; the view hands it the chart, the table, the
// report's texts and the grid's column titles.
#include "data/ui/DataChart.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/DataViewPrinter.h"
#include "data/ui/PrinterSettings.h"
#include "data/ui/frmDataView.h"
#include "forms/FormColors.h"
#include "settings/core/OptionsModel.h"

#include <QDate>

namespace {

// The summary page of a view's report: the choice kept in the options ("ReportSummary"), the
// company, the files, the display unit and the alarm limits as the options say when printing.
TDataViewPrinter::TSummaryChoice SummaryChoice(const TfrmDataView& view)
{
    const TfrmDataView* v = &view;
    TDataViewPrinter::TSummaryChoice choice;
    choice.Wanted = [v] { return v->Options().View.ReportSummary; };
    choice.Choose = [v](bool on) {
        TViewChoices chosen = v->Options().View;
        chosen.ReportSummary = on;
        v->OptionsModel()->ChooseView(chosen);
    };
    choice.Parts = [v] {
        const TOptionValues& options = v->Options();
        TDataViewPrinter::TSummaryParts parts;
        parts.Settings.Company = options.CompanyName;
        for (int g = 0; g < v->DataSet()->GroupCount(); ++g)
            parts.Settings.GroupNames << v->DataSet()->GroupFileName(g);
        parts.Settings.Unit = v->DataSet()->TempUnit();
        parts.Settings.LowLimit = options.LowTempAlarm;
        parts.Settings.HighLimit = options.HighTempAlarm;
        parts.LimitLines = options.View.LimitLines;
        parts.LowColor = FormColors::ToQColor(options.LowTempColor);
        parts.HighColor = FormColors::ToQColor(options.HighTempColor);
        return parts;
    };
    return choice;
}

} // namespace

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
    return FPrinter->PrintReport(*printer, FReportTexts, Table(), ReportColumnTitles(), SummaryChoice(*this));
}

void TfrmDataView::PrintData()
{
    TfrmBaseDataView::PrintData();
    if (CheckBusy())
        return;
    if (FDataSet->IsEmpty())
        return;
    FPrinter->ShowPreview(
        PrinterSettings::Printer(), *FDataSet, FReportTexts, [this] { return ReportColumnTitles(); },
        SummaryChoice(*this));
}
