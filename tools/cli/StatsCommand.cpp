#include "CliCommand.h"
#include "CliCommon.h"

// irthermo-cli stats FILE... [--unit C|F]
// Opens the files as one data view would and prints its figures.
int RunStats(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    int unit = TMeasureTable::Celsius;
    if (!CliCommon::TakeUnitOption(args, unit, err) || !CliCommon::RejectUnknownOptions(args, err))
        return CliExit::Usage;
    if (args.isEmpty()) {
        err << "irthermo-cli stats: no file given\n";
        return CliExit::Usage;
    }
    TMeasureTable table;
    if (!CliCommon::LoadFiles(args, table, unit, err))
        return CliExit::Failed;
    out << "groups: " << table.GroupCount() << "\n";
    out << "records: " << table.RecordCount() << "\n";
    out << "min: " << CliCommon::Number(table.Min()) << "\n";
    out << "max: " << CliCommon::Number(table.Max()) << "\n";
    out << "avg: " << CliCommon::Number(table.Avg()) << "\n";
    return CliExit::Ok;
}
