#include "data/ui/DataViewPrinter.h"

#include "common/SafeFile.h"
#include "data/core/DataSet.h"
#include "data/core/ReportLayout.h"
#include "data/paint/ChartPainter.h"
#include "data/paint/ReportPainter.h"
#include "data/ui/DataChart.h"
#include "data/ui/ReportPreview.h"
#include "localization/ui/PublicHelper.h"
#include "localization/ui/UserDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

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

TDataViewPrinter::TDataViewPrinter(QWidget* parent, TDataViewTexts texts, TSaveChooser chooseFile,
                                   TDialogsSource dialogs)
    : FParent(parent),
      FTexts(std::move(texts)),
      FChooseFile(std::move(chooseFile)),
      FDialogs(std::move(dialogs))
{
}

TDataViewPrinter::~TDataViewPrinter()
{
    delete FPreview.data();
}

TReportPreview* TDataViewPrinter::Preview() const
{
    return FPreview.data();
}

QString TDataViewPrinter::PrintFailedText() const
{
    return FTexts.Get(QStringLiteral("Message.PrintFailed"),
                      QStringLiteral("The printer could not start the print job."));
}

void TDataViewPrinter::ReportError(const QString& text) const
{
    TPublicHelper::MessageBox(FDialogs(), text, TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
}

bool TDataViewPrinter::RunPrint(QPrinter& printer, const std::function<bool(QPrinter&)>& paint)
{
    if (!PrintsToFile(printer)) {
        if (paint(printer))
            return true;
        ReportError(PrintFailedText());
        return false;
    }
    // Never into the file printed last without asking: the name is asked for every time, and
    // an existing file is replaced only when the user says so.
    QString target = FChooseFile ? FChooseFile(PdfFilter, PdfSuffix) : QString();
    if (target.isEmpty())
        return false;
    // A pipe or a device chosen is written into as it is named.
    const QFileInfo chosen(target);
    if (chosen.suffix().compare(PdfSuffix, Qt::CaseInsensitive) != 0 && (!chosen.exists() || chosen.isFile()))
        target += QLatin1Char('.') + PdfSuffix;
    if (QFileInfo(target).isFile()) {
        const QString text = FTexts.Format(QStringLiteral("Message.PrintFileExistsPrompt"),
                                           QStringLiteral("%s already exists. Do you want to replace it?"),
                                           {QDir::toNativeSeparators(target)});
        if (TPublicHelper::MessageBox(FDialogs(), text, TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONQUESTION)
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
            why = PrintFailedText();
    } else {
        why = QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(target), folder.errorString());
    }
    if (printed && !SafeFile::CopyInto(pages, target, why))
        printed = false;
    if (!printed)
        ReportError(why);
    return printed;
}

bool TDataViewPrinter::PrintChart(QPrinter& printer, TDataChart& chart)
{
    const TPrinterRestore restore(printer);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(QStringLiteral("Chart"));

    return RunPrint(printer, [&chart](QPrinter& device) {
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
        const bool marked = chart.MarkShown();
        const QPointF mark = chart.MarkCoords();
        chart.HideTracer();
        chart.HideMark();
        // Stretched to the area, not kept in proportion.
        painter.save();
        painter.translate(area.topLeft());
        chart.toPainter(&painter, area.width(), area.height());
        if (marked)
            chart.ShowMark(mark.x(), mark.y());
        // Back to no offset before the end: the printer's PDF engine keeps the last offset it
        // was told and would shift the next print on this printer by the chart's margins.
        painter.restore();
        painter.resetTransform();
        return painter.end();
    });
}

std::unique_ptr<TReportPainter> TDataViewPrinter::NewReport(const TReportTexts& texts, const TMeasureTable& table,
                                                            const QStringList& titles, const TSummaryParts* parts,
                                                            const TReportTexts::TLookup& lookup)
{
    auto report = std::make_unique<TReportPainter>(texts, TReportPainter::TableContent(table, titles));
    if (parts) {
        const TReportTexts::TLookup texts2 = lookup ? lookup : [](const QString&, const QString& defaultText) {
            return defaultText;
        };
        TChartPainter::TPicture chart = TChartPainter::TablePicture(table, parts->Settings.Unit, [&] {
            QStringList names;
            for (const QString& file : parts->Settings.GroupNames)
                names << file.section(QLatin1Char('/'), -1);
            return names;
        }());
        chart.ValueTitle = texts2(QStringLiteral("String.SummaryChartValue"), QStringLiteral("Temperature"))
                           + QStringLiteral(" (") + Temperature::Symbol(parts->Settings.Unit) + QLatin1Char(')');
        chart.KeyTitle = texts2(QStringLiteral("String.SummaryChartKey"), QStringLiteral("Reading"));
        chart.LimitLines = parts->LimitLines;
        chart.LowLimit = parts->Settings.LowLimit;
        chart.HighLimit = parts->Settings.HighLimit;
        chart.LowColor = parts->LowColor;
        chart.HighColor = parts->HighColor;
        report->SetSummary(TReportSummary::Build(table, parts->Settings, texts.Title, texts2), std::move(chart));
    }
    return report;
}

std::unique_ptr<TReportPainter> TDataViewPrinter::ChosenReport(const TReportTexts& texts, const TMeasureTable& table,
                                                               const QStringList& titles,
                                                               const TSummaryChoice& summary) const
{
    if (!summary.Wanted || !summary.Wanted() || !summary.Parts)
        return NewReport(texts, table, titles);
    const TSummaryParts parts = summary.Parts();
    return NewReport(texts, table, titles, &parts,
                     [this](const QString& key, const QString& defaultText) { return FTexts.Get(key, defaultText); });
}

bool TDataViewPrinter::PrintReport(QPrinter& printer, const TReportTexts& texts, const TMeasureTable& table,
                                   const QStringList& titles, const TSummaryChoice& summary)
{
    return RunPrint(printer,
                    [&](QPrinter& device) { return ChosenReport(texts, table, titles, summary)->Print(device); });
}

TReportPreview* TDataViewPrinter::ShowPreview(QPrinter& printer, const TDataSet& dataSet, const TReportTexts& texts,
                                              TTitles titles, const TSummaryChoice& summary)
{
    // One preview a view: a new request replaces the old one.
    delete FPreview.data();
    TReportPreview::TCaptions captions;
    captions.FirstPage = FTexts.Get(QStringLiteral("String.PreviewFirstPage"), captions.FirstPage);
    captions.PriorPage = FTexts.Get(QStringLiteral("String.PreviewPriorPage"), captions.PriorPage);
    captions.NextPage = FTexts.Get(QStringLiteral("String.PreviewNextPage"), captions.NextPage);
    captions.LastPage = FTexts.Get(QStringLiteral("String.PreviewLastPage"), captions.LastPage);
    captions.PageSetup = FTexts.Get(QStringLiteral("String.PreviewPageSetup"), captions.PageSetup);
    captions.Print = FTexts.Get(QStringLiteral("String.PreviewPrint"), captions.Print);
    captions.Close = FTexts.Get(QStringLiteral("String.PreviewClose"), captions.Close);
    // A child of the view: it stays open on its own while the program goes on, and it goes
    // with the view, so a page set-up never lays out a grid that is gone. Every layout reads
    // the table as it is at that moment; only the page shown is painted.
    const TDataSet* data = &dataSet;
    auto* preview = new TReportPreview(
        &printer,
        [this, data, texts, titles = std::move(titles), summary] {
            return ChosenReport(texts, data->Table(), titles ? titles() : QStringList(), summary);
        },
        captions, FParent);
    if (summary.Wanted && summary.Parts)
        preview->SetSummaryChoice(
            FTexts.Get(QStringLiteral("String.PreviewSummaryPage"), QStringLiteral("Summary page")), summary.Wanted(),
            summary.Choose);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowModality(Qt::NonModal);
    preview->setWindowTitle(texts.Title);
    preview->SetPrintRunner(
        [this](QPrinter& device, const std::function<bool(QPrinter&)>& paint) { return RunPrint(device, paint); });
    QObject::connect(preview, &TReportPreview::PrintFailed, preview, [this] { ReportError(PrintFailedText()); });
    // The preview shows the table as it is: a clear, a unit change or new readings lay it out
    // again, so it never paints records that are gone; it never outlives the data set.
    QObject::connect(&dataSet, &TDataSet::appended, preview, &TReportPreview::DataChanged);
    QObject::connect(&dataSet, &TDataSet::cleared, preview, &TReportPreview::DataChanged);
    QObject::connect(&dataSet, &TDataSet::unitChanged, preview, &TReportPreview::DataChanged);
    QObject::connect(&dataSet, &TDataSet::bulkLoaded, preview, &TReportPreview::DataChanged);
    QObject::connect(&dataSet, &QObject::destroyed, preview, [preview] { delete preview; });
    FPreview = preview;
    preview->show();
    return preview;
}
