/*
 * Runs the stats command: it takes the options out of the argument list, then works out the record
 * count, minimum, maximum and average by one of two paths. Without a time range, each file is
 * scanned into a running total by TLabStats::AddFile. With --from or --to, all files are loaded
 * into a TMeasureTable, their reading times are indexed by TReadingIndex, and the rows are
 * filtered through TRangeStats. Both paths build a list of TRow: with --per-file, one row per file
 * (Groups -1) comes first, and the total row always comes last. Print then hands that list to the
 * text, CSV or JSON writer, and each writer relies on the total being the last row.
 */
#include "CliCommand.h"
#include "CliCommon.h"
#include "common/Temperature.h"
#include "data/core/LabStats.h"
#include "data/core/RangeStats.h"
#include "data/core/ReadingIndex.h"

#include <QDateTime>
#include <QList>

#include <cmath>
#include <limits>

// Defined with extern linkage so that main.cpp's command table can point at it; it is shown after
// the usage line by "stats --help".
extern const char* const StatsHelp =
    "The figures are those the data view shows for the files opened together, each file one data\n"
    "group; avg is rounded to one decimal. Large files are read on several threads.\n"
    "\n"
    "options:\n"
    "  --unit C|F                the figures in Celsius or Fahrenheit (else the unit of Config.ini)\n"
    "  --per-file                first the figures of each file alone: file, records, unit, min,\n"
    "                            max, avg\n"
    "  --format text|csv|json    text: \"name: value\" lines, a blank line after each file (the\n"
    "                            default); csv: the header row file,groups,records,unit,min,max,avg,\n"
    "                            a row per file and a last row for all files, its file field empty;\n"
    "                            json: one object with the figures of all files and, with\n"
    "                            --per-file, \"files\", a list of one object per file\n"
    "  --from TIME, --to TIME    only the readings taken from TIME to TIME, both included (either\n"
    "                            alone: from or up to it). TIME is the clock time written in the\n"
    "                            files: \"2026-12-17 10:00:00\" (one argument), ISO 8601\n"
    "                            \"2026-12-17T10:00:00\", seconds optional, or a date alone\n"
    "                            (--from: its first second, --to: its last); also \"17.12.2026\".\n"
    "                            The figures then add first and last (the date and time of the\n"
    "                            first and the last reading in the range, in file order) and\n"
    "                            duration (seconds from first to last); readings whose date or\n"
    "                            time cannot be read are left out. An empty range is told on\n"
    "                            stderr with exit code 1. The files are read, not scanned.\n";

