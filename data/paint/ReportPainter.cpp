/*
 * Paints a paged table report, optionally preceded by a summary page that holds labelled lines, a
 * table of groups and a chart. Layout must run before any painting: it scales the fonts to the
 * device's resolution, measures each column's natural width from its title and sampled rows, and
 * hands these to TReportLayout. That layout then supplies the page rows and column widths that
 * painting reads. PaintPage sends page 0 to the summary when one is set and shifts table pages by
 * one. Print starts a painter, lays out, and paints every page with a new page between each.
 */
#include "data/paint/ReportPainter.h"

#include "data/core/MeasureTable.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

// Families in order of preference: the report's own, then what Linux desktops carry; a CJK
// family last so Chinese captions and the full-width colon find their glyphs.
QFont ReportFont(double points, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Rows measured for the natural column widths: the first and the last of the report (record
// numbers grow towards the end), enough to see every text form a column takes.
constexpr int MeasuredRows = 200;

// The font at the device's resolution, sized in its pixels: measured and painted alike on the
// device itself and on any other painted to scale (the print preview).
QFont AtDevice(const QFont& font, const QPaintDevice& device)
{
    QFont result(font);
    // A font set only in pixels has no point size, so its pixels are converted to points assuming
    // 96 dpi.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    // Pixels are points times dpi over 72. For example, 9 pt on a 600 dpi device becomes 75 px.
    result.setPixelSize(std::max(1, qRound(points * device.logicalDpiY() / 72.0)));
    return result;
}

} // namespace

TReportPainter::TReportPainter(TReportTexts texts, TContent content)
    : TitleFont(ReportFont(18, true)),
      BodyFont(ReportFont(9, false)),
      FooterFont(ReportFont(8, false)),
      FTexts(std::move(texts)),
      FContent(std::move(content))
{
}

TReportPainter::TContent TReportPainter::TableContent(const TMeasureTable& table, const QStringList& titles)
{
    TContent content;
    // There is one title and one alignment per layout column. A missing title falls back to the
    // field's own name.
    for (int c = 0; c < TReportLayout::ColumnCount; ++c) {
        content.Titles << (c < titles.size() ? titles[c] : TReportLayout::FieldName(c));
        content.RightAligned << TReportLayout::RightAligned(c);
    }
    // RowCount is fixed now, while Cell consults the table each time it is called.
    content.RowCount = table.RecordCount();
    // A row the table no longer has (it shrank after the layout) prints empty.
    content.Cell = [&table](int row, int column) {
        return row < table.RecordCount() ? TReportLayout::CellText(table, row, column) : QString();
    };
    return content;
}

void TReportPainter::SetSummary(TReportSummary summary, TChartPainter::TPicture chart)
{
    FSummary = std::move(summary);
    FChart = std::move(chart);
}

void TReportPainter::Layout(QPaintDevice& device)
{
    // A device reporting no resolution counts as 72 dpi. FDpi later sizes the summary chart's
    // text.
    FDpi = device.logicalDpiY() > 0 ? device.logicalDpiY() : 72;
    FTitle = AtDevice(TitleFont, device);
    FBody = AtDevice(BodyFont, device);
    // The bold font is derived from the already scaled body font, so header and body text share
    // one pixel size.
    FBold = FBody;
    FBold.setBold(true);
    FFooter = AtDevice(FooterFont, device);
    const QFontMetricsF title(FTitle, &device);
    const QFontMetricsF body(FBody, &device);
    const QFontMetricsF header(FBold, &device);
    const QFontMetricsF footer(FFooter, &device);
    // Each cell gets 0.6 of an average character width as padding on both sides.
    FPadding = body.averageCharWidth() * 0.6;

    TReportMetrics m;
    m.PageWidth = device.width();
    m.PageHeight = device.height();
    m.TitleHeight = title.height() * 1.8;
    m.HeaderHeight = header.height() * 1.4;
    m.RowHeight = body.height() * 1.3;
    m.FooterHeight = footer.height() * 2.0;

    const int columns = int(FContent.Titles.size());
    QVector<double> natural(columns, 0.0);
    for (int c = 0; c < columns; ++c)
        natural[c] = header.horizontalAdvance(FContent.Titles[c]);
    auto measure = [&](int row) {
        for (int c = 0; c < columns; ++c)
            natural[c] = std::max(natural[c], body.horizontalAdvance(FContent.Cell(row, c)));
    };
    // Without a Cell accessor, only the titles set the widths.
    if (FContent.Cell) {
        // The first and the last MeasuredRows rows are measured, with no overlap. With 300 rows,
        // the loops cover 0..199 and then 200..299. With 50 rows, the second loop starts at
        // max(50, -150) = 50 and measures nothing.
        const int head = std::min(FContent.RowCount, MeasuredRows);
        for (int row = 0; row < head; ++row)
            measure(row);
        for (int row = std::max(head, FContent.RowCount - MeasuredRows); row < FContent.RowCount; ++row)
            measure(row);
    }
    for (double& w : natural)
        w += 2 * FPadding;
    // The layout receives the metrics, the padded natural widths and the row count. Page rows and
    // column widths are read back from it when painting.
    FLayout.Layout(m, natural, FContent.RowCount);
}

void TReportPainter::PaintFooter(QPainter& painter, int page) const
{
    const TReportMetrics& m = FLayout.Metrics();
    painter.setFont(FFooter);
    const QRectF foot(0, m.PageHeight - m.FooterHeight, m.PageWidth, m.FooterHeight);
    // The page is 0-based here; the footer text receives the 1-based number and a total that
    // includes any summary page.
    painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, FTexts.FooterLeftFor(page + 1, PageCount()));
    painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom, FTexts.FooterRight);
}

