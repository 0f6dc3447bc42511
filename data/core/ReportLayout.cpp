#include "data/core/ReportLayout.h"

#include "data/core/MeasureTable.h"

#include <algorithm>
#include <cmath>

TReportTexts TReportTexts::Build(const TLookup& lookup, const QDate& date)
{
    TReportTexts texts;
    const QHash<QString, QString> values{{QStringLiteral("DataTitle"), lookup(QStringLiteral("String.PrintTitle"),
                                                                              QStringLiteral("Temperature Report"))}};
    texts.Title = Substitute(TitleTemplate(), values);
    // "%s&[Page]%s  %s&[Pages]%s" of four texts, put together piece by piece: a language text
    // is never used as a format.
    texts.FooterLeft = lookup(QStringLiteral("String.PrintPage1"), QString()) + PageMacro()
                       + lookup(QStringLiteral("String.PrintPage2"), QString()) + QStringLiteral("  ")
                       + lookup(QStringLiteral("String.PrintPage3"), QStringLiteral("/  ")) + PagesMacro()
                       + lookup(QStringLiteral("String.PrintPage4"), QString());
    texts.FooterRight = lookup(QStringLiteral("String.PrintDate"), QStringLiteral("Date")) + QChar(0xFF1A)
                        + date.toString(QStringLiteral("yyyy-MM-dd"));
    return texts;
}

QString TReportTexts::Substitute(const QString& text, const QHash<QString, QString>& values)
{
    QString result;
    result.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1String("%["), at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open + 2);
        if (close < 0) {
            result += QStringView(text).mid(at);
            break;
        }
        const QString name = text.mid(open + 2, close - open - 2);
        result += QStringView(text).mid(at, open - at);
        const auto found = values.constFind(name);
        if (found != values.constEnd())
            result += *found;
        else
            result += QStringView(text).mid(open, close - open + 1);
        at = close + 1;
    }
    return result;
}

QString TReportTexts::ExpandPageMacros(const QString& text, int page, int pages)
{
    // One pass, so a number put in is never read as part of a macro.
    QString result;
    qsizetype at = 0;
    while (at < text.size()) {
        if (QStringView(text).mid(at).startsWith(PageMacro())) {
            result += QString::number(page);
            at += PageMacro().size();
        } else if (QStringView(text).mid(at).startsWith(PagesMacro())) {
            result += QString::number(pages);
            at += PagesMacro().size();
        } else {
            result += text[at++];
        }
    }
    return result;
}

void TReportLayout::Layout(const TReportMetrics& metrics, const QVector<double>& naturalWidths, int rowCount)
{
    FMetrics = metrics;
    FRowCount = std::max(0, rowCount);

    // Columns: the natural widths scaled to the page width.
    FWidths = naturalWidths;
    double total = 0;
    for (double& w : FWidths) {
        w = std::isfinite(w) ? std::max(0.0, w) : 0.0;
        total += w;
    }
    for (double& w : FWidths)
        w = total > 0 ? w * metrics.PageWidth / total : metrics.PageWidth / double(FWidths.size());

    // Rows: every page carries the column titles and the footer, the first also the title.
    // A page too small for one record still takes one, so every record is printed.
    const double rowHeight = metrics.RowHeight > 0 ? metrics.RowHeight : 1.0;
    const double body = metrics.PageHeight - metrics.HeaderHeight - metrics.FooterHeight;
    auto fit = [&](double height) {
        const double rows = std::floor(height / rowHeight);
        return rows < 1 ? 1 : rows > 1e9 ? 1000000000 : int(rows);
    };
    FRowsPerPage = fit(body);
    FRowsFirst = fit(body - metrics.TitleHeight);
    if (FRowCount <= FRowsFirst)
        FPageCount = 1;
    else
        FPageCount = 1 + int((qint64(FRowCount - FRowsFirst) + FRowsPerPage - 1) / FRowsPerPage);
}

void TReportLayout::PageRows(int page, int& firstRow, int& count) const
{
    if (page < 0 || page >= FPageCount) {
        firstRow = FRowCount;
        count = 0;
        return;
    }
    const qint64 first = page == 0 ? 0 : FRowsFirst + qint64(page - 1) * FRowsPerPage;
    const qint64 rows = page == 0 ? FRowsFirst : FRowsPerPage;
    firstRow = int(std::min<qint64>(first, FRowCount));
    count = int(std::min<qint64>(rows, FRowCount - firstRow));
}

QString TReportLayout::FieldName(int column)
{
    static const char* const names[ColumnCount] = {"RecNo", "MeaValue", "Unit", "Ems", "Time", "Date"};
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(names[column]) : QString();
}

QString TReportLayout::CellText(const TMeasureTable& table, int row, int column)
{
    switch (column) {
    case colRecNo:
        return QString::number(table.RecNo(row));
    case colMeaValue:
        return TMeasureTable::FormatStandard(table.MeaValue(row));
    case colUnit:
        return table.Unit(row);
    case colEms:
        return table.Ems(row);
    case colTime:
        return table.Time(row);
    case colDate:
        return table.Date(row);
    }
    return {};
}
