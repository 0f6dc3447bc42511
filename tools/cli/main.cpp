/*
 * Entry point of irthermo-cli. It first builds the application through MakeCliApplication, which
 * may load the report module, then strips the global --config option. It then dispatches on the
 * first argument: version, general help, a command's help, or a command from the CliCommands
 * table, whose Run functions and help texts are defined in the per-command files and declared
 * here. After the command has run, OutputWritten flushes standard output and turns a write failure
 * into exit code 1, so a full disk or a broken pipe is not reported as success.
 */
#include "CliCommand.h"
#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QFileDevice>

#include <cstdio>
#include <memory>

int RunStats(const QStringList& args, QTextStream& out, QTextStream& err);
int RunConvert(const QStringList& args, QTextStream& out, QTextStream& err);
int RunExport(const QStringList& args, QTextStream& out, QTextStream& err);
int RunReport(const QStringList& args, QTextStream& out, QTextStream& err);
int RunPlot(const QStringList& args, QTextStream& out, QTextStream& err);
extern const char* const StatsHelp;
extern const char* const ConvertHelp;
extern const char* const ExportHelp;
extern const char* const ReportHelp;
extern const char* const PlotHelp;
extern const char* const PortsHelp;
extern const char* const RecordHelp;
extern const char* const ImportHelp;
int RunPorts(const QStringList& args, QTextStream& out, QTextStream& err);
int RunRecord(const QStringList& args, QTextStream& out, QTextStream& err);
int RunImport(const QStringList& args, QTextStream& out, QTextStream& err);
int RunCollect(const QStringList& args, QTextStream& out, QTextStream& err);
extern const char* const CollectHelp;
// Defined in ReportCommand.cpp; for report and plot it can return a Gui-based application from the
// loaded module.
std::unique_ptr<QCoreApplication> MakeCliApplication(int& argc, char** argv);

// A function-local static built on first use, so the pointers FindCommand returns stay valid for
// the whole run; the order here is the order of the usage listing.
const QList<TCliCommand>& CliCommands()
{
    static const QList<TCliCommand> commands{
        {"stats", "FILE... [--unit C|F] [--per-file] [--format text|csv|json]",
         "print groups, records, unit, min, max and avg of the .lab files opened together", RunStats, StatsHelp},
        {"convert", "FILE... -o OUT.lab|OUT.csv [--unit C|F]",
         "write the readings of the .lab files as one .lab file or as UTF-8 CSV", RunConvert, ConvertHelp},
        {"export", "FILE... -o OUT.xlsx [--unit C|F]", "write the readings of the .lab files as one workbook",
         RunExport, ExportHelp},
        {"report", "FILE... -o OUT.pdf [--unit C|F] [--summary]",
         "print the temperature report of the .lab files to a PDF file", RunReport, ReportHelp},
        {"plot", "FILE... -o OUT.png|OUT.svg|OUT.pdf [--size WxH] [--title TEXT] [--format F] [--unit C|F]",
         "draw the chart of the .lab files as a picture", RunPlot, PlotHelp},
        {"ports", "", "list the COM numbers with the device behind each, as the configuration dialog offers them",
         RunPorts, PortsHelp},
        {"record", "[--port N[:LABEL]]... [--interval S] [--count K | --duration T] [--resume] -o OUT.lab|DIR/",
         "measure as the live form does and append each reading to the new OUT.lab as it arrives (T: 90, 5m, 2h); "
         "several ports at once, a file each in DIR",
         RunRecord, RecordHelp},
        {"import", "[--port N] -o OUT.lab", "download the readings stored in the thermometer into the new OUT.lab",
         RunImport, ImportHelp},
        {"collect", "mqtt://HOST[:PORT]/TOPICS -o DIR [--user U --password-file F] [--ca F]",
         "write the readings stations publish to an MQTT broker into a .lab file per station, label and day",
         RunCollect, CollectHelp},
    };
    return commands;
}

