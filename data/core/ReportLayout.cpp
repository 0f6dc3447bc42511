/*
 * Builds the texts, pagination and summary figures of the temperature report. TReportTexts::Build
 * looks up the title and footer texts once. Substitute fills the title placeholder. The page
 * macros stay in FooterLeft until ExpandPageMacros fills them in for each page.
 * TReportLayout::Layout stores the row counts and column widths that PageRows and the accessors
 * then read, so it must run first. TReportSummary::Build passes over the table once for the
 * period, then once per group for the statistics and alarm counts, and finally puts together the
 * labelled lines that GroupCells and the painter show.
 */
#include "data/core/ReportLayout.h"

#include "data/core/MeasureTable.h"

#include <algorithm>
#include <cmath>

TReportTexts TReportTexts::Build(const TLookup& lookup, const QDate& date)
{
    TReportTexts texts;
    // The title template holds only "%[DataTitle]", so Title comes out as the looked-up print
    // title, or "Temperature Report" when the lookup gives its default.
    const QHash<QString, QString> values{{QStringLiteral("DataTitle"), lookup(QStringLiteral("String.PrintTitle"),
                                                                              QStringLiteral("Temperature Report"))}};
    texts.Title = Substitute(TitleTemplate(), values);
    // "%s&[Page]%s  %s&[Pages]%s" of four texts, put together piece by piece: a language text
    // is never used as a format.
    texts.FooterLeft = lookup(QStringLiteral("String.PrintPage1"), QString()) + PageMacro()
                       + lookup(QStringLiteral("String.PrintPage2"), QString()) + QStringLiteral("  ")
                       + lookup(QStringLiteral("String.PrintPage3"), QStringLiteral("/  ")) + PagesMacro()
                       + lookup(QStringLiteral("String.PrintPage4"), QString());
    // A full-width colon (U+FF1A) separates the label from the ISO date, giving for example
    // "Date：yyyy-MM-dd".
    texts.FooterRight = lookup(QStringLiteral("String.PrintDate"), QStringLiteral("Date")) + QChar(0xFF1A)
                        + date.toString(QStringLiteral("yyyy-MM-dd"));
    return texts;
}

QString TReportTexts::Substitute(const QString& text, const QHash<QString, QString>& values)
{
    QString result;
    result.reserve(text.size());
    qsizetype at = 0;
    // Each pass copies the text up to the next "%[" and the first "]" after it. A name that values
    // holds is replaced; an unknown one stays with its brackets. For example, with X mapped to
    // "1", "a%[X]b%[Y]" becomes "a1b%[Y]". An unclosed "%[" ends the loop and copies the rest
    // unchanged.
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
        // Scanning resumes after the closing bracket, so an inserted value is never searched for
        // placeholders.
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
        // "&[Page]" is not a prefix of "&[Pages]", because they differ at the seventh character.
        // The order of the two tests therefore does not matter.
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
        // Negative, infinite and NaN widths count as zero, so they cannot distort the total.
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
        // The result is clamped to between 1 and 1e9 before the int conversion, so a body smaller
        // than one row, or a negative one, still yields one row.
        return rows < 1 ? 1 : rows > 1e9 ? 1000000000 : int(rows);
    };
    FRowsPerPage = fit(body);
    FRowsFirst = fit(body - metrics.TitleHeight);
    // For example, 100 rows with 20 on the first page and 30 on the others give 1 + ceil(80 / 30)
    // = 4 pages. The qint64 keeps the rounding sum from overflowing int.
    if (FRowCount <= FRowsFirst)
        FPageCount = 1;
    else
        FPageCount = 1 + int((qint64(FRowCount - FRowsFirst) + FRowsPerPage - 1) / FRowsPerPage);
}

void TReportLayout::PageRows(int page, int& firstRow, int& count) const
{
    // A page outside 0 .. FPageCount - 1 yields an empty range placed after the last row.
    if (page < 0 || page >= FPageCount) {
        firstRow = FRowCount;
        count = 0;
        return;
    }
    const qint64 first = page == 0 ? 0 : FRowsFirst + qint64(page - 1) * FRowsPerPage;
    const qint64 rows = page == 0 ? FRowsFirst : FRowsPerPage;
    // Both values are clamped to FRowCount, so the last page holds the remainder. In the example
    // above, page 3 starts at 20 + 2 * 30 = 80 and holds min(30, 20) = 20 rows.
    firstRow = int(std::min<qint64>(first, FRowCount));
    count = int(std::min<qint64>(rows, FRowCount - firstRow));
}

QString TReportLayout::FieldName(int column)
{
    static const char* const names[ColumnCount] = {"RecNo", "MeaValue", "Unit", "Ems", "Time", "Date"};
    // The names follow the TColumn order. A column outside that range gives an empty name.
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
    // Any other column number gives an empty text.
    return {};
}

namespace {

// The date and time of row as they sort: "yyyy-MM-dd hh:mm:ss" for texts of that form.
QString StampOf(const TMeasureTable& table, int row)
{
    // These texts sort chronologically only when the date and time have the fixed-width form given
    // above.
    return table.Date(row) + QLatin1Char(' ') + table.Time(row);
}

// The plain bytes of a cell of ASCII texts; false for a kept text.
template <int W>
bool PlainBytes(const TMeasureTable::TCell<W>& cell, QByteArray& out)
{
    // A cell whose pool index is non-negative holds a kept text rather than inline bytes, so the
    // caller falls back to StampOf. Otherwise, up to W bytes are copied, stopping at the first
    // NUL.
    if (TMeasureTable::PoolIndex(cell) >= 0)
        return false;
    out.append(cell.b, qsizetype(qstrnlen(cell.b, W)));
    return true;
}

} // namespace

