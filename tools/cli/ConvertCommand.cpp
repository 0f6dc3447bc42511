#include "CliCommand.h"
#include "CliCommon.h"
#include "data/core/LabFile.h"

// irthermo-cli convert FILE... -o OUT.lab [--unit C|F]
// Opens the files as one data view would and writes all their records as one .lab file.
int RunConvert(const QStringList& arguments, QTextStream& /*out*/, QTextStream& err)
{
    CliCommon::TFileJobArgs job;
    if (const int rc = CliCommon::ParseFileJob("convert", "OUT.lab", arguments, job, err); rc != CliExit::Ok)
        return rc;
    TMeasureTable table;
    if (!CliCommon::LoadFiles(job.Files, table, job.Unit, err))
        return CliExit::Failed; // nothing written
    const TLabFile::TSaveResult r = TLabFile::Save(job.Output, table, -1);
    if (!r.Ok()) {
        err << "irthermo-cli: " << r.ErrorText << "\n";
        return CliExit::Failed;
    }
    return CliExit::Ok;
}