void TReportPainter::PaintSummary(QPainter& painter) const
{
    const TReportMetrics& m = FLayout.Metrics();
    // This dereference needs a summary, and PaintPage calls this method only when one is set.
    const TReportSummary& s = *FSummary;
    const QFontMetricsF body(FBody, painter.device());
    const QFontMetricsF bold(FBold, painter.device());
    painter.setFont(FTitle);
    painter.drawText(QRectF(0, 0, m.PageWidth, m.TitleHeight), Qt::AlignHCenter | Qt::AlignTop, s.Title);
    double y = m.TitleHeight;

    // The labelled lines: labels in bold in a column of their own.
    double labelWidth = 0;
    // The label column is as wide as the widest bold label followed by ": ".
    for (const TReportSummary::TLine& line : s.Lines)
        labelWidth = std::max(labelWidth, bold.horizontalAdvance(line.Label + QStringLiteral(": ")));
    const double lineHeight = body.height() * 1.4;
    for (const TReportSummary::TLine& line : s.Lines) {
        painter.setFont(FBold);
        painter.drawText(QRectF(0, y, labelWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         line.Label + QStringLiteral(":"));
        painter.setFont(FBody);
        painter.drawText(QRectF(labelWidth + FPadding, y, m.PageWidth - labelWidth - FPadding, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, line.Text);
        y += lineHeight;
    }
    // Half a line of space separates the labelled lines from the group table.
    y += lineHeight * 0.5;

    // The table of groups; the chart keeps at least a third of the page.
    const double chartBottom = m.PageHeight - m.FooterHeight;
    // The chart keeps a third of the height between title and footer. A page 3000 high with a 100
    // footer and a 150 title gives chartBottom 2900 and chartMin 916.7.
    const double chartMin = (chartBottom - m.TitleHeight) / 3;
    const double rowHeight = m.RowHeight;
    const int columns = int(s.GroupTitles.size());
    QVector<double> widths(columns, 0.0);
    for (int c = 0; c < columns; ++c)
        widths[c] = bold.horizontalAdvance(s.GroupTitles[c]);
    // Column widths cover the titles and every group's cells, not just a sample.
    for (int g = 0; g < s.Groups.size(); ++g) {
        const QStringList cells = s.GroupCells(g);
        for (int c = 0; c < columns; ++c)
            widths[c] = std::max(widths[c], body.horizontalAdvance(cells.value(c)));
    }
    double natural = 0;
    for (double& w : widths) {
        w += 2 * FPadding;
        natural += w;
    }
    // The file column takes what the figures leave.
    if (columns > 0 && natural < m.PageWidth)
        widths[0] += m.PageWidth - natural;
    else if (natural > 0)
        for (double& w : widths)
            w *= m.PageWidth / natural;
    // Rows that fit above the chart's third, less one for the header row, never below 0.
    const int fits = std::max(0, int((chartBottom - chartMin - y) / rowHeight) - 1);
    const int rows = std::min(int(s.Groups.size()), fits);
    auto drawRow = [&](double top, const QStringList& cells, bool titles) {
        double x = 0;
        for (int c = 0; c < columns; ++c) {
            const QRectF cell(x, top, widths[c], rowHeight);
            painter.drawRect(cell);
            // Titles are centred, the first column is left-aligned and the figures are
            // right-aligned.
            const Qt::Alignment align = (titles   ? Qt::AlignHCenter
                                         : c == 0 ? Qt::AlignLeft
                                                  : Qt::AlignRight)
                                        | Qt::AlignVCenter;
            painter.drawText(cell.adjusted(FPadding, 0, -FPadding, 0), int(align),
                             body.elidedText(cells.value(c), Qt::ElideMiddle, widths[c] - 2 * FPadding));
            x += widths[c];
        }
    };
    if (columns > 0 && !s.Groups.isEmpty()) {
        painter.setFont(FBold);
        drawRow(y, s.GroupTitles, true);
        y += rowHeight;
        painter.setFont(FBody);
        for (int g = 0; g < rows; ++g, y += rowHeight)
            drawRow(y, s.GroupCells(g), false);
        // Groups that did not fit are counted on one extra line below the table.
        if (rows < s.Groups.size()) {
            painter.drawText(QRectF(0, y, m.PageWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("… +%1").arg(s.Groups.size() - rows));
            y += rowHeight;
        }
    }
    y += lineHeight * 0.5;

    // The chart is painted only when more than four summary lines of height remain above the
    // footer.
    if (FChart && chartBottom - y > lineHeight * 4) {
        TChartPainter chart(*FChart);
        chart.Font = BodyFont;
        // Chart text is sized from the body font's points at the device's dpi, so it matches the
        // table text. For example, 9 pt at 300 dpi gives 37.5 px.
        chart.FontPixels = std::max(1.0, BodyFont.pointSizeF() * FDpi / 72.0);
        // Half a line is left free between the chart and the footer.
        chart.Paint(painter, QRectF(0, y, m.PageWidth, chartBottom - y - lineHeight * 0.5));
    }
    painter.setPen(QPen(Qt::black, 0));
}

void TReportPainter::PaintPage(QPainter& painter, int page) const
{
    // With a summary, report page n shows table page n-1 and is numbered n. For 3 table pages,
    // PageCount is 4, and page 2 paints table page 1 with footer number 3 of 4.
    if (FSummary) {
        if (page == 0) {
            painter.save();
            painter.setPen(QPen(Qt::black, 0));
            painter.setBrush(Qt::NoBrush);
            PaintSummary(painter);
            PaintFooter(painter, 0);
            painter.restore();
            return;
        }
        // The table's page, numbered after the summary page.
        painter.save();
        PaintTablePage(painter, page - 1, page);
        painter.restore();
        return;
    }
    PaintTablePage(painter, page, page);
}

void TReportPainter::PaintTablePage(QPainter& painter, int page, int number) const
{
    const TReportMetrics& m = FLayout.Metrics();
    const QVector<double>& widths = FLayout.ColumnWidths();
    painter.save();
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    double y = 0;

    // The title sits only on the layout's first table page, including when a summary page precedes
    // it.
    if (page == 0) {
        painter.setFont(FTitle);
        painter.drawText(QRectF(0, 0, m.PageWidth, m.TitleHeight), Qt::AlignHCenter | Qt::AlignTop, FTexts.Title);
        y = m.TitleHeight;
    }

    auto drawRow = [&](double top, double height, const std::function<QString(int)>& text, bool titles) {
        double x = 0;
        for (int c = 0; c < widths.size(); ++c) {
            const QRectF cell(x, top, widths[c], height);
            // Only title cells get a box; record cells rely on the grid lines drawn in bulk below.
            if (titles)
                painter.drawRect(cell);
            const Qt::Alignment align = (titles ? Qt::AlignHCenter
                                                : (c < FContent.RightAligned.size() && FContent.RightAligned[c]
                                                       ? Qt::AlignRight
                                                       : Qt::AlignLeft))
                                        | Qt::AlignVCenter;
            painter.drawText(cell.adjusted(FPadding, 0, -FPadding, 0), int(align), text(c));
            x += widths[c];
        }
    };

    painter.setFont(FBold);
    drawRow(
        y, m.HeaderHeight, [&](int c) { return FContent.Titles.value(c); }, true);
    y += m.HeaderHeight;

    int first = 0;
    int count = 0;
    FLayout.PageRows(page, first, count);
    painter.setFont(FBody);
    // The records' cell lines, drawn at once for the page.
    QVector<QLineF> lines;
    // The reserve covers one line under each row and one vertical line per column boundary plus
    // the left edge.
    lines.reserve(count + int(widths.size()) + 2);
    double right = 0;
    for (double w : widths)
        right += w;
    // The grid has one horizontal line under each row (the header box supplies the top) and
    // vertical lines at the left edge and after each column, all sent in a single drawLines call.
    const double bottom = y + count * m.RowHeight;
    for (int r = 1; r <= count; ++r)
        lines << QLineF(0, y + r * m.RowHeight, right, y + r * m.RowHeight);
    double x = 0;
    lines << QLineF(0, y, 0, bottom);
    for (double w : widths) {
        x += w;
        lines << QLineF(x, y, x, bottom);
    }
    painter.drawLines(lines);
    for (int row = first; row < first + count; ++row) {
        drawRow(
            y, m.RowHeight, [&](int c) { return FContent.Cell(row, c); }, false);
        y += m.RowHeight;
    }

    PaintFooter(painter, number);
    painter.restore();
}

bool TReportPainter::Print(QPagedPaintDevice& device, QString* error)
{
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("The printer could not start the print job.");
        return false;
    }
    // Said explicitly: a paint engine may keep the offset an earlier print left it with.
    painter.setWorldTransform(QTransform());
    const bool ok = Print(painter, device, error);
    painter.end();
    return ok;
}

bool TReportPainter::Print(QPainter& painter, QPagedPaintDevice& device, QString* error)
{
    // Layout runs on every print, so fonts and page breaks always follow this device.
    Layout(device);
    for (int page = 0; page < PageCount(); ++page) {
        // The device starts on its first page, so a new page is requested only before each later
        // page. A refusal stops the print, and the caller ends the painter.
        if (page > 0 && !device.newPage()) {
            if (error)
                *error = QStringLiteral("The printer refused a new page.");
            return false;
        }
        PaintPage(painter, page);
    }
    return true;
}
