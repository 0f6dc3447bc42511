#pragma once

#include "data/core/ReportLayout.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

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

    // Lays the report out for device (fonts at its resolution, its printable area).
    void Layout(QPaintDevice& device);
    const TReportLayout& PageLayout() const { return FLayout; }
    int PageCount() const { return FLayout.PageCount(); }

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
    TReportTexts FTexts;
    TContent FContent;
    TReportLayout FLayout;
    // The fonts above at the laid-out device's resolution.
    QFont FTitle;
    QFont FBody;
    QFont FBold;
    QFont FFooter;
    double FPadding = 0;
};