// irthermo-cli stats FILE... [--unit C|F] [--per-file] [--format text|csv|json]
// The figures a data view shows for the files opened together (one data group each), and with
// --per-file those of each file alone. The files are scanned, not loaded into a table.
namespace {

enum class TFormat { Text, Csv, Json };

// The fields of one line of figures, in output order; groups is -1 for a file's own line.
struct TRow
{
    QString File;
    // For the total row this is the number of files given; -1 marks a file's own row, which the
    // text output heads with "file:" and the CSV output counts as 1 group.
    qint64 Groups = -1;
    TLabStats::TFigures Figures;
    // With a time range: the first and last reading's date and time, and the seconds between.
    bool Ranged = false;
    QString First{};
    QString Last{};
    // May be non-finite; the text and CSV writers then leave the field empty and JSON writes null.
    double Duration = 0;
};

// The time range asked for, in seconds as TReadingIndex reads a reading's date and time.
struct TTimeRange
{
    // True as soon as either bound is given, and that choice sends RunStats down the
    // load-and-filter path instead of the scanning one.
    bool Given = false;
    // The infinite defaults let a single bound work alone: a missing --from admits every finite
    // time up to To, and a missing --to admits every finite time from From.
    double From = -std::numeric_limits<double>::infinity();
    double To = std::numeric_limits<double>::infinity();
};

// TIME of --from (end false) or --to (end true): "date time", "dateTtime" or a date alone
// (its first or last second). NaN when it is none of these.
double ParseTime(const QString& text, bool end)
{
    // The text is split at the first 'T', or failing that at the first space, so
    // "2026-12-17T10:00:00" and "2026-12-17 10:00:00" both split at index 10 into a date part and
    // a time part.
    QString t = text.trimmed();
    qsizetype split = t.indexOf(QLatin1Char('T'));
    if (split < 0)
        split = t.indexOf(QLatin1Char(' '));
    if (split < 0) {
        // For a date alone, --to gets the day's start plus 86399, its last second (23:59:59); a
        // NaN day stays NaN after the addition, so the caller's isnan check still catches it.
        const double day = TReadingIndex::ParseDateTime(t, QStringLiteral("00:00:00"));
        return end ? day + 86399 : day;
    }
    const QString time = t.mid(split + 1).trimmed();
    // A time zone is refused: the files hold clock times without one.
    if (time.isEmpty() || time.contains(QLatin1Char('Z')) || time.contains(QLatin1Char('+'))
        || time.contains(QLatin1Char('-')))
        return std::nan("");
    return TReadingIndex::ParseDateTime(t.left(split), time);
}

// Takes --from and --to out of args into range; false (with a message) when a value is
// missing, not a time, or from lies after to.
bool TakeRange(QStringList& args, TTimeRange& range, QTextStream& err)
{
    // --from is taken before --to, so a bad --from is reported first; a value of zero from
    // TakeValue means the option was absent and leaves its infinite default.
    for (const bool end : {false, true}) {
        const QString name = end ? QStringLiteral("--to") : QStringLiteral("--from");
        QString value;
        const int found = CliCommon::TakeValue(args, {name}, value);
        if (found < 0) {
            err << "irthermo-cli stats: " << name << " needs a date and time (2026-12-17T10:00:00)\n";
            return false;
        }
        if (found == 0)
            continue;
        const double seconds = ParseTime(value, end);
        if (std::isnan(seconds)) {
            err << "irthermo-cli stats: " << name << " \"" << value
                << "\" is no date and time (use 2026-12-17T10:00:00, \"2026-12-17 10:00:00\" or 2026-12-17)\n";
            return false;
        }
        range.Given = true;
        (end ? range.To : range.From) = seconds;
    }
    // Checked only after both bounds are set; "--from 2026-12-17 --to 2026-12-17" gives From at
    // the day's start and To at 86399 seconds later, so the whole day passes.
    if (range.From > range.To) {
        err << "irthermo-cli stats: --from lies after --to\n";
        return false;
    }
    return true;
}

// Builds a row from TRangeStats figures, adding the first and last reading's text and the
// duration, which the unranged path leaves unset.
TRow RangedRow(const TRangeStats& stats, const TRangeStats::TFigures& f, const QString& file, qint64 groups)
{
    TRow row{file, groups, f.Stats};
    row.Ranged = true;
    row.First = stats.FirstText(f);
    row.Last = stats.LastText(f);
    row.Duration = stats.DurationSeconds(f);
    return row;
}

// JSON has no literal for NaN or infinity, so a non-finite duration is written as null to keep the
// output parseable.
QString DurationNumber(double seconds)
{
    return std::isfinite(seconds) ? CliCommon::Number(seconds) : QStringLiteral("null");
}

// Each file's block ends with a blank line that separates it from the next one; the total row gets
// none, so the output ends on its last figure.
void PrintText(const QList<TRow>& rows, const QString& unit, QTextStream& out)
{
    for (const TRow& r : rows) {
        if (r.Groups < 0)
            out << "file: " << r.File << "\n";
        else
            out << "groups: " << r.Groups << "\n";
        out << "records: " << r.Figures.Records << "\n";
        out << "unit: " << unit << "\n";
        out << "min: " << CliCommon::Number(r.Figures.Min) << "\n";
        out << "max: " << CliCommon::Number(r.Figures.Max) << "\n";
        out << "avg: " << CliCommon::Number(r.Figures.Avg()) << "\n";
        if (r.Ranged) {
            out << "first: " << r.First << "\n";
            out << "last: " << r.Last << "\n";
            out << "duration: " << (std::isfinite(r.Duration) ? CliCommon::Number(r.Duration) : QString()) << "\n";
        }
        if (r.Groups < 0)
            out << "\n";
    }
}

void PrintCsv(const QList<TRow>& rows, const QString& unit, QTextStream& out)
{
    // The header's range columns are chosen from the last row alone, which works because RunStats
    // marks every row as ranged or none. back() requires a non-empty list, and RunStats always
    // appends the total row.
    out << "file,groups,records,unit,min,max,avg" << (rows.back().Ranged ? ",first,last,duration" : "") << "\n";
    for (const TRow& r : rows) {
        out << CliCommon::CsvField(r.File) << "," << (r.Groups < 0 ? 1 : r.Groups) << "," << r.Figures.Records << ","
            << unit << "," << CliCommon::Number(r.Figures.Min) << "," << CliCommon::Number(r.Figures.Max) << ","
            << CliCommon::Number(r.Figures.Avg());
        if (r.Ranged)
            out << "," << r.First << "," << r.Last << ","
                << (std::isfinite(r.Duration) ? CliCommon::Number(r.Duration) : QString());
        out << "\n";
    }
}

void PrintJsonFigures(const TRow& r, const QString& unit, QTextStream& out)
{
    const TLabStats::TFigures& f = r.Figures;
    out << "\"records\": " << f.Records << ", \"unit\": " << CliCommon::JsonString(unit)
        << ", \"min\": " << CliCommon::Number(f.Min) << ", \"max\": " << CliCommon::Number(f.Max)
        << ", \"avg\": " << CliCommon::Number(f.Avg());
    if (r.Ranged)
        out << ", \"first\": " << CliCommon::JsonString(r.First) << ", \"last\": " << CliCommon::JsonString(r.Last)
            << ", \"duration\": " << DurationNumber(r.Duration);
}

// The total is the last row and the per-file rows come before it, so the loop stops one short: two
// files with --per-file give three rows and the loop visits i = 0 and 1.
void PrintJson(const QList<TRow>& rows, const QString& unit, bool perFile, QTextStream& out)
{
    const TRow& total = rows.back();
    out << "{\"groups\": " << total.Groups << ", ";
    PrintJsonFigures(total, unit, out);
    if (perFile) {
        out << ", \"files\": [";
        for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
            out << (i ? ",\n  " : "\n  ") << "{\"file\": " << CliCommon::JsonString(rows[i].File) << ", ";
            PrintJsonFigures(rows[i], unit, out);
            out << "}";
        }
        out << "\n]";
    }
    out << "}\n";
}

