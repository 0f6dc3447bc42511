// Printing of the data view: the chart at once in landscape, the grid as a paginated report
// through a print preview.
#include "data/paint/ReportPainter.h"
#include "data/ui/DataChart.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/PrinterSettings.h"
#include "data/ui/frmDataView.h"

#include <QDate>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

// Chart margins in percent of the printable area.
constexpr int ChartMarginLeft = 5;
constexpr int ChartMarginTop = 4;
constexpr int ChartMarginRight = 4;
constexpr int ChartMarginBottom = 5;

// Puts the printer's orientation and job title back when the print ends, however it ends.
class TPrinterRestore
{
public:
    explicit TPrinterRestore(QPrinter& printer)
        : FPrinter(printer), FOrientation(printer.pageLayout().orientation()), FDocName(printer.docName())
    {
    }
    ~TPrinterRestore()
    {
        FPrinter.setPageOrientation(FOrientation);
        FPrinter.setDocName(FDocName);
    }
    TPrinterRestore(const TPrinterRestore&) = delete;
    TPrinterRestore& operator=(const TPrinterRestore&) = delete;

private:
    QPrinter& FPrinter;
    QPageLayout::Orientation FOrientation;
    QString FDocName;
};

} // namespace

void TfrmDataView::PrepareReport()
{
    FReportTexts = TReportTexts::Build(
        [this](const QString& key, const QString& defaultText) { return GetLanguages(key, defaultText); },
        QDate::currentDate());
}

void TfrmDataView::PrintChart()
{
    TfrmBaseDataView::PrintChart();
    if (CheckBusy())
        return;
    QPrinter& printer = PrinterSettings::Printer();
    const TPrinterRestore restore(printer);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(QStringLiteral("Chart"));

    QCPPainter painter;
    if (!painter.begin(&printer)) {
        ReportError(GetLanguages(QStringLiteral("Message.PrintFailed"),
                                 QStringLiteral("The printer could not start the print job.")));
        return;
    }
    // Vectorised and uncached: lines and texts go to the printer as they are, not as a picture
    // of the screen.
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    const int w = printer.width();
    const int h = printer.height();
    const QRect area(w * ChartMarginLeft / 100, h * ChartMarginTop / 100,
                     w - w * (ChartMarginLeft + ChartMarginRight) / 100,
                     h - h * (ChartMarginTop + ChartMarginBottom) / 100);
    // Stretched to the area, not kept in proportion.
    painter.translate(area.topLeft());
    FChart->toPainter(&painter, area.width(), area.height());
    painter.end();
}

QPrintPreviewDialog* TfrmDataView::PrintPreview() const
{
    return FPreview.data();
}

bool TfrmDataView::PrintReport(QPrinter* printer)
{
    if (!printer)
        return false;
    QStringList titles;
    for (int c = 0; c < TDataGridModel::ColumnCount; ++c)
        titles << FGridModel->headerData(c, Qt::Horizontal).toString();
    TReportPainter report(FReportTexts, TReportPainter::TableContent(Table(), titles));
    if (report.Print(*printer))
        return true;
    ReportError(GetLanguages(QStringLiteral("Message.PrintFailed"),
                             QStringLiteral("The printer could not start the print job.")));
    return false;
}

void TfrmDataView::PrintData()
{
    TfrmBaseDataView::PrintData();
    if (CheckBusy())
        return;
    if (FDataSet->IsEmpty())
        return;
    // One preview a view: a new request replaces the old one.
    if (FPreview)
        delete FPreview.data();
    // A child of the view: it stays open on its own while the program goes on, and it goes
    // with the view, so a page set-up never rebuilds from a grid that is gone.
    auto* preview = new QPrintPreviewDialog(&PrinterSettings::Printer(), this);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowModality(Qt::NonModal);
    preview->setWindowTitle(FReportTexts.Title);
    connect(preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { PrintReport(printer); });
    FPreview = preview;
    preview->show();
}
