#pragma once

#include "common/Temperature.h"
#include "data/core/AlarmEpisodes.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVector>

#include <functional>

class TMeasureTable;

// The texts of the temperature report: its title and the two footer parts, built once when
// a data view is created, in the language and on the date of that moment.
struct TReportTexts
{
    // The title as the report template has it; its placeholder names the data.
    static QString TitleTemplate() { return QStringLiteral("%[DataTitle]"); }
    // The page macros of the left footer.
    static QString PageMacro() { return QStringLiteral("&[Page]"); }
    static QString PagesMacro() { return QStringLiteral("&[Pages]"); }

    // Looks a language text up by key, with the English default.
    using TLookup = std::function<QString(const QString& key, const QString& defaultText)>;

    // The texts for the language lookup gives and the creation date.
    static TReportTexts Build(const TLookup& lookup, const QDate& date);

    // Replaces every "%[Name]" of text whose name values holds; other text stays as it is.
    static QString Substitute(const QString& text, const QHash<QString, QString>& values);
    // Replaces the page macros of text by page and pages (both counted from 1).
    static QString ExpandPageMacros(const QString& text, int page, int pages);

    // The left footer of one page.
    QString FooterLeftFor(int page, int pages) const { return ExpandPageMacros(FooterLeft, page, pages); }

    QString Title;       // placeholders replaced
    QString FooterLeft;  // page macros still in it: "&[Page]  /  &[Pages]" by default
    QString FooterRight; // "Date：yyyy-mm-dd" (full-width colon)
};

// Sizes of the report's parts on the page, in the units of the device it is painted on.
struct TReportMetrics
{
    double PageWidth = 0;    // printable width
    double PageHeight = 0;   // printable height
    double TitleHeight = 0;  // the title with its space below; first page only
    double HeaderHeight = 0; // the column titles; every page
    double RowHeight = 0;    // one record
    double FooterHeight = 0; // the footer with its space above; every page
};

// Pagination and column widths of the report: pure arithmetic on the sizes it is given, so
// any number of records is paginated at once and a page is painted from its row range.
class TReportLayout
{
public:
    // naturalWidths: per column, the widest text it shows plus its padding. The widths are
    // scaled together so the columns fill the page width exactly.
    void Layout(const TReportMetrics& metrics, const QVector<double>& naturalWidths, int rowCount);

    int PageCount() const { return FPageCount; }
    int RowCount() const { return FRowCount; }
    int RowsOnFirstPage() const { return FRowsFirst; }
    int RowsPerPage() const { return FRowsPerPage; }
    // The records of page (0-based): first row and number of rows.
    void PageRows(int page, int& firstRow, int& count) const;
    const QVector<double>& ColumnWidths() const { return FWidths; }
    const TReportMetrics& Metrics() const { return FMetrics; }

    // The report columns of a measurement table as the data grid shows them.
    enum TColumn { colRecNo, colMeaValue, colUnit, colEms, colTime, colDate, ColumnCount };
    static QString FieldName(int column);
    static QString CellText(const TMeasureTable& table, int row, int column);
    static bool RightAligned(int column) { return column == colRecNo || column == colMeaValue; }

private:
    TReportMetrics FMetrics;
    QVector<double> FWidths;
    int FRowCount = 0;
    int FRowsFirst = 1;
    int FRowsPerPage = 1;
    int FPageCount = 1;
};

// What the options say about a summary page at the moment it is printed.
struct TReportSummarySettings
{
    QString Company;                     // options "CompanyName"; the line is left out when empty
    QStringList GroupNames;              // by data group: the file it was read from, empty for live readings
    TTempUnit Unit = TTempUnit::Celsius; // the display unit of the values
    double LowLimit = 0;                 // the alarm limits, in the display unit as the options hold them
    double HighLimit = 0;
};

// The figures of the summary page that may begin a report: the period, the figures of every
// data group in the display unit, the limits and the alarm episodes (AlarmEpisodes.h), and the
// labelled lines the page shows. Values only; data/paint paints them.
struct TReportSummary
{
    struct TGroup
    {
        QString Name; // the file name without its folder, or "Readings N"
        qint64 Records = 0;
        double Min = 0;
        double Max = 0;
        double Avg = 0; // rounded as the table's average
        AlarmEpisodes::TCount Alarms;
    };

    QString Title;
    QString Company;
    QStringList Files; // file names without folders, in group order
    QString First;     // earliest "yyyy-MM-dd hh:mm:ss" of the records (as their texts sort)
    QString Last;      // latest
    TTempUnit Unit = TTempUnit::Celsius;
    qint64 Records = 0;
    double LowLimit = 0;
    double HighLimit = 0;
    AlarmEpisodes::TCount Alarms; // of every group, each counted from its own first reading
    QVector<TGroup> Groups;       // groups that hold records, in order

    // The figures of table (each group a run of its own) with the title of texts.
    static TReportSummary Build(const TMeasureTable& table, const TReportSummarySettings& settings,
                                const QString& title, const TReportTexts::TLookup& lookup);

    // The labelled lines above the table of groups: label and text, in the language of lookup.
    struct TLine
    {
        QString Label;
        QString Text;
    };
    QVector<TLine> Lines;
    // The titles of the table of groups: file, records, min, max, avg (with the unit), alarms.
    QStringList GroupTitles;
    // The cells of group row g, as GroupTitles orders them.
    QStringList GroupCells(int g) const;

    // A value as the page shows it: one decimal.
    static QString Value(double value) { return QString::number(value, 'f', 1); }
};
