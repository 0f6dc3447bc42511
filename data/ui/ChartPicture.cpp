/*
 * Turns a chart into picture bytes and files. The format comes from a file name's extension, and
 * Bytes renders the chart at a given size as PNG, SVG or PDF into memory. Save checks the target,
 * renders the chart and writes the bytes through TSafeFileWriter, treating an empty byte array as
 * failure.
 */
#include "data/ui/ChartPicture.h"

#include "common/SafeFile.h"
#include "data/ui/DataChart.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSvgGenerator>
#include <QTemporaryDir>

namespace ChartPicture {

std::optional<TFormat> FormatOf(const QString& fileName)
{
    // Case does not matter: "Chart.PNG" is Png, while "chart.jpg" or a name with no extension
    // gives no format.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return TFormat::Png;
    if (suffix == QLatin1String("svg"))
        return TFormat::Svg;
    if (suffix == QLatin1String("pdf"))
        return TFormat::Pdf;
    return std::nullopt;
}

QString Suffix(TFormat format)
{
    switch (format) {
    case TFormat::Png:
        return QStringLiteral("png");
    case TFormat::Svg:
        return QStringLiteral("svg");
    case TFormat::Pdf:
        return QStringLiteral("pdf");
    }
    // Reached only for a value outside the three enumerators.
    return QStringLiteral("png");
}

QString Filter()
{
    return QStringLiteral("PNG (*.png);;SVG (*.svg);;PDF (*.pdf)");
}

QString PictureName(const QString& fileName)
{
    const QFileInfo info(fileName);
    // An empty name, a name that already ends in a known extension, or an existing non-file is
    // returned as given. Any other name gets .png, so "report" becomes "report.png" and
    // "report.jpg" becomes "report.jpg.png".
    if (fileName.isEmpty() || FormatOf(fileName) || (info.exists() && !info.isFile()))
        return fileName;
    return fileName + QStringLiteral(".png");
}

QImage Image(TDataChart& chart, QSize size)
{
    return chart.toPixmap(size.width(), size.height()).toImage();
}

QByteArray Bytes(TDataChart& chart, QSize size, TFormat format, QString& errorText)
{
    QByteArray bytes;
    switch (format) {
    case TFormat::Png: {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!Image(chart, size).save(&buffer, "PNG"))
            errorText = QStringLiteral("the image could not be made");
        break;
    }
    case TFormat::Svg: {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(chart.TitleText());
        // Vectorized mode without caching makes the chart draw itself as vector paths into the SVG
        // rather than as cached pixmaps.
        QCPPainter painter;
        if (!painter.begin(&svg)) {
            errorText = QStringLiteral("the drawing could not be made");
            break;
        }
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        chart.toPainter(&painter, size.width(), size.height());
        painter.end();
        break;
    }
    case TFormat::Pdf: {
        // The chart's own PDF writer names a file: it writes into a private folder first.
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("chart.pdf"));
        if (!dir.isValid()
            || !chart.savePdf(page, size.width(), size.height(), QCP::epAllowCosmetic, QStringLiteral("irthermo"),
                              chart.TitleText())) {
            errorText = QStringLiteral("the PDF page could not be made");
            break;
        }
        QFile file(page);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        if (bytes.isEmpty())
            errorText = QStringLiteral("the PDF page could not be made");
        break;
    }
    }
    // Any error drops partial output, so the caller can test for an empty result.
    if (!errorText.isEmpty())
        bytes.clear();
    return bytes;
}

bool Save(TDataChart& chart, const QString& fileName, QSize size, QString& errorText)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    auto fail = [&](const QString& reason) {
        errorText = QStringLiteral("Cannot write \"%1\": %2").arg(shown, reason);
        return false;
    };
    const QFileInfo info(fileName);
    // A pipe or a device would take the bytes as they come; a folder none: no picture goes there.
    if (info.exists() && !info.isFile())
        return fail(info.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("it is not a file"));
    const std::optional<TFormat> format = FormatOf(fileName);
    if (!format)
        return fail(QStringLiteral("the name ends in none of .png, .svg and .pdf"));
    QString reason;
    const QByteArray bytes = Bytes(chart, size, *format, reason);
    if (bytes.isEmpty())
        return fail(reason);
    TSafeFileWriter writer(fileName);
    if (!writer.Open() || !writer.Write(bytes) || !writer.Commit()) {
        // Here errorText comes straight from the writer, without the "Cannot write" prefix that
        // fail adds.
        errorText = writer.ErrorText();
        return false;
    }
    return true;
}

} // namespace ChartPicture
