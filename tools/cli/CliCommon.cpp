/*
 * Implements the option parsing and file handling the commands share. Options are taken out of a
 * QStringList one kind at a time by TakeValue, TakeFlag, TakeUnitOption and TakeOutputOption, and
 * each search stops at "--". RejectUnknownOptions then refuses whatever option is left, so it has
 * to run last; the list that remains is the input files. LoadFiles reads each file into one
 * TMeasureTable through TLabFile::Open, with AcceptOpened deciding which outcomes are refused, and
 * WriteCsv writes the table through TCsvWriter. Each failure is reported as a line on err and as a
 * false result or a CliExit code.
 */
#include "CliCommon.h"

#include "CliCommand.h"
#include "common/AppPaths.h"
#include "common/SafeFile.h"
#include "settings/core/IniFile.h"

#include <QFileInfo>

namespace CliCommon {

TTempUnit ConfiguredTempUnit()
{
    const TIniFile ini(AppPaths::ConfigFile());
    // Only the low byte of the stored integer goes to UnitFromCode, so 257 gives 1; a missing key
    // reads as 0.
    return Temperature::UnitFromCode(ini.ReadInteger(QStringLiteral("Pyrmo"), QStringLiteral("TempUnit"), 0) & 0xFF);
}

// Returns at the first match, and "NAME=VALUE" is accepted only for names starting with "--". For
// example, {"a.lab", "--unit", "F", "b.lab"} sets value to "F" and leaves {"a.lab", "b.lab"}.
int TakeValue(QStringList& args, const QStringList& names, QString& value)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Options after "--" are file names, so the search ends there as if nothing was found.
        if (args[i] == QLatin1String("--"))
            return 0;
        for (const QString& name : names) {
            if (args[i] == name) {
                // An option that is the last argument has no value, so the result is -1 and args
                // is left unchanged.
                if (i + 1 >= args.size())
                    return -1;
                value = args[i + 1];
                args.remove(i, 2);
                return 1;
            }
            if (name.startsWith(QLatin1String("--")) && args[i].startsWith(name + QLatin1Char('='))) {
                value = args[i].mid(name.size() + 1);
                args.remove(i);
                return 1;
            }
        }
    }
    return 0;
}

bool TakeFlag(QStringList& args, const QString& name)
{
    bool found = false;
    // i advances only when nothing was removed, because remove shifts the next argument into index
    // i.
    for (qsizetype i = 0; i < args.size();) {
        if (args[i] == QLatin1String("--"))
            break;
        if (args[i] == name) {
            args.remove(i);
            found = true;
        } else {
            ++i;
        }
    }
    return found;
}

bool TakeUnitOption(QStringList& args, TTempUnit& unit, QTextStream& err)
{
    QString value;
    const int found = TakeValue(args, {QStringLiteral("--unit")}, value);
    if (found < 0) {
        err << "irthermo-cli: --unit needs C or F\n";
        return false;
    }
    if (found == 0) {
        unit = ConfiguredTempUnit();
        return true;
    }
    // Case and surrounding blanks are ignored, so " c " selects Celsius; the error message quotes
    // the value as it was given.
    const QString v = value.trimmed().toUpper();
    if (v == QLatin1String("C"))
        unit = TTempUnit::Celsius;
    else if (v == QLatin1String("F"))
        unit = TTempUnit::Fahrenheit;
    else {
        err << "irthermo-cli: unknown unit \"" << value << "\" (use C or F)\n";
        return false;
    }
    return true;
}

bool TakeOutputOption(QStringList& args, QString& output, QTextStream& err)
{
    const int found = TakeValue(args, {QStringLiteral("-o"), QStringLiteral("--output")}, output);
    if (found < 0) {
        err << "irthermo-cli: -o needs a file name\n";
        return false;
    }
    return true;
}

bool RejectUnknownOptions(QStringList& args, QTextStream& err)
{
    // The first "--" is removed so it is not taken for a file name; anything after it, even "-x",
    // stays as a file.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--")) {
            args.remove(i);
            return true;
        }
        // A lone "-" passes as an ordinary argument.
        if (args[i].startsWith(QLatin1Char('-')) && args[i].size() > 1) {
            err << "irthermo-cli: unknown option " << args[i] << "\n";
            return false;
        }
    }
    return true;
}

int ParseFileJob(const char* command, const char* outputHint, const QStringList& arguments, TFileJobArgs& job,
                 QTextStream& err)
{
    job.Files = arguments;
    // Unit and output are taken first because RejectUnknownOptions refuses any "-" argument still
    // left. The || chain stops at the first failure, whose message is already on err.
    if (!TakeUnitOption(job.Files, job.Unit, err) || !TakeOutputOption(job.Files, job.Output, err)
        || !RejectUnknownOptions(job.Files, err))
        return CliExit::Usage;
    // A missing output is reported before missing inputs, so a command with no arguments names -o
    // first.
    if (job.Output.isEmpty()) {
        err << "irthermo-cli " << command << ": no output file given (-o " << outputHint << ")\n";
        return CliExit::Usage;
    }
    if (job.Files.isEmpty()) {
        err << "irthermo-cli " << command << ": no input file given\n";
        return CliExit::Usage;
    }
    // This returns Failed rather than Usage because the command line is well formed but would
    // write over one of its inputs.
    if (!OutputIsNoInput(command, job.Output, job.Files, err))
        return CliExit::Failed;
    return CliExit::Ok;
}

