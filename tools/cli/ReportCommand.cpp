#include "CliCommand.h"
#include "CliCommon.h"
#include "ReportModule.h"
#include "settings/core/Option.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <cstring>
#include <memory>

namespace {

// The command named on the command line: the first argument that is not the global
// "--config FILE" option.
QByteArray CommandName(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0) {
            ++i;
            continue;
        }
        if (std::strncmp(argv[i], "--config=", 9) == 0)
            continue;
        return QByteArray(argv[i]);
    }
    return {};
}

// Whether the command line asks for help ("-h" or "--help" before a "--"), which needs no fonts.
bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            return true;
    }
    return false;
}

// The folder of the running program, before the application exists.
QString ProgramFolder(char** argv)
{
#ifdef Q_OS_LINUX
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!exe.isEmpty())
        return QFileInfo(exe).absolutePath();
#endif
    return QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
}

// The printing module: beside the program in a build tree, in <prefix>/lib/irthermo once
// installed. Loaded once and never unloaded (the application is made by its code).
ReportModuleLink::TFunctions& LoadedModule()
{
    static ReportModuleLink::TFunctions link;
    return link;
}

void LoadReportModule(char** argv)
{
    ReportModuleLink::TFunctions& link = LoadedModule();
    const QString folder = ProgramFolder(argv);
    const QString name = QStringLiteral(IRT_CLI_REPORT_MODULE);
    for (const QString& path :
         {folder + QLatin1Char('/') + name, folder + QStringLiteral("/../lib/irthermo/") + name}) {
        if (!QFileInfo::exists(path))
            continue;
        QLibrary library(path);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        link.MakeApplication = reinterpret_cast<ReportModule::TMakeApplication>(
            library.resolve(ReportModule::MakeApplicationName));
        link.Print = reinterpret_cast<ReportModule::TPrint>(library.resolve(ReportModule::PrintName));
        link.PrintSummary = reinterpret_cast<ReportModule::TPrintSummary>(
            library.resolve(ReportModule::PrintSummaryName));
        link.Plot = reinterpret_cast<ReportModule::TPlot>(library.resolve(ReportModule::PlotName));
        if (link.MakeApplication && link.Print && link.PrintSummary && link.Plot)
            return;
        const QString error = library.errorString();
        link = {};
        link.Error = error;
        return;
    }
    link.Error = QStringLiteral("%1 not found beside the program nor in ../lib/irthermo").arg(name);
}

// A colour of the options (0x00BBGGRR) as 0xRRGGBB.
unsigned Rgb(TColor color)
{
    const auto c = quint32(color);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

} // namespace

const ReportModuleLink::TFunctions& ReportModuleLink::Loaded()
{
    return LoadedModule();
}

ReportModule::TChartJob ReportModuleLink::ConfiguredJob(const QStringList& files, TTempUnit unit)
{
    // Read only: the command line never writes Config.ini.
    const TOptionValues& options = TOption::Shared()->Value();
    ReportModule::TChartJob job;
    job.Files = files;
    job.Unit = unit;
    job.Company = options.CompanyName;
    job.LimitLines = options.View.LimitLines;
    job.LowLimit = options.LowTempAlarm;
    job.HighLimit = options.HighTempAlarm;
    if (options.TempUnit != unit) {
        job.LowLimit = TMeasureTable::ConvertTo(unit, job.LowLimit);
        job.HighLimit = TMeasureTable::ConvertTo(unit, job.HighLimit);
    }
    job.LowColor = Rgb(options.LowTempColor);
    job.HighColor = Rgb(options.HighTempColor);
    return job;
}

std::unique_ptr<QCoreApplication> MakeCliApplication(int& argc, char** argv)
{
    const QByteArray command = CommandName(argc, argv);
    if ((command == "report" || command == "plot") && !AsksForHelp(argc, argv)) {
        LoadReportModule(argv);
        if (LoadedModule().MakeApplication)
            return std::unique_ptr<QCoreApplication>(LoadedModule().MakeApplication(argc, argv));
    }
    // Every other command stays on Qt Core.
    return std::make_unique<QCoreApplication>(argc, argv);
}

extern const char* const ReportHelp =
    "Opens the files as the data view does and prints their temperature report to a PDF file on A4\n"
    "paper: the desktop's title, columns, page numbers and date, without a window or a display.\n"
    "Prints the number of pages and records (on standard error when OUT is standard output). An\n"
    "older OUT is replaced only once the new one is complete; OUT may be /dev/stdout, a named pipe\n"
    "or a device, which is written into.\n"
    "\n"
    "options:\n"
    "  -o, --output OUT.pdf   the PDF file to write (required)\n"
    "  --unit C|F             the readings in Celsius or Fahrenheit (else the unit of Config.ini)\n"
    "  --summary              begin with a summary page: company, files, period, records, minimum,\n"
    "                         maximum and average of each file, the alarm limits and the number of\n"
    "                         alarms of Config.ini, and the chart; the pages are counted with it\n";

// irthermo-cli report FILE... -o OUT.pdf [--unit C|F] [--summary]
// Opens the files as one data view would and prints their temperature report to a PDF file:
// the same title, columns, page numbers and date as the desktop's report, on A4 paper.
int RunReport(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    const bool summary = CliCommon::TakeFlag(args, QStringLiteral("--summary"));
    CliCommon::TFileJobArgs job;
    if (const int rc = CliCommon::ParseFileJob("report", "OUT.pdf", args, job, err); rc != CliExit::Ok)
        return rc;
    if (!LoadedModule().Print) {
        err << "irthermo-cli report: cannot load the printing module: " << LoadedModule().Error << "\n";
        return CliExit::Failed;
    }
    TMeasureTable table;
    if (!CliCommon::LoadFiles(job.Files, table, job.Unit, err))
        return CliExit::Failed; // nothing written
    if (summary)
        return LoadedModule().PrintSummary(table, ReportModuleLink::ConfiguredJob(job.Files, job.Unit), job.Output, out,
                                           err);
    return LoadedModule().Print(table, job.Output, out, err);
}
