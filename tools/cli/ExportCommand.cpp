#include "CliCommand.h"
#include "CliCommon.h"
#include "common/Notation.h"
#include "data/core/WorkbookExport.h"

// irthermo-cli export FILE... -o OUT.xlsx [--unit C|F]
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
    const ExportXlsUtils::TExportResult r = ExportXlsUtils::ExportDataSetToXls(
        TMeasureTableExport(table, Notation::EffectiveDecimal()), job.Output, QStringLiteral("ExportAllData"));
    if (!r.Ok()) {
        err << "irthermo-cli: " << r.ErrorText << "\n";
        return CliExit::Failed;
    }
    return CliExit::Ok;
}
