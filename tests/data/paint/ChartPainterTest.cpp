/*
 * Tests TChartPainter: tick choice and labels, and drawing. A table's groups become series painted
 * into a white QImage with antialiasing off, and pixels are probed where Map places readings and
 * limits. A million-point series shows that column extremes survive drawing. A report with a
 * summary page is printed to PDF and read back with PdfText to check page count, first page text
 * and page numbering.
 */
#include "data/paint/ChartPainter.h"

#include "data/core/MeasureTable.h"
#include "data/paint/PdfText.h"
#include "data/paint/ReportPainter.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Whether a pixel of colour (within the blending of a smoothed line's edge) lies within radius of p.
bool ColourNear(const QImage& image, QPointF p, QColor colour, int radius = 2)
{
    // Scans a square 2 * radius + 1 pixels wide around p.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint at(qRound(p.x()) + dx, qRound(p.y()) + dy);
            if (!image.rect().contains(at))
                continue;
            const QColor c = image.pixelColor(at);
            // A tolerance of 40 per channel allows for blended edge pixels.
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40
                && std::abs(c.blue() - colour.blue()) < 40)
                return true;
        }
    return false;
}

QImage Picture(const TChartPainter& chart, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Antialiasing is off so limit lines keep their exact colour for the equality checks below.
    painter.setRenderHint(QPainter::Antialiasing, false);
    chart.Paint(painter, QRectF(QPointF(0, 0), size));
    return image;
}

TEST(ChartPainterTest, NiceTicksAndReadableLabels)
{
    // Range 18.3 to 31.7 with about 8 ticks gives step 2, and only ticks inside the range: 20 to
    // 30.
    EXPECT_EQ(TChartPainter::Ticks(18.3, 31.7, 8), QVector<double>({20, 22, 24, 26, 28, 30}));
    EXPECT_EQ(TChartPainter::Ticks(0, 1000, 5), QVector<double>({0, 200, 400, 600, 800, 1000}));
    QStringList labels;
    for (double t : TChartPainter::Ticks(-0.3, 0.3, 6))
        labels << TChartPainter::TickLabel(t, 0.1);
    EXPECT_EQ(labels, QStringList({"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2", "0.3"}));
    // The label rounds to the step's decimals, so floating noise disappears.
    EXPECT_EQ(TChartPainter::TickLabel(0.30000000000000004, 0.1), "0.3");
    // A whole step gives a label without decimals.
    EXPECT_EQ(TChartPainter::TickLabel(1000, 200), "1000");
    EXPECT_EQ(TChartPainter::TickLabel(-2.5, 0.5), "-2.5");
}

// Two groups of a table: each curve in its series colour where its readings are, the limits
// as dashed lines in their colours, a legend entry of each file.
TEST(ChartPainterTest, CurvesInTheirColoursAndDashedLimitLines)
{
    TMeasureTable table;
    const QString c = TMeasureTable::CelsiusSymbol();
    for (int i = 0; i < 20; ++i)
        table.AppendReading(c, "0.95", "2024-04-03", "10:00:00", 20 + i % 5, 0, TTempUnit::Celsius);
    for (int i = 0; i < 10; ++i)
        table.AppendReading(c, "0.95", "2024-04-03", "11:00:00", 30, 1, TTempUnit::Celsius);
    // Series are named by group from the given list.
    TChartPainter::TPicture picture = TChartPainter::TablePicture(table, TTempUnit::Celsius, {"a.lab", "b.lab"});
    picture.Title = "Kiln 3";
    picture.LowLimit = 21.5;
    picture.HighLimit = 28;
    picture.LowColor = QColor(0x00, 0x80, 0x00);
    picture.HighColor = QColor(0x00, 0x00, 0xFF);
    ASSERT_EQ(picture.Series.size(), 2);
    EXPECT_EQ(picture.Series[0].Name, "a.lab");
    // Colours are taken by series index.
    EXPECT_EQ(picture.Series[0].Color, TChartPainter::SeriesColors()[0]);
    EXPECT_EQ(picture.Series[1].Color, TChartPainter::SeriesColors()[1]);

    const TChartPainter chart(picture);
    // Keys are reading indexes within a group, so the longest group of 20 spans 0 to 19.
    EXPECT_EQ(chart.KeyMin(), 0);
    EXPECT_EQ(chart.KeyMax(), 19);
    // The value range is padded beyond the data's 20 and 30.
    EXPECT_LT(chart.ValueMin(), 20);
    EXPECT_GT(chart.ValueMax(), 30);
    const QSize size(800, 500);
    const QImage image = Picture(chart, size);
    const QRectF area(QPointF(0, 0), size);
    // Group 0's readings 2 (value 22) and 7 (value 22), group 1's reading 5 (value 30).
    EXPECT_TRUE(ColourNear(image, chart.Map(area, 2, 22), picture.Series[0].Color));
    EXPECT_TRUE(ColourNear(image, chart.Map(area, 7, 22), picture.Series[0].Color));
    EXPECT_TRUE(ColourNear(image, chart.Map(area, 5, 30), picture.Series[1].Color));
    // Key 15 lies past group 1's last index 9, so nothing of its colour should be there.
    EXPECT_FALSE(ColourNear(image, chart.Map(area, 15, 30), picture.Series[1].Color, 1)) << "group 1 ends at 9";

    // The high limit: dashed, so along its line some pixels have its colour and some not.
    const QRectF plot = chart.PlotRect(area);
    // Row of the high limit line.
    const int y = qRound(chart.Map(area, 0, 28).y());
    int on = 0;
    int off = 0;
    // Over the first third of the plot, starting 2 pixels in from its left edge.
    for (int x = int(plot.left()) + 2; x < int(plot.left() + plot.width() / 3); ++x)
        (image.pixelColor(x, y) == picture.HighColor || image.pixelColor(x, y + 1) == picture.HighColor ? on : off)++;
    // A dashed line has both coloured and uncoloured pixels along it.
    EXPECT_GT(on, 10);
    EXPECT_GT(off, 10);
    bool low = false;
    for (int x = int(plot.left()) + 2; x < int(plot.left()) + 40; ++x)
        low = low || ColourNear(image, QPointF(x, chart.Map(area, 0, 21.5).y()), picture.LowColor, 1);
    EXPECT_TRUE(low) << "the low limit line";

    // Without limit lines, the line's place keeps no pixel of its colour.
    picture.LimitLines = false;
    const TChartPainter plain(picture);
    const QImage none = Picture(plain, size);
    int left = 0;
    for (int x = 0; x < none.width(); ++x)
        for (int yy = 0; yy < none.height(); ++yy)
            left += none.pixelColor(x, yy) == picture.HighColor;
    // No pixel anywhere has the high limit's colour.
    EXPECT_EQ(left, 0);
}

