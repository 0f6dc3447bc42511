/*
 * Tests report text building and page layout. TReportTexts builds the title and footers from a
 * language look-up, falling back to English defaults, and expands %[name] placeholders and
 * &[Page]/&[Pages] macros. TReportLayout takes page metrics, the measured column widths and a row
 * count, then splits the rows over pages and scales the columns to the page width. It also gives
 * each column's field name, alignment and the cell text shown for a TMeasureTable row.
 */
#include "data/core/ReportLayout.h"

#include "data/core/MeasureTable.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

TReportTexts::TLookup Texts(const QHash<QString, QString>& language)
{
    // A key missing from the hash gives the default text, so an empty hash yields every default.
    return [language](const QString& key, const QString& defaultText) { return language.value(key, defaultText); };
}

TEST(ReportTextsTest, DefaultsGiveTitlePageNumbersAndCreationDate)
{
    const TReportTexts texts = TReportTexts::Build(Texts({}), QDate(2026, 12, 17));
    EXPECT_EQ(texts.Title, "Temperature Report");
    EXPECT_EQ(texts.FooterLeftFor(1, 3), "1  /  3");
    EXPECT_EQ(texts.FooterLeftFor(3, 3), "3  /  3");
    EXPECT_EQ(texts.FooterLeftFor(10, 12), "10  /  12");
    // The date label is followed by a fullwidth colon and the ISO date.
    EXPECT_EQ(texts.FooterRight, QString::fromUtf8("Date\uFF1A2026-12-17"));
}

TEST(ReportTextsTest, LanguageTextsFillTheFootersAndAreNeverFormats)
{
    const TReportTexts texts = TReportTexts::Build(Texts({{"String.PrintTitle", QString::fromUtf8("温度报表 100%s %1")},
                                                          {"String.PrintPage1", QString::fromUtf8("第")},
                                                          {"String.PrintPage2", QString::fromUtf8("页")},
                                                          {"String.PrintPage3", QString::fromUtf8("共")},
                                                          {"String.PrintPage4", QString::fromUtf8("页 %d")},
                                                          {"String.PrintDate", QString::fromUtf8("日期")}}),
                                                   QDate(2027, 1, 2));
    EXPECT_EQ(texts.Title, QString::fromUtf8("温度报表 100%s %1"));
    // The language texts are joined around the numbers as literals: page texts 1 and 2 around the
    // page, two spaces, then texts 3 and 4 around the count. "%s", "%1" and "%d" come out
    // unchanged.
    EXPECT_EQ(texts.FooterLeftFor(2, 5), QString::fromUtf8("第2页  共5页 %d"));
    EXPECT_EQ(texts.FooterRight, QString::fromUtf8("日期\uFF1A2027-01-02"));
}

TEST(ReportTextsTest, PlaceholdersAndPageMacros)
{
    const QHash<QString, QString> values{{"DataTitle", "T"}, {"Empty", ""}};
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%[DataTitle]", "T"},
        {"a %[DataTitle] b %[DataTitle]", "a T b T"},
        {"%[Empty]x", "x"},
        {"%[Unknown] stays", "%[Unknown] stays"},
        {"cut %[DataTitle", "cut %[DataTitle"},
        {"%[%[DataTitle]]", "%[%[DataTitle]]"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TReportTexts::Substitute(c.text, values), c.expected) << c.text;

    // An unclosed "&[Page" stays as it is.
    EXPECT_EQ(TReportTexts::ExpandPageMacros("&[Page]/&[Pages] &[Page", 7, 9), "7/9 &[Page");
    // "&[Pages]" becomes 2 as a whole rather than as "&[Page]" plus "s]", and the stray "]" is
    // kept.
    EXPECT_EQ(TReportTexts::ExpandPageMacros("&[Pages]&[Page]]", 1, 2), "21]");
}

TReportMetrics Page(double height)
{
    TReportMetrics m;
    m.PageWidth = 600;
    m.PageHeight = height;
    m.TitleHeight = 30;
    m.HeaderHeight = 20;
    m.RowHeight = 10;
    m.FooterHeight = 20;
    return m;
}

