/*
 * Implements the "convert" command. CliCommon::ParseFileJob parses the file list and options, and
 * LoadFiles reads every input into one TMeasureTable. The table is then written as CSV when the
 * output name ends in .csv, and as a .lab file otherwise. Every failure is reported on err with
 * CliExit::Failed or the usage code.
 */
#include "CliCommand.h"
#include "CliCommon.h"
#include "data/core/LabFile.h"

extern const char* const ConvertHelp =
    "Opens the files as the data view does and writes all their readings, in the order given, as\n"
    "one file. The output's name decides its form:\n"
    "  OUT.lab   a .lab file as the program saves it (legacy code page, CR LF)\n"
    "  OUT.csv   UTF-8 text with the header row Date,Time,MeaValue,Ems,Unit,File, \".\" as the\n"
    "            decimal point, fields quoted where they need it (RFC 4180), CR LF line ends;\n"
    "            File is the name of the file each reading came from\n"
    "An older OUT is replaced only once the new one is complete.\n"
    "\n"
    "options:\n"
    "  -o, --output OUT   the file to write (required)\n"
    "  --unit C|F         the readings in Celsius or Fahrenheit (else the unit of Config.ini)\n";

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
    // Only the .csv ending, in any case, selects CSV; any other name, such as OUT.txt, is written
    // as a .lab file.
    if (CliCommon::IsCsvName(job.Output))
        return CliCommon::WriteCsv(table, job, TCsvWriter::TFormat::Standard(), err);
    const TLabFile::TSaveResult r = TLabFile::Save(job.Output, table, -1);
    if (!r.Ok()) {
        err << "irthermo-cli: " << r.ErrorText << "\n";
        return CliExit::Failed;
    }
    return CliExit::Ok;
}