TReportSummary TReportSummary::Build(const TMeasureTable& table, const TReportSummarySettings& settings,
                                     const QString& title, const TReportTexts::TLookup& lookup)
{
    TReportSummary s;
    s.Title = title;
    s.Company = settings.Company;
    s.Unit = settings.Unit;
    s.LowLimit = settings.LowLimit;
    s.HighLimit = settings.HighLimit;
    s.Records = table.RecordCount();

    // The period: the least and the greatest date and time, read as plain bytes where the
    // cells hold plain texts (every file the program writes), as texts otherwise.
    QByteArray first;
    QByteArray last;
    QByteArray stamp;
    // The stamps are compared bytewise as UTF-8, so the first and last stamps follow that order.
    // An empty table leaves both empty.
    for (int row = 0; row < table.RecordCount(); ++row) {
        stamp.clear();
        if (PlainBytes(table.DateCell(row), stamp)) {
            stamp.append(' ');
            // When the time cell is not plain, the assignment replaces the whole stamp, including
            // the date bytes already appended.
            if (!PlainBytes(table.TimeCell(row), stamp))
                stamp = StampOf(table, row).toUtf8();
        } else {
            stamp = StampOf(table, row).toUtf8();
        }
        if (row == 0 || stamp < first)
            first = stamp;
        if (row == 0 || stamp > last)
            last = stamp;
    }
    s.First = QString::fromUtf8(first);
    s.Last = QString::fromUtf8(last);

    const QString readings = lookup(QStringLiteral("String.SummaryReadings"), QStringLiteral("Readings"));
    for (int g = 0; g < table.GroupCount(); ++g) {
        TGroup group;
        const QString file = settings.GroupNames.value(g);
        if (!file.isEmpty()) {
            // Both slash and backslash folders are stripped, so "C:\data\a.lab" and "/data/a.lab"
            // both become "a.lab".
            group.Name = file.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
            s.Files << group.Name;
        } else {
            // An unnamed group is numbered from 1: group 2 becomes "Readings 3".
            group.Name = readings + QLatin1Char(' ') + QString::number(g + 1);
        }
        TStatsFold fold;
        // The counter takes the high limit first, then the low one. It starts anew for each group,
        // so no episode spans two groups.
        AlarmEpisodes::TCounter alarms(settings.HighLimit, settings.LowLimit);
        table.ForEachRowOfGroup(g, [&](int row) {
            const double v = table.DisplayValue(row, settings.Unit);
            fold.Add(v);
            alarms.Add(v);
        });
        // A group without records adds nothing to Groups or to the alarm totals. Its name, if it
        // had one, is already in Files.
        if (fold.Records == 0)
            continue;
        group.Records = fold.Records;
        group.Min = fold.Min;
        group.Max = fold.Max;
        group.Avg = fold.Avg();
        group.Alarms = alarms.Count();
        // Only the high and low counts are summed. The Alarms line later reads their total through
        // Total().
        s.Alarms.High += group.Alarms.High;
        s.Alarms.Low += group.Alarms.Low;
        s.Groups << group;
    }

    const QString unit = Temperature::Symbol(settings.Unit);
    auto text = [&](const char* key, const char* english) {
        return lookup(QLatin1String(key), QString::fromUtf8(english));
    };
    // The company line appears only when the options name a company; the files line only when some
    // group came from a file.
    if (!s.Company.isEmpty())
        s.Lines << TLine{text("String.SummaryCompany", "Company"), s.Company};
    if (!s.Files.isEmpty())
        s.Lines << TLine{text("String.SummaryFiles", "Files"), s.Files.join(QStringLiteral(", "))};
    // For an empty table, this reads just " .. ".
    s.Lines << TLine{text("String.SummaryPeriod", "Period"), s.First + QStringLiteral(" .. ") + s.Last};
    s.Lines << TLine{text("String.SummaryRecords", "Records"), QString::number(s.Records)};
    s.Lines << TLine{text("String.SummaryLimits", "Alarm limits"),
                     text("String.SummaryLow", "Low") + QLatin1Char(' ') + Value(s.LowLimit) + QLatin1Char(' ') + unit
                         + QStringLiteral("   ") + text("String.SummaryHigh", "High") + QLatin1Char(' ')
                         + Value(s.HighLimit) + QLatin1Char(' ') + unit};
    // The high and low labels reuse the same keys as the limits line, so both lines word them
    // alike.
    s.Lines << TLine{text("String.SummaryAlarms", "Alarms"), QString::number(s.Alarms.Total()) + QStringLiteral(" (")
                                                                 + text("String.SummaryHigh", "High") + QLatin1Char(' ')
                                                                 + QString::number(s.Alarms.High) + QStringLiteral(", ")
                                                                 + text("String.SummaryLow", "Low") + QLatin1Char(' ')
                                                                 + QString::number(s.Alarms.Low) + QLatin1Char(')')};
    const QString inUnit = QStringLiteral(" (") + unit + QLatin1Char(')');
    s.GroupTitles = QStringList{text("String.SummaryFile", "File"),        text("String.SummaryRecords", "Records"),
                                text("String.SummaryMin", "Min") + inUnit, text("String.SummaryMax", "Max") + inUnit,
                                text("String.SummaryAvg", "Avg") + inUnit, text("String.SummaryAlarms", "Alarms")};
    return s;
}

QStringList TReportSummary::GroupCells(int g) const
{
    // A row outside Groups gives an empty list rather than cells.
    if (g < 0 || g >= Groups.size())
        return {};
    const TGroup& group = Groups[g];
    return {group.Name,       QString::number(group.Records),       Value(group.Min), Value(group.Max),
            Value(group.Avg), QString::number(group.Alarms.Total())};
}