// The date and time of seconds as the files write them.
QString RangeTimeText(double seconds)
{
    // Qt::UTC turns the seconds into text without shifting them by the local time zone; callers
    // pass only finite bounds, so the qint64 cast never sees infinity.
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Declared here because its definition comes after RunStats, which calls it.
int Print(const QList<TRow>& rows, TFormat format, TTempUnit unit, bool perFile, QTextStream& out);

} // namespace

int RunStats(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    TTempUnit unit = TTempUnit::Celsius;
    QString formatName = QStringLiteral("text");
    const bool perFile = CliCommon::TakeFlag(args, QStringLiteral("--per-file"));
    // A negative result means --format came without a value; when the option is absent, formatName
    // keeps "text".
    if (CliCommon::TakeValue(args, {QStringLiteral("--format")}, formatName) < 0) {
        err << "irthermo-cli stats: --format needs text, csv or json\n";
        return CliExit::Usage;
    }
    TFormat format;
    if (formatName == QLatin1String("text"))
        format = TFormat::Text;
    else if (formatName == QLatin1String("csv"))
        format = TFormat::Csv;
    else if (formatName == QLatin1String("json"))
        format = TFormat::Json;
    else {
        err << "irthermo-cli stats: unknown format \"" << formatName << "\" (use text, csv or json)\n";
        return CliExit::Usage;
    }
    TTimeRange range;
    // The range and unit options are taken out before RejectUnknownOptions runs, so what is left
    // over must be file names; otherwise --from or --to would be refused as unknown.
    if (!TakeRange(args, range, err))
        return CliExit::Usage;
    if (!CliCommon::TakeUnitOption(args, unit, err) || !CliCommon::RejectUnknownOptions(args, err))
        return CliExit::Usage;
    if (args.isEmpty()) {
        err << "irthermo-cli stats: no file given\n";
        return CliExit::Usage;
    }

    QList<TRow> rows;
    if (range.Given) {
        // The dates and times are needed: the files are read as the data view reads them.
        TMeasureTable table;
        if (!CliCommon::LoadFiles(args, table, unit, err))
            return CliExit::Failed;
        TReadingIndex times;
        times.Sync(table);
        TRangeStats stats(table, unit);
        // The comparisons are false for a NaN time, so readings whose date or time cannot be read
        // are dropped with no separate test.
        stats.AddIf([&](int row) {
            const double t = times.Seconds(row);
            return t >= range.From && t <= range.To; // false for NaN
        });
        // An empty selection gives exit code 1 and names only the bounds that were given, for
        // example "no reading from 2026-12-17 00:00:00".
        if (stats.All().Empty()) {
            err << "irthermo-cli stats: no reading";
            if (std::isfinite(range.From))
                err << " from " << RangeTimeText(range.From);
            if (std::isfinite(range.To))
                err << " to " << RangeTimeText(range.To);
            err << "\n";
            return CliExit::Failed;
        }
        if (perFile) {
            // Figures are matched by Group instead of by position, so a file whose group is
            // missing from this list still gets a row, with default-constructed figures.
            std::vector<TRangeStats::TFigures> groups = stats.Groups();
            for (qsizetype g = 0; g < args.size(); ++g) {
                TRangeStats::TFigures f;
                for (const TRangeStats::TFigures& each : groups)
                    if (each.Group == g)
                        f = each;
                rows.append(RangedRow(stats, f, args[g], -1));
            }
        }
        // The total row carries the file count as its groups and an empty file name, which the CSV
        // output writes as an empty first field.
        rows.append(RangedRow(stats, stats.All(), QString(), args.size()));
        return Print(rows, format, unit, perFile, out);
    }
    TLabStats::TFigures total;
    for (const QString& file : std::as_const(args)) {
        // AddFile adds the file's readings into total and also returns the file's own figures, so
        // --per-file needs no second pass over the file.
        const TLabStats::TFileResult r = TLabStats::AddFile(file, unit, total);
        // Stops at the first file that cannot be accepted, before anything is written to out.
        if (!CliCommon::AcceptOpened(file, r.Error, r.ErrorText, r.HasNul, r.Figures.Records, err))
            return CliExit::Failed;
        CliCommon::NoteCutLines(file, r.CutLines, err);
        if (perFile)
            rows.append(TRow{file, -1, r.Figures});
    }
    rows.append(TRow{QString(), args.size(), total});

    return Print(rows, format, unit, perFile, out);
}

namespace {

// Always returns Ok, because every failure has already been reported before rows reach this point.
int Print(const QList<TRow>& rows, TFormat format, TTempUnit unit, bool perFile, QTextStream& out)
{
    const QString symbol = Temperature::Symbol(unit);
    switch (format) {
    case TFormat::Text:
        PrintText(rows, symbol, out);
        break;
    case TFormat::Csv:
        PrintCsv(rows, symbol, out);
        break;
    case TFormat::Json:
        PrintJson(rows, symbol, perFile, out);
        break;
    }
    return CliExit::Ok;
}

} // namespace
