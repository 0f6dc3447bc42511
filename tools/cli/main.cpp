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
int RunPorts(const QStringList& args, QTextStream& out, QTextStream& err);
int RunRecord(const QStringList& args, QTextStream& out, QTextStream& err);
int RunImport(const QStringList& args, QTextStream& out, QTextStream& err);
std::unique_ptr<QCoreApplication> MakeCliApplication(int& argc, char** argv);

const QList<TCliCommand>& CliCommands()
{
    static const QList<TCliCommand> commands{
        {"stats", "FILE... [--unit C|F]", "print groups, records, min, max and avg of the .lab files opened together",
         RunStats},
        {"convert", "FILE... -o OUT.lab [--unit C|F]", "write the readings of the .lab files as one .lab file",
         RunConvert},
        {"export", "FILE... -o OUT.xlsx [--unit C|F]", "write the readings of the .lab files as one workbook",
         RunExport},
        {"report", "FILE... -o OUT.pdf [--unit C|F]", "print the temperature report of the .lab files to a PDF file",
         RunReport},
        {"ports", "", "list the COM numbers with the device behind each, as the configuration dialog offers them",
         RunPorts},
        {"record", "[--port N] [--interval S] [--count K | --duration T] -o OUT.lab",
         "measure as the live form does and append each reading to the new OUT.lab as it arrives (T: 90, 5m, 2h)",
         RunRecord},
        {"import", "[--port N] -o OUT.lab", "download the readings stored in the thermometer into the new OUT.lab",
         RunImport},
    };
    return commands;
}

namespace {

void PrintUsage(QTextStream& s)
{
    s << "usage: irthermo-cli COMMAND [ARGS]\n\ncommands:\n";
    for (const TCliCommand& c : CliCommands())
        s << "  " << c.Name << " " << c.Usage << "\n      " << c.Summary << "\n";
    s << "\noptions for every command:\n"
         "  --config FILE   read the settings from FILE instead of Config.ini\n"
         "\nWithout --unit, temperatures are in the unit set in Config.ini (TempUnit).\n";
}

// Flushes out and tells whether everything written to it reached standard output: a full disk
// or a failing pipe is a failure of the command, not a success with lost results.
bool OutputWritten(QTextStream& out, QString& why)
{
    out.flush();
    const bool streamOk = out.status() == QTextStream::Ok;
    const bool fileOk = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (streamOk && fileOk)
        return true;
    const auto* device = qobject_cast<QFileDevice*>(out.device());
    why = device && device->error() != QFileDevice::NoError ? device->errorString() : QStringLiteral("write error");
    return false;
}

} // namespace

int main(int argc, char** argv)
{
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
            AppPaths::SetConfigFileOverride(file);
            break;
        }
    }
    if (args.isEmpty()) {
        PrintUsage(err);
    } else if (args[0] == QLatin1String("-h") || args[0] == QLatin1String("--help")
               || args[0] == QLatin1String("help")) {
        PrintUsage(out);
        rc = CliExit::Ok;
    } else {
        const QString name = args.takeFirst();
        bool found = false;
        for (const TCliCommand& c : CliCommands()) {
            if (name == QLatin1String(c.Name)) {
                rc = c.Run(args, out, err);
                found = true;
                break;
            }
        }
        if (!found) {
            err << "irthermo-cli: unknown command \"" << name << "\"\n\n";
            PrintUsage(err);
        }
    }
    QString why;
    if (!OutputWritten(out, why)) {
        err << "irthermo-cli: cannot write the output: " << why << "\n";
        rc = CliExit::Failed;
    }
    err.flush();
    return rc;
}