TEST(ReportLayoutTest, PagesFollowTheRowsThatFit)
{
    // Page 240: 200 for records, 20 rows a page, 17 on the first (the title takes 30).
    const struct
    {
        double pageHeight;
        int rows;
        int pages;
        int firstRows;
        int lastPageRows;
    } cases[] = {
        {240, 0, 1, 0, 0},    {240, 1, 1, 1, 1},    {240, 17, 1, 17, 17}, {240, 18, 2, 17, 1},
        {240, 37, 2, 17, 20}, {240, 38, 3, 17, 1},  {240, 57, 3, 17, 20}, {50, 5, 5, 1, 1}, // too small: one a page
        {20, 3, 3, 1, 1},     {245, 37, 2, 17, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.pageHeight << ", rows " << c.rows);
        TReportLayout layout;
        layout.Layout(Page(c.pageHeight), {1, 1}, c.rows);
        EXPECT_EQ(layout.PageCount(), c.pages);
        int first = -1, count = -1;
        layout.PageRows(0, first, count);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(count, c.firstRows);
        layout.PageRows(c.pages - 1, first, count);
        EXPECT_EQ(count, c.lastPageRows);
        EXPECT_EQ(first + count, c.rows);
        layout.PageRows(c.pages, first, count);
        EXPECT_EQ(count, 0) << "no page after the last";
    }
}

TEST(ReportLayoutTest, AMillionRowsArePaginatedWithoutGapsOrOverlaps)
{
    TReportLayout layout;
    layout.Layout(Page(1000), {1}, 1000000);
    // 1000 - 40 = 960 gives 96 rows, and 930 on the first page gives 93. Rows after the first page
    // take ceil((1000000 - 93) / 96) pages, written as (n + 95) / 96.
    EXPECT_EQ(layout.RowsPerPage(), 96);
    EXPECT_EQ(layout.RowsOnFirstPage(), 93);
    EXPECT_EQ(layout.PageCount(), 1 + (1000000 - 93 + 95) / 96);
    int expected = 0;
    for (int page = 0; page < layout.PageCount(); ++page) {
        int first = 0, count = 0;
        layout.PageRows(page, first, count);
        ASSERT_EQ(first, expected) << "page " << page;
        ASSERT_GT(count, 0) << "page " << page;
        expected += count;
    }
    EXPECT_EQ(expected, 1000000);
}

TEST(ReportLayoutTest, ColumnsAreScaledToFillThePageWidth)
{
    TReportLayout layout;
    // The widths add up to 120, and 600 / 120 = 5 scales them to 300, 150, 150 and 0.
    layout.Layout(Page(240), {60, 30, 30, 0}, 1);
    ASSERT_EQ(layout.ColumnWidths().size(), 4);
    EXPECT_DOUBLE_EQ(layout.ColumnWidths()[0], 300);
    EXPECT_DOUBLE_EQ(layout.ColumnWidths()[1], 150);
    EXPECT_DOUBLE_EQ(layout.ColumnWidths()[3], 0);

    // Wider than the page: shrunk in proportion; nothing measured: equal shares.
    layout.Layout(Page(240), {1000, 1000, 1000}, 1);
    // 3000 is scaled by 600 / 3000 = 0.2, giving 200 each.
    EXPECT_DOUBLE_EQ(layout.ColumnWidths()[2], 200);
    layout.Layout(Page(240), {0, 0, 0}, 1);
    const auto& w = layout.ColumnWidths();
    EXPECT_DOUBLE_EQ(std::accumulate(w.begin(), w.end(), 0.0), 600);
    EXPECT_DOUBLE_EQ(w[0], 200);
}

TEST(ReportLayoutTest, CellsShowWhatTheGridShows)
{
    TMeasureTable table;
    table.Append(TMeasureTable::CelsiusSymbol(), "0.95", "2024-04-03", "14:05:33", 25.3, 0);
    table.Append(TMeasureTable::FahrenheitSymbol(), "1.00", "2024-04-04", "00:00:01", -4, 1);
    // The record number is one-based (row 1 shows "2"), and -4 is shown without decimals; the
    // remaining columns show the unit, emissivity, time and date texts as stored.
    const QStringList row1{"2", "-4", TMeasureTable::FahrenheitSymbol(), "1.00", "00:00:01", "2024-04-04"};
    for (int c = 0; c < TReportLayout::ColumnCount; ++c)
        EXPECT_EQ(TReportLayout::CellText(table, 1, c), row1[c]) << TReportLayout::FieldName(c).toStdString();
    EXPECT_EQ(TReportLayout::CellText(table, 0, TReportLayout::colMeaValue), "25.3");
    EXPECT_EQ(TReportLayout::FieldName(TReportLayout::colDate), "Date");
    EXPECT_TRUE(TReportLayout::RightAligned(TReportLayout::colMeaValue));
    EXPECT_FALSE(TReportLayout::RightAligned(TReportLayout::colUnit));
}

} // namespace
