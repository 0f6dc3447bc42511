// Benchmark of the temperature report: printed to PDF (layout and painting of every page) and
// shown in the print preview (layout, first and last page painted), for 100 000 readings and
// any other counts given: time, pages and peak memory above the table.
//
//   bench_report [readings...]     (default: 100000)

#include "BenchSupport.h"
#include "data/core/MeasureTable.h"
#include "data/paint/ReportPainter.h"
#include "data/ui/ReportPreview.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace BenchSupport;

namespace {

// Fills the table with readings one second apart, the clock wrapping after 86400 of them while the
// date stays fixed; temperatures step by a tenth of a degree from 20.0 to 39.9 and repeat every
// 200 readings. Example: i = 3725 gives s = 3725, time "01:02:05" and temperature 20.0 + 125 / 10
// = 32.5.
void Fill(TMeasureTable& table, int readings)
{
    table.Reserve(readings);
    for (int i = 0; i < readings; ++i) {
        const int s = i % 86400;
        const QString time = QStringLiteral("%1:%2:%3")
                                 .arg(s / 3600, 2, 10, QChar('0'))
                                 .arg(s / 60 % 60, 2, 10, QChar('0'))
                                 .arg(s % 60, 2, 10, QChar('0'));
        table.AppendReading(TMeasureTable::CelsiusSymbol(), QStringLiteral("0.95"), QStringLiteral("2024-04-03"), time,
                            20.0 + (i % 200) / 10.0, 0, TMeasureTable::Celsius);
    }
}

} // namespace

int main(int argc, char** argv)
{
    UseOffscreen();
    QApplication app(argc, argv);
    const QList<int> counts = Sizes(argc, argv, {100000});
    QTemporaryDir dir;
    const TReportTexts texts = TReportTexts::Build([](const QString&, const QString& d) { return d; },
                                                   QDate::currentDate());
    QStringList titles;
    for (int c = 0; c < TReportLayout::ColumnCount; ++c)
        titles << TReportLayout::FieldName(c);

    std::printf("%10s %8s %10s %10s %8s %10s %12s %10s\n", "readings", "pages", "PDF ms", "rows/s", "PDF MB",
                "PDF peak", "preview ms", "prev peak");
    for (int readings : counts) {
        TMeasureTable table;
        Fill(table, readings);
        ResetPeak();
        // Taken after the table is filled, so the PDF peak column (VmHWM minus this base) leaves
        // out the memory the table already holds.
        const long base = ProcStatusKb("VmRSS:");
        const QString pdf = dir.filePath(QStringLiteral("report%1.pdf").arg(readings));
        QElapsedTimer timer;
        // The timer starts before the painter is built, so the PDF time includes its construction
        // along with layout and painting of every page.
        timer.start();
        TReportPainter report(texts, TReportPainter::TableContent(table, titles));
        bool ok = false;
        {
            // The block ends the writer's life before the elapsed time and the file size are read.
            QPdfWriter writer(pdf);
            writer.setPageSize(QPageSize(QPageSize::A4));
            ok = report.Print(writer);
        }
        const qint64 ms = timer.elapsed();
        const long peak = ProcStatusKb("VmHWM:");
        const double pdfMb = QFileInfo(pdf).size() / 1048576.0;
        QFile::remove(pdf);

        // The preview: laid out on a screen-resolution printer, first and last page painted.
        ResetPeak();
        // A second peak reset and base, so the preview's memory figure does not carry the PDF
        // run's peak.
        const long previewBase = ProcStatusKb("VmRSS:");
        timer.restart();
        QPrinter printer(QPrinter::ScreenResolution);
        int previewPages = 0;
        {
            TReportPreview preview(
                &printer,
                [&] { return std::make_unique<TReportPainter>(texts, TReportPainter::TableContent(table, titles)); },
                TReportPreview::TCaptions());
            QImage sheet(800, 1100, QImage::Format_RGB32);
            QPainter painter(&sheet);
            preview.PaintPage(painter, QRectF(sheet.rect()), 0);
            // The last page index is PageCount() - 1; painting the first and last pages stands in
            // for what a preview shows.
            preview.PaintPage(painter, QRectF(sheet.rect()), preview.PageCount() - 1);
            previewPages = preview.PageCount();
        }
        const qint64 previewMs = timer.elapsed();
        const long previewPeak = ProcStatusKb("VmHWM:");
        // Rows per second is readings * 1000 / ms, or 0 when the run took under a millisecond; for
        // example, 100000 readings in 2500 ms give 40000. FAILED is appended when printing
        // reported failure or the preview's page count differs from the PDF's.
        std::printf("%10d %8d %10lld %10.0f %8.1f %10.1f %12lld %10.1f%s\n", readings, report.PageCount(), ms,
                    ms > 0 ? readings * 1000.0 / ms : 0.0, pdfMb, (peak - base) / 1024.0, previewMs,
                    (previewPeak - previewBase) / 1024.0, ok && previewPages == report.PageCount() ? "" : "  FAILED");
    }
    return 0;
}
