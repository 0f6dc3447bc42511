#include "CliCommand.h"
#include "CliCommon.h"
#include "common/Temperature.h"
#include "data/core/LabStats.h"

#include <QList>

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
    "                            --per-file, \"files\", a list of one object per file\n";

// irthermo-cli stats FILE... [--unit C|F] [--per-file] [--format text|csv|json]
// The figures a data view shows for the files opened together (one data group each), and with
// --per-file those of each file alone. The files are scanned, not loaded into a table.
namespace {

enum class TFormat { Text, Csv, Json };

// The fields of one line of figures, in output order; groups is -1 for a file's own line.
struct TRow
{
    QString File;
    qint64 Groups = -1;
    TLabStats::TFigures Figures;
};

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
        if (r.Groups < 0)
            out << "\n";
    }
}

void PrintCsv(const QList<TRow>& rows, const QString& unit, QTextStream& out)
{
    out << "file,groups,records,unit,min,max,avg\n";
    for (const TRow& r : rows) {
        out << CliCommon::CsvField(r.File) << "," << (r.Groups < 0 ? 1 : r.Groups) << "," << r.Figures.Records << ","
            << unit << "," << CliCommon::Number(r.Figures.Min) << "," << CliCommon::Number(r.Figures.Max) << ","
            << CliCommon::Number(r.Figures.Avg()) << "\n";
    }
}

void PrintJsonFigures(const TLabStats::TFigures& f, const QString& unit, QTextStream& out)
{
    out << "\"records\": " << f.Records << ", \"unit\": " << CliCommon::JsonString(unit)
        << ", \"min\": " << CliCommon::Number(f.Min) << ", \"max\": " << CliCommon::Number(f.Max)
        << ", \"avg\": " << CliCommon::Number(f.Avg());
}

void PrintJson(const QList<TRow>& rows, const QString& unit, bool perFile, QTextStream& out)
{
    const TRow& total = rows.back();
    out << "{\"groups\": " << total.Groups << ", ";
    PrintJsonFigures(total.Figures, unit, out);
    if (perFile) {
        out << ", \"files\": [";
        for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
            out << (i ? ",\n  " : "\n  ") << "{\"file\": " << CliCommon::JsonString(rows[i].File) << ", ";
            PrintJsonFigures(rows[i].Figures, unit, out);
            out << "}";
        }
        out << "\n]";
    }
    out << "}\n";
}

} // namespace

int RunStats(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    TTempUnit unit = TTempUnit::Celsius;
    QString formatName = QStringLiteral("text");
    const bool perFile = CliCommon::TakeFlag(args, QStringLiteral("--per-file"));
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
    if (!CliCommon::TakeUnitOption(args, unit, err) || !CliCommon::RejectUnknownOptions(args, err))
        return CliExit::Usage;
    if (args.isEmpty()) {
        err << "irthermo-cli stats: no file given\n";
        return CliExit::Usage;
    }

    QList<TRow> rows;
    TLabStats::TFigures total;
    for (const QString& file : std::as_const(args)) {
        const TLabStats::TFileResult r = TLabStats::AddFile(file, unit, total);
        if (!CliCommon::AcceptOpened(file, r.Error, r.ErrorText, r.HasNul, r.Figures.Records, err))
            return CliExit::Failed;
        CliCommon::NoteCutLines(file, r.CutLines, err);
        if (perFile)
            rows.append(TRow{file, -1, r.Figures});
    }
    rows.append(TRow{QString(), args.size(), total});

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
