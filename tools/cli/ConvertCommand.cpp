#include "CliCommand.h"
#include "CliCommon.h"
#include "data/core/LabFile.h"

// irthermo-cli convert FILE... -o OUT.lab [--unit C|F]
// Opens the files as one data view would and writes all their records as one .lab file.
int RunConvert(const QStringList& arguments, QTextStream& /*out*/, QTextStream& err)
{
    QStringList args = arguments;
    int unit = TMeasureTable::Celsius;
    QString output;
    if (!CliCommon::TakeUnitOption(args, unit, err) || !CliCommon::TakeOutputOption(args, output, err)
        || !CliCommon::RejectUnknownOptions(args, err))
        return CliExit::Usage;
    if (output.isEmpty()) {
        err << "irthermo-cli convert: no output file given (-o OUT.lab)\n";
        return CliExit::Usage;
    }
    if (args.isEmpty()) {
        err << "irthermo-cli convert: no input file given\n";
        return CliExit::Usage;
    }
    TMeasureTable table;
    if (!CliCommon::LoadFiles(args, table, unit, err))
        return CliExit::Failed; // nothing written
    const TLabFile::TSaveResult r = TLabFile::Save(output, table, -1);
    if (!r.Ok()) {
        err << "irthermo-cli: " << r.ErrorText << "\n";
        return CliExit::Failed;
    }
    return CliExit::Ok;
}