namespace {

// Shared by the general usage and by every command's help, so both always end with the same
// options and exit codes.
const char* const kCommonOptions = "options for every command:\n"
                                   "  --config FILE   read the settings from FILE instead of Config.ini\n"
                                   "  -h, --help      show the help of the command and exit\n";

const char* const kExitCodes = "exit codes:\n"
                               "  0   done\n"
                               "  1   bad input, or the work failed (the reason is on standard error)\n"
                               "  2   wrong command line\n";

// Written to err when the command line is wrong or missing, and to out when help was asked for.
void PrintUsage(QTextStream& s)
{
    s << "usage: irthermo-cli COMMAND [ARGS]\n"
         "       irthermo-cli COMMAND --help\n"
         "       irthermo-cli --version\n\ncommands:\n";
    for (const TCliCommand& c : CliCommands())
        s << "  " << c.Name << " " << c.Usage << "\n      " << c.Summary << "\n";
    s << "\n"
      << kCommonOptions << "\n"
      << kExitCodes << "\nWithout --unit, temperatures are in the unit set in Config.ini (TempUnit).\n";
}

// "irthermo-cli COMMAND --help": usage line, what the command does, its options, exit codes.
void PrintCommandHelp(const TCliCommand& c, QTextStream& s)
{
    // Usage may be empty (ports), so the separating space is written only when there is text.
    // Summary gets a capital first letter and a final period: "print the temperature report…"
    // becomes "Print the temperature report….". This needs a non-empty Summary.
    s << "usage: irthermo-cli " << c.Name << (*c.Usage ? " " : "") << c.Usage << "\n\n"
      << QChar(QLatin1Char(c.Summary[0])).toUpper() << (c.Summary + 1) << ".\n";
    if (c.Help)
        s << "\n" << c.Help;
    s << "\n" << kCommonOptions << "\n" << kExitCodes;
}

// Whether the arguments of a command ask for its help (before a "--").
bool AsksForHelp(const QStringList& args)
{
    // Stops at "--", so an "-h" after it is left to the command instead of showing help.
    for (const QString& a : args) {
        if (a == QLatin1String("--"))
            return false;
        if (a == QLatin1String("-h") || a == QLatin1String("--help"))
            return true;
    }
    return false;
}

const TCliCommand* FindCommand(const QString& name)
{
    for (const TCliCommand& c : CliCommands())
        if (name == QLatin1String(c.Name))
            return &c;
    return nullptr;
}

// Flushes out and tells whether everything written to it reached standard output: a full disk
// or a failing pipe is a failure of the command, not a success with lost results.
bool OutputWritten(QTextStream& out, QString& why)
{
    // The text stream and C's stdout each keep their own buffer and error state, so both are
    // flushed and checked.
    out.flush();
    const bool streamOk = out.status() == QTextStream::Ok;
    const bool fileOk = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (streamOk && fileOk)
        return true;
    const auto* device = qobject_cast<QFileDevice*>(out.device());
    // The device's own error text is used when it has one; otherwise a generic reason is given.
    why = device && device->error() != QFileDevice::NoError ? device->errorString() : QStringLiteral("write error");
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Made first because arguments() needs an application, and the report module must be loaded
    // before it exists.
    const std::unique_ptr<QCoreApplication> app = MakeCliApplication(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app->arguments().mid(1);
    int rc = CliExit::Usage;
    // A global option: another settings file.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--"))
            break;
        if (args[i] == QLatin1String("--config") || args[i].startsWith(QLatin1String("--config="))) {
            QString file;
            // "--config" is 8 characters long, so anything longer is the "--config=FILE" form.
            // mid(9) skips "--config=", so "--config=a.ini" gives "a.ini", while a bare
            // "--config=" or a trailing "--config" leaves file empty and fails.
            if (args[i].size() > 8) {
                file = args[i].mid(9);
                args.remove(i);
            } else if (i + 1 < args.size()) {
                file = args[i + 1];
                args.remove(i, 2);
            }
            if (file.isEmpty()) {
                err << "irthermo-cli: --config needs a file name\n";
                err.flush();
                return CliExit::Usage;
            }
            // Set before any command runs, so the settings the command reads come from this file.
            AppPaths::SetConfigFileOverride(file);
            break;
        }
    }
    // With no arguments the usage goes to err, and rc stays at the usage exit code, 2.
    if (args.isEmpty()) {
        PrintUsage(err);
    } else if (args[0] == QLatin1String("--version")) {
        // The version the desktop program shows, from the project's version.
        out << "irthermo-cli " << IRT_VERSION_MAJOR << "." << IRT_VERSION_MINOR << "." << IRT_VERSION_PATCH << "."
            << IRT_VERSION_BUILD << "\n";
        rc = CliExit::Ok;
    } else if (args[0] == QLatin1String("-h") || args[0] == QLatin1String("--help")
               || args[0] == QLatin1String("help")) {
        // "help COMMAND" is "COMMAND --help".
        const TCliCommand* c = args.size() > 1 ? FindCommand(args[1]) : nullptr;
        if (args.size() > 1 && !c) {
            err << "irthermo-cli: unknown command \"" << args[1] << "\"\n\n";
            PrintUsage(err);
        } else {
            if (c)
                PrintCommandHelp(*c, out);
            else
                PrintUsage(out);
            rc = CliExit::Ok;
        }
    } else {
        // The command name is removed, so its Run function sees only its own arguments.
        const QString name = args.takeFirst();
        if (const TCliCommand* c = FindCommand(name)) {
            if (AsksForHelp(args)) {
                PrintCommandHelp(*c, out);
                rc = CliExit::Ok;
            } else {
                rc = c->Run(args, out, err);
            }
        } else {
            err << "irthermo-cli: unknown command \"" << name << "\"\n\n";
            PrintUsage(err);
        }
    }
    QString why;
    // Checked even after a failed command; a write failure replaces rc with 1 whatever the command
    // returned.
    if (!OutputWritten(out, why)) {
        err << "irthermo-cli: cannot write the output: " << why << "\n";
        rc = CliExit::Failed;
    }
    // err is flushed last, so the write-failure message above reaches it.
    err.flush();
    return rc;
}
