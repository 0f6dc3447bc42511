#include "CliCommand.h"
#include "CliCommon.h"
#include "common/Notation.h"
#include "data/core/WorkbookExport.h"

// irthermo-cli export FILE... -o OUT.xlsx [--unit C|F]
// Opens the files as one data view would and writes all their records as one workbook, as the
// data view's Export does (values with the user's decimal separator).
int RunExport(const QStringList& arguments, QTextStream& /*out*/, QTextStream& err)
{
    QStringList args = arguments;
    int unit = TMeasureTable::Celsius;
    QString output;
    if (!CliCommon::TakeUnitOption(args, unit, err) || !CliCommon::TakeOutputOption(args, output, err)
        || !CliCommon::RejectUnknownOptions(args, err))
        return CliExit::Usage;
    if (output.isEmpty()) {
        err << "irthermo-cli export: no output file given (-o OUT.xlsx)\n";
        return CliExit::Usage;
    }
    if (args.isEmpty()) {
        err << "irthermo-cli export: no input file given\n";
        return CliExit::Usage;
    }
    TMeasureTable table;
    if (!CliCommon::LoadFiles(args, table, unit, err))
        return CliExit::Failed; // nothing written
    const ExportXlsUtils::TExportResult r = ExportXlsUtils::ExportDataSetToXls(
        TMeasureTableExport(table, Notation::EffectiveDecimal()), output, QStringLiteral("ExportAllData"));
    if (!r.Ok()) {
        err << "irthermo-cli: " << r.ErrorText << "\n";
        return CliExit::Failed;
    }
    return CliExit::Ok;
}
