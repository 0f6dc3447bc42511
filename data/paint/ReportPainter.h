#pragma once

#include "data/core/ReportLayout.h"
#include "data/paint/ChartPainter.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

// Paints the temperature report onto any paged device (a printer, a print preview, a PDF
// writer): the title centred in bold 18 pt on the first page, the column titles on every
// page, the records in table order and the footer, page numbers left and the date right.
// Columns are fitted to the page width. Pages are painted one at a time from their row range,
// so a report of any length never holds more than one page.
class TReportPainter
{
public:
    using TCellText = std::function<QString(int row, int column)>;

    struct TContent
    {
        QStringList Titles;         // one per column
        QVector<bool> RightAligned; // per column; missing entries are left-aligned
        int RowCount = 0;
        TCellText Cell; // the text of a record's column
    };

    TReportPainter(TReportTexts texts, TContent content);

    // The report of a measurement table with the data grid's columns and titles.
    static TContent TableContent(const TMeasureTable& table, const QStringList& titles);

    // Begins the report with a summary page: the title, the lines and the table of groups of
    // summary, and chart below them; the table's pages follow as they are without it, each
    // numbered one further ("page x of y" counts the summary page).
    void SetSummary(TReportSummary summary, TChartPainter::TPicture chart);
    bool HasSummary() const { return FSummary.has_value(); }

    // Lays the report out for device (fonts at its resolution, its printable area).
    void Layout(QPaintDevice& device);
    const TReportLayout& PageLayout() const { return FLayout; }
    // Pages of the report: the table's, and the summary page when there is one.
    int PageCount() const { return FLayout.PageCount() + (FSummary ? 1 : 0); }

    // Paints one page (0-based) of the layout; painter is active on the laid-out device (or on
    // another one, scaled to it), its origin at the top left of the printable area.
    void PaintPage(QPainter& painter, int page) const;

    // Lays out and paints every page onto device; false with a reason in error when the
    // device cannot be painted on or refuses a new page.
    bool Print(QPagedPaintDevice& device, QString* error = nullptr);
    // The same onto a painter already active on device.
    bool Print(QPainter& painter, QPagedPaintDevice& device, QString* error = nullptr);

    // Fonts of the parts (defaults: title bold 18 pt, body 9 pt, header and footer 8 pt).
    QFont TitleFont;
    QFont BodyFont;
    QFont FooterFont;

private:
    void PaintSummary(QPainter& painter) const;
    // Table page `page` (0-based) of the layout, numbered as page `number` (0-based) of the report.
    void PaintTablePage(QPainter& painter, int page, int number) const;
    void PaintFooter(QPainter& painter, int page) const;

    TReportTexts FTexts;
    std::optional<TReportSummary> FSummary;
    std::optional<TChartPainter::TPicture> FChart;
    double FDpi = 72;
    TContent FContent;
    TReportLayout FLayout;
    // The fonts above at the laid-out device's resolution.
    QFont FTitle;
    QFont FBody;
    QFont FBold;
    QFont FFooter;
    double FPadding = 0;
};
