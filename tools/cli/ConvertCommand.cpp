#include "CliCommand.h"
#include "CliCommon.h"
#include "common/Notation.h"
#include "common/SafeFile.h"
#include "data/core/LabFile.h"

extern const char* const ConvertHelp =
    "Opens the files as the data view does and writes all their readings, in the order given, as\n"
    "one file. The output's name decides its form:\n"
    "  OUT.lab   a .lab file as the program saves it (legacy code page, CR LF)\n"
    "  OUT.csv   UTF-8 text with the header row Date,Time,MeaValue,Ems,Unit, \".\" as the decimal\n"
    "            point, fields quoted where they need it (RFC 4180), CR LF line ends\n"
    "An older OUT is replaced only once the new one is complete.\n"
    "\n"
    "options:\n"
    "  -o, --output OUT   the file to write (required)\n"
    "  --unit C|F         the readings in Celsius or Fahrenheit (else the unit of Config.ini)\n";

namespace {

// OUT ends in ".csv", in any case.
bool IsCsvName(const QString& name)
{
    return name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

// The records of table as UTF-8 CSV with a header row, written through TSafeFileWriter.
bool WriteCsv(const TMeasureTable& table, const QString& fileName, QString& why)
{
    TSafeFileWriter writer(fileName);
    if (!writer.Open()) {
        why = writer.ErrorText();
        return false;
    }
    QByteArray chunk("Date,Time,MeaValue,Ems,Unit\r\n");
    constexpr qsizetype flushAt = 256 * 1024;
    chunk.reserve(flushAt + 1024);
    const int n = table.RecordCount();
    for (int row = 0; row < n; ++row) {
        chunk += CliCommon::CsvField(table.Date(row)).toUtf8();
        chunk += ',';
        chunk += CliCommon::CsvField(table.Time(row)).toUtf8();
        chunk += ',';
        TMeasureTable::AppendStandard(table.MeaValue(row), chunk);
        chunk += ',';
        chunk += CliCommon::CsvField(Notation::ToStandard(table.Ems(row))).toUtf8();
        chunk += ',';
        chunk += CliCommon::CsvField(table.Unit(row)).toUtf8();
        chunk += "\r\n";
        if (chunk.size() >= flushAt) {
            if (!writer.Write(chunk)) {
                why = writer.ErrorText();
                return false;
            }
            chunk.clear();
        }
    }
    if (!writer.Write(chunk) || !writer.Commit()) {
        why = writer.ErrorText();
        return false;
    }
    return true;
}

} // namespace

// irthermo-cli convert FILE... -o OUT.lab|OUT.csv [--unit C|F]
// Opens the files as one data view would and writes all their records as one .lab or CSV file.
int RunConvert(const QStringList& arguments, QTextStream& /*out*/, QTextStream& err)
{
    CliCommon::TFileJobArgs job;
    if (const int rc = CliCommon::ParseFileJob("convert", "OUT.lab", arguments, job, err); rc != CliExit::Ok)
        return rc;
    TMeasureTable table;
    if (!CliCommon::LoadFiles(job.Files, table, job.Unit, err))
        return CliExit::Failed; // nothing written
    if (IsCsvName(job.Output)) {
        QString why;
        if (!WriteCsv(table, job.Output, why)) {
            err << "irthermo-cli: " << why << "\n";
            return CliExit::Failed;
        }
        return CliExit::Ok;
    }
    const TLabFile::TSaveResult r = TLabFile::Save(job.Output, table, -1);
    if (!r.Ok()) {
        err << "irthermo-cli: " << r.ErrorText << "\n";
        return CliExit::Failed;
    }
    return CliExit::Ok;
}