bool OutputIsNoInput(const char* command, const QString& output, const QStringList& inputs, QTextStream& err)
{
    // The settings file is read too (the unit); writing over it would lose the settings.
    QStringList read = inputs;
    read << AppPaths::ConfigFile();
    for (const QString& input : std::as_const(read)) {
        // The check stops at the first clash, and the message names both paths as they were given.
        if (SafeFile::SameFile(output, input)) {
            err << "irthermo-cli " << command << ": the output " << output << " is the input file " << input
                << "; nothing was written (name another output file)\n";
            return false;
        }
    }
    return true;
}

bool AcceptOpened(const QString& file, TLabFile::TError error, const QString& errorText, bool hasNul, qint64 records,
                  QTextStream& err)
{
    // These two errors are reported with errorText alone, without the file-name prefix the other
    // cases add.
    if (error == TLabFile::TError::FileNotFound || error == TLabFile::TError::ReadError) {
        err << "irthermo-cli: " << errorText << "\n";
        return false;
    }
    if (error == TLabFile::TError::TooLarge) {
        err << "irthermo-cli: " << file << ": " << errorText << "\n";
        return false;
    }
    // Binary data is checked before the record count, so a binary file is reported as binary
    // rather than as a file with no readings.
    if (hasNul) {
        err << "irthermo-cli: " << file << ": not a .lab file (binary data)\n";
        return false;
    }
    // Zero records refuses the file even when error is None, and this message wins over any other
    // error text.
    if (records == 0) {
        err << "irthermo-cli: " << file << ": not a .lab file (no readings found)\n";
        return false;
    }
    if (error != TLabFile::TError::None) {
        err << "irthermo-cli: " << file << ": " << errorText << "\n";
        return false;
    }
    return true;
}

void NoteCutLines(const QString& file, qint64 cutLines, QTextStream& err)
{
    if (cutLines <= 0)
        return;
    // The unit word follows the count: 1 gives "1 line", 3 gives "3 lines".
    err << "irthermo-cli: " << file << ": note: " << cutLines << (cutLines == 1 ? " line" : " lines")
        << " cut off at the end (no line end, fewer fields than a reading) left out\n";
}

bool LoadFiles(const QStringList& files, TMeasureTable& table, TTempUnit unit, QTextStream& err)
{
    // Stops at the first refused file; the records of the files before it stay in table.
    for (const QString& file : files) {
        const TLabFile::TOpenResult r = TLabFile::Open(file, table, unit);
        if (!AcceptOpened(file, r.Error, r.ErrorText, r.HasNul, r.Records, err))
            return false;
        NoteCutLines(file, r.CutLines, err);
    }
    return true;
}

bool IsCsvName(const QString& name)
{
    return name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

std::function<QString(int group)> FileNameOfGroup(const QStringList& files)
{
    // The lambda holds its own copy of files, so it stays valid after the caller's list is gone.
    // It returns only the name without its folder, and an empty name for a group outside
    // 0..size-1.
    return [files](int group) {
        return group >= 0 && group < files.size() ? QFileInfo(files[group]).fileName() : QString();
    };
}

QString Number(double value)
{
    return TMeasureTable::FormatStandard(value);
}

QString CsvField(const QString& text)
{
    return TCsvWriter::Field(text, QLatin1Char(','));
}

int WriteCsv(const TMeasureTable& table, const TFileJobArgs& job, const TCsvWriter::TFormat& format, QTextStream& err)
{
    TCsvWriter::TOptions options;
    options.Format = format;
    // Group numbers are mapped to job.Files by position, which matches a table filled one group
    // per file in that order.
    options.FileOfGroup = FileNameOfGroup(job.Files);
    options.Sources = job.Files;
    const TCsvWriter::TResult r = TCsvWriter::Write(table, job.Output, options);
    if (!r.Ok) {
        err << "irthermo-cli: " << r.ErrorText << "\n";
        return CliExit::Failed;
    }
    return CliExit::Ok;
}

QString JsonString(const QString& text)
{
    QString s;
    // The two extra characters are for the quotes; escapes can grow the string past this
    // reservation.
    s.reserve(text.size() + 2);
    s += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            s += QLatin1String("\\\"");
            break;
        case '\\':
            s += QLatin1String("\\\\");
            break;
        case '\n':
            s += QLatin1String("\\n");
            break;
        case '\r':
            s += QLatin1String("\\r");
            break;
        case '\t':
            s += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                s += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                s += c;
        }
    }
    s += QLatin1Char('"');
    return s;
}

} // namespace CliCommon