// A million readings draw through the columns' extremes: a single spike and a single dip far
// apart are both on the picture, as they are with every reading drawn.
TEST(ChartPainterTest, AMillionReadingsKeepEveryColumnsExtremes)
{
    const int n = 1000000;
    std::vector<double> values(n);
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = 20 + (i % 100) * 0.01;
    // One spike and one dip far apart, each a single reading.
    values[123457] = 80;
    values[876543] = -40;
    TChartPainter::TPicture picture;
    picture.LimitLines = false;
    picture.Series << TChartPainter::TSeries{"big", QColor(0xFF, 0, 0), n,
                                             [&values](qint64 i) { return values[size_t(i)]; }};
    const TChartPainter chart(picture);
    EXPECT_EQ(chart.KeyMax(), n - 1);
    const QSize size(1200, 700);
    const QImage image = Picture(chart, size);
    const QRectF area(QPointF(0, 0), size);
    // Probed one unit inside each extreme, a point the line passes through on its way out.
    EXPECT_TRUE(ColourNear(image, chart.Map(area, 123457, 79), QColor(0xFF, 0, 0), 3)) << "the spike";
    EXPECT_TRUE(ColourNear(image, chart.Map(area, 876543, -39), QColor(0xFF, 0, 0), 3)) << "the dip";
    EXPECT_TRUE(ColourNear(image, chart.Map(area, 500000, 20.5), QColor(0xFF, 0, 0), 3)) << "the band";
}

// The report with a summary page: one page more, the summary first, the table's pages after it
// numbered on; the table's pages as they are without it.
TEST(ChartPainterTest, ReportSummaryPageComesFirstAndIsCounted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TMeasureTable table;
    const QString c = TMeasureTable::CelsiusSymbol();
    // 120 readings valued 20 to 34, enough to fill more than one table page.
    for (int i = 0; i < 120; ++i)
        table.AppendReading(c, "0.95", "2024-04-03", QStringLiteral("10:%1:00").arg(i % 60, 2, 10, QChar('0')),
                            20 + i % 15, 0, TTempUnit::Celsius);
    // Texts in English.
    const TReportTexts texts = TReportTexts::Build([](const QString&, const QString& english) { return english; },
                                                   QDate(2026, 12, 17));
    TReportSummarySettings settings;
    settings.Company = "ACME";
    settings.GroupNames = {"kiln.lab"};
    settings.LowLimit = 21;
    settings.HighLimit = 33;

    // Prints the same table with or without a summary page and returns its page count.
    auto print = [&](const QString& name, bool summary) {
        TReportPainter report(texts, TReportPainter::TableContent(table, {}));
        if (summary)
            report.SetSummary(TReportSummary::Build(table, settings, texts.Title,
                                                    [](const QString&, const QString& english) { return english; }),
                              TChartPainter::TablePicture(table, TTempUnit::Celsius, {"kiln.lab"}));
        QPdfWriter writer(dir.filePath(name));
        writer.setPageSize(QPageSize(QPageSize::A4));
        EXPECT_TRUE(report.Print(writer));
        return report.PageCount();
    };
    const int plain = print("plain.pdf", false);
    const int pages = print("summary.pdf", true);
    // The summary adds exactly one page.
    ASSERT_EQ(pages, plain + 1);
    // The PDF really holds that many pages.
    ASSERT_EQ(PdfText::Pages(dir.filePath("summary.pdf")), pages);
    const QString first = PdfText::Text(dir.filePath("summary.pdf"), 1);
    EXPECT_TRUE(first.contains("Company: ACME")) << first.toStdString();
    EXPECT_TRUE(first.contains("Records: 120")) << first.toStdString();
    // The summary page is numbered first out of the full count.
    EXPECT_TRUE(first.contains(QStringLiteral("1 / %1").arg(pages))) << first.toStdString();
    // The table header is not on the summary page.
    EXPECT_FALSE(first.contains("RecNo")) << "the table begins on the next page";
    for (int page = 1; page <= plain; ++page) {
        SCOPED_TRACE(page);
        // Table page p of the plain report is page p + 1 of the report with a summary.
        QString table = PdfText::Text(dir.filePath("summary.pdf"), page + 1);
        QString alone = PdfText::Text(dir.filePath("plain.pdf"), page);
        // The same page but for its number.
        EXPECT_EQ(table.replace(QStringLiteral("%1 / %2").arg(page + 1).arg(pages), "#"),
                  alone.replace(QStringLiteral("%1 / %2").arg(page).arg(plain), "#"));
    }
}

} // namespace
