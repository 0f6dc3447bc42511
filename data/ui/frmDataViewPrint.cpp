// Printing of the data view: the chart at once in landscape, the grid as a paginated report
// through a print preview.
#include "common/SafeFile.h"
#include "data/paint/ReportPainter.h"
#include "data/ui/DataChart.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/PrinterSettings.h"
#include "data/ui/ReportPreview.h"
#include "data/ui/frmDataView.h"
#include "localization/ui/PublicHelper.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

#include <memory>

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
        : FPrinter(printer),
          FOrientation(printer.pageLayout().orientation()),
          FDocName(printer.docName())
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

// What a printer that writes a file writes.
const QString PdfFilter = QStringLiteral("*.pdf");
const QString PdfSuffix = QStringLiteral("pdf");

// Whether the printer writes a file (the PDF printer, or a printer told to print into a file)
// rather than send the pages to a printer.
bool PrintsToFile(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

} // namespace

bool TfrmDataView::RunPrint(QPrinter& printer, const std::function<bool(QPrinter&)>& paint)
{
    if (!PrintsToFile(printer)) {
        if (paint(printer))
            return true;
        ReportError(GetLanguages(QStringLiteral("Message.PrintFailed"),
                                 QStringLiteral("The printer could not start the print job.")));
        return false;
    }
    // Never into the file printed last without asking: the name is asked for every time, and
    // an existing file is replaced only when the user says so.
    QString target = ChooseFile(true, PdfFilter, PdfSuffix);
    if (target.isEmpty())
        return false;
    // A pipe or a device chosen is written into as it is named.
    const QFileInfo chosen(target);
    if (chosen.suffix().compare(PdfSuffix, Qt::CaseInsensitive) != 0 && (!chosen.exists() || chosen.isFile()))
        target += QLatin1Char('.') + PdfSuffix;
    if (QFileInfo(target).isFile()) {
        const QString text = FormatLanguages(QStringLiteral("Message.PrintFileExistsPrompt"),
                                             QStringLiteral("%s already exists. Do you want to replace it?"),
                                             {QDir::toNativeSeparators(target)});
        if (TPublicHelper::MessageBox(Dialogs(), text, TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONQUESTION)
            != TPublicHelper::IDYES)
            return false;
    }
    // The pages go to a file of our own first and then through the safe writer: an older file
    // is replaced only by a complete print, and a pipe or a device is written into.
    QTemporaryDir folder;
    const QString pages = folder.filePath(QStringLiteral("print.pdf"));
    QString why;
    bool printed = false;
    if (folder.isValid()) {
        printer.setOutputFileName(pages);
        printed = paint(printer);
        // The print dialog offers the file printed last.
        printer.setOutputFileName(target);
        if (!printed)
            why = GetLanguages(QStringLiteral("Message.PrintFailed"),
                               QStringLiteral("The printer could not start the print job."));
    } else {
        why = QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(target), folder.errorString());
    }
    if (printed && !SafeFile::CopyInto(pages, target, why))
        printed = false;
    if (!printed)
        ReportError(why);
    return printed;
}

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

    RunPrint(printer, [this](QPrinter& device) {
        QCPPainter painter;
        if (!painter.begin(&device))
            return false;
        // Vectorised and uncached: lines and texts go to the printer as they are, not as a
        // picture of the screen.
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        const int w = device.width();
        const int h = device.height();
        const QRect area(w * ChartMarginLeft / 100, h * ChartMarginTop / 100,
                         w - w * (ChartMarginLeft + ChartMarginRight) / 100,
                         h - h * (ChartMarginTop + ChartMarginBottom) / 100);
        // The hover tracer and the chosen reading's mark belong to the screen, not to the paper.
        const bool marked = FChart->MarkShown();
        const QPointF mark = FChart->MarkCoords();
        FChart->HideTracer();
        FChart->HideMark();
        // Stretched to the area, not kept in proportion.
        painter.save();
        painter.translate(area.topLeft());
        FChart->toPainter(&painter, area.width(), area.height());
        if (marked)
            FChart->ShowMark(mark.x(), mark.y());
        // Back to no offset before the end: the printer's PDF engine keeps the last offset it
        // was told and would shift the next print on this printer by the chart's margins.
        painter.restore();
        painter.resetTransform();
        return painter.end();
    });
}

TReportPreview* TfrmDataView::PrintPreview() const
{
    return FPreview.data();
}

namespace {

// The report of a view's table with its grid's column titles, as they are at the call.
std::unique_ptr<TReportPainter> NewReport(const TReportTexts& texts, const TMeasureTable& table,
                                          const TDataGridModel& grid)
{
    QStringList titles;
    for (int c = 0; c < TDataGridModel::ColumnCount; ++c)
        titles << grid.headerData(c, Qt::Horizontal).toString();
    return std::make_unique<TReportPainter>(texts, TReportPainter::TableContent(table, titles));
}

} // namespace

bool TfrmDataView::PrintReport(QPrinter* printer)
{
    if (!printer)
        return false;
    return RunPrint(*printer,
                    [this](QPrinter& device) { return NewReport(FReportTexts, Table(), *FGridModel)->Print(device); });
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
    TReportPreview::TCaptions captions;
    captions.FirstPage = GetLanguages(QStringLiteral("String.PreviewFirstPage"), captions.FirstPage);
    captions.PriorPage = GetLanguages(QStringLiteral("String.PreviewPriorPage"), captions.PriorPage);
    captions.NextPage = GetLanguages(QStringLiteral("String.PreviewNextPage"), captions.NextPage);
    captions.LastPage = GetLanguages(QStringLiteral("String.PreviewLastPage"), captions.LastPage);
    captions.PageSetup = GetLanguages(QStringLiteral("String.PreviewPageSetup"), captions.PageSetup);
    captions.Print = GetLanguages(QStringLiteral("String.PreviewPrint"), captions.Print);
    captions.Close = GetLanguages(QStringLiteral("String.PreviewClose"), captions.Close);
    // A child of the view: it stays open on its own while the program goes on, and it goes
    // with the view, so a page set-up never lays out a grid that is gone. Every layout reads
    // the table as it is at that moment; only the page shown is painted.
    auto* preview = new TReportPreview(
        &PrinterSettings::Printer(), [this] { return NewReport(FReportTexts, Table(), *FGridModel); }, captions, this);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowModality(Qt::NonModal);
    preview->setWindowTitle(FReportTexts.Title);
    preview->SetPrintRunner(
        [this](QPrinter& printer, const std::function<bool(QPrinter&)>& paint) { return RunPrint(printer, paint); });
    connect(preview, &TReportPreview::PrintFailed, this, [this] {
        ReportError(GetLanguages(QStringLiteral("Message.PrintFailed"),
                                 QStringLiteral("The printer could not start the print job.")));
    });
    // The preview shows the table as it is: a clear, a unit change or new readings lay it out
    // again, so it never paints records that are gone.
    connect(FDataSet, &TDataSet::appended, preview, &TReportPreview::DataChanged);
    connect(FDataSet, &TDataSet::cleared, preview, &TReportPreview::DataChanged);
    connect(FDataSet, &TDataSet::unitChanged, preview, &TReportPreview::DataChanged);
    connect(FDataSet, &TDataSet::bulkLoaded, preview, &TReportPreview::DataChanged);
    FPreview = preview;
    preview->show();
}
