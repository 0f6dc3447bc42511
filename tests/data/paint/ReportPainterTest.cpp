/*
 * Checks that TReportPainter splits a table over PDF pages with the right title, footer and
 * records. Content comes from the Numbered helper or from TableContent over a TMeasureTable. A
 * painter lays out and prints onto a QPdfWriter, and the written file is read back with PdfText
 * through poppler. Layout alone fills PageLayout, so a probe painter can measure rows per page
 * before the real report is built. Print returns false and sets a reason when the file cannot be
 * written.
 */
#include "data/paint/ReportPainter.h"

#include "data/core/MeasureTable.h"
#include "data/paint/PdfText.h"

#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The translator callback returns each default text unchanged, so the English defaults are
// printed; the fixed date makes the footer text known in advance.
TReportTexts DefaultTexts()
{
    return TReportTexts::Build([](const QString&, const QString& defaultText) { return defaultText; },
                               QDate(2026, 12, 17));
}

// Two columns: a right-aligned 1-based record number and a text; row 4 gives "5" and "reading
// v5x". The trailing x marks where the number ends, so "v1x" does not match inside "v10x".
TReportPainter::TContent Numbered(int rows)
{
    TReportPainter::TContent content;
    content.Titles = QStringList{"RecNo", "Value"};
    content.RightAligned = {true, false};
    content.RowCount = rows;
    content.Cell = [](int row, int column) {
        return column == 0 ? QString::number(row + 1) : QStringLiteral("reading v%1x").arg(row + 1);
    };
    return content;
}

class ReportPainterTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Pdf(const QString& name) const { return FDir.filePath(name); }
    QTemporaryDir FDir;
};

TEST_F(ReportPainterTest, ThreePagesCarryTitleRecordsPageNumbersAndDate)
{
    const QString pdf = Pdf("report.pdf");
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Learn the rows a page takes, then ask for three pages with a short last one.
    TReportPainter probe(DefaultTexts(), Numbered(0));
    probe.Layout(writer);
    const int first = probe.PageLayout().RowsOnFirstPage();
    const int per = probe.PageLayout().RowsPerPage();
    ASSERT_GT(first, 10);
    ASSERT_GT(per, first) << "the title takes room on the first page only";
    // One full first page, one full second page and three rows on the third; e.g. first 40 and per
    // 45 give 88 rows, with rows 86 to 88 on page 3.
    const int rows = first + per + 3;

    TReportPainter report(DefaultTexts(), Numbered(rows));
    ASSERT_TRUE(report.Print(writer));
    ASSERT_EQ(report.PageCount(), 3);
    ASSERT_EQ(PdfText::Pages(pdf), 3);

    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const QString text = PdfText::Text(pdf, page);
        // pdftotext's output is simplified to single blanks, so the footer reads "page / 3".
        EXPECT_TRUE(text.contains(QStringLiteral("%1 / 3").arg(page))) << text.right(200).toStdString();
        // The default date text uses the full-width colon U+FF1A.
        EXPECT_TRUE(text.contains(QString::fromUtf8("Date\uFF1A2026-12-17"))) << text.right(200).toStdString();
        EXPECT_TRUE(text.contains("RecNo Value")) << "column titles on every page";
        EXPECT_EQ(text.contains("Temperature Report"), page == 1);
    }
    // Every record once, in order, on its page.
    const QString p1 = PdfText::Text(pdf, 1), p2 = PdfText::Text(pdf, 2), p3 = PdfText::Text(pdf, 3);
    EXPECT_TRUE(p1.contains(QStringLiteral("1 reading v1x")));
    EXPECT_TRUE(p1.contains(QStringLiteral("%1 reading v%1x").arg(first)));
    // The last record of page 1 is checked above, so this check tells whether the next record
    // spilled onto page 1.
    EXPECT_FALSE(p1.contains(QStringLiteral("v%1x").arg(first + 1)));
    EXPECT_TRUE(p2.contains(QStringLiteral("%1 reading v%1x").arg(first + 1)));
    EXPECT_TRUE(p2.contains(QStringLiteral("%1 reading v%1x").arg(first + per)));
    EXPECT_TRUE(p3.contains(QStringLiteral("%1 reading v%1x").arg(rows)));
    // Record first + per ends page 2, so page 3 must start after it.
    EXPECT_FALSE(p3.contains(QStringLiteral("v%1x").arg(first + per)));
}

TEST_F(ReportPainterTest, ColumnsFillThePrintableWidthOnAnyPage)
{
    QPdfWriter writer(Pdf("wide.pdf"));
    // The same writer is reused in both orientations; each painter lays out again, and its column
    // widths must add up to the writer's width in that orientation.
    for (auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        writer.setPageOrientation(orientation);
        TReportPainter report(DefaultTexts(), Numbered(5));
        report.Layout(writer);
        double sum = 0;
        for (double w : report.PageLayout().ColumnWidths())
            sum += w;
        EXPECT_NEAR(sum, writer.width(), 1e-6);
        // Column 1 holds "reading vNx", which is longer than the record numbers, so it must be the
        // wider one.
        EXPECT_GT(report.PageLayout().ColumnWidths()[1], report.PageLayout().ColumnWidths()[0])
            << "the wider texts get the wider column";
    }
}

TEST_F(ReportPainterTest, EmptyReportIsOnePageAndAnUnwritableFileFails)
{
    const QString pdf = Pdf("empty.pdf");
    QPdfWriter writer(pdf);
    TReportPainter report(DefaultTexts(), Numbered(0));
    ASSERT_TRUE(report.Print(writer));
    EXPECT_EQ(PdfText::Pages(pdf), 1);
    // Even with no records the report prints one page, whose footer reads "1 / 1".
    EXPECT_TRUE(PdfText::Text(pdf).contains("1 / 1"));

    // The folder does not exist, so the writer cannot open its file; Print must then return false
    // and give a reason.
    QPdfWriter nowhere(Pdf("no/such/folder/x.pdf"));
    QString why;
    EXPECT_FALSE(report.Print(nowhere, &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST_F(ReportPainterTest, TableContentUsesTheGridTitlesAndTexts)
{
    TMeasureTable table;
    table.Append(TMeasureTable::CelsiusSymbol(), "0.95", "2024-04-03", "14:05:33", 25.3, 0);
    const QString pdf = Pdf("table.pdf");
    QPdfWriter writer(pdf);
    // The two given titles replace the first two column titles; the rest come from the default
    // texts.
    TReportPainter report(DefaultTexts(), TReportPainter::TableContent(table, {"No.", QString::fromUtf8("温度")}));
    ASSERT_TRUE(report.Print(writer));
    const QString text = PdfText::Text(pdf);
    EXPECT_TRUE(text.contains(QString::fromUtf8("No. 温度 Unit Ems Time Date"))) << text.toStdString();
    // The printed column order is number, value, unit, ems, time, date, which differs from the
    // argument order of Append.
    EXPECT_TRUE(text.contains(QString::fromUtf8("1 25.3 \u2103 0.95 14:05:33 2024-04-03"))) << text.toStdString();
}

} // namespace
