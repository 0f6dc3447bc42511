#include "CliCommand.h"
#include "CliCommon.h"
#include "common/Notation.h"
#include "data/core/WorkbookExport.h"

extern const char* const ExportHelp =
    "Opens the files as the data view does and writes all their readings as one workbook, as the\n"
    "data view's Export does (sheet ExportAllData, a header row, numbers with the decimal\n"
    "separator of the user's locale). OUT may be /dev/stdout.\n"
    "OUT.csv writes CSV as the data view's Export to .csv does instead: UTF-8 with a byte-order\n"
    "mark, the header row Date,Time,MeaValue,Ems,Unit,File (File: the name of the file each\n"
    "reading came from), the decimal mark of the user's locale and \";\" between fields where\n"
    "that mark is a comma, \",\" otherwise.\n"
    "\n"
    "options:\n"
    "  -o, --output OUT.xlsx   the workbook to write (required)\n"
    "  --unit C|F              the readings in Celsius or Fahrenheit (else the unit of Config.ini)\n";

// irthermo-cli export FILE... -o OUT.xlsx|OUT.csv [--unit C|F]
// Opens the files as one data view would and writes all their records as one workbook, as the
// data view's Export does (values with the user's decimal separator).
int RunExport(const QStringList& arguments, QTextStream& /*out*/, QTextStream& err)
{
    CliCommon::TFileJobArgs job;
    if (const int rc = CliCommon::ParseFileJob("export", "OUT.xlsx", arguments, job, err); rc != CliExit::Ok)
        return rc;
    TMeasureTable table;
    if (!CliCommon::LoadFiles(job.Files, table, job.Unit, err))
        return CliExit::Failed; // nothing written
    if (CliCommon::IsCsvName(job.Output))
        return CliCommon::WriteCsv(table, job, TCsvWriter::TFormat::ForDecimal(Notation::EffectiveDecimal()), err);
    const ExportXlsUtils::TExportResult r = ExportXlsUtils::ExportDataSetToXls(
        TMeasureTableExport(table, Notation::EffectiveDecimal()), job.Output, QStringLiteral("ExportAllData"));
    if (!r.Ok()) {
        err << "irthermo-cli: " << r.ErrorText << "\n";
        return CliExit::Failed;
    }
    return CliExit::Ok;
}
