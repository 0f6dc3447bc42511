#pragma once

#include "common/Temperature.h"

#include <QString>
#include <QStringList>

class QCoreApplication;
class QTextStream;
class TMeasureTable;

// The printing of "irthermo-cli report" and the pictures of "irthermo-cli plot" live in a
// module of their own, irthermo-cli-report, which the program loads only for those commands:
// Qt Gui and the many libraries behind it would otherwise be loaded, and cost start-up time,
// for every command. The module exports these functions (extern "C", found by name).
namespace ReportModule {

// The application of a report run: Qt Gui (fonts for painting) on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise.
using TMakeApplication = QCoreApplication* (*)(int& argc, char** argv);
constexpr const char* MakeApplicationName = "IrtReportMakeApplication";

// Prints the report of table to the PDF file output (replaced only once complete), then
// "pages: N" and "records: N" on out. Returns the command's exit code; complaints go to err.
using TPrint = int (*)(const TMeasureTable& table, const QString& output, QTextStream& out, QTextStream& err);
constexpr const char* PrintName = "IrtReportPrint";

// What a summary page and a chart take from the command line and Config.ini.
struct TChartJob
{
    QStringList Files;                   // by data group, as given
    TTempUnit Unit = TTempUnit::Celsius; // the unit of the table's values
    QString Company;                     // options "CompanyName"
    QString Title;                       // the chart's title; empty: none
    bool LimitLines = true;              // options "LimitLines"
    double LowLimit = 0;                 // options "LowTempAlarm", "HighTempAlarm"
    double HighLimit = 0;
    unsigned LowColor = 0x008000; // 0xRRGGBB
    unsigned HighColor = 0xFF0000;
    int Width = 1200; // the picture's size in pixels (points for PDF)
    int Height = 700;
    QString Format; // "png", "svg" or "pdf"
};

// Prints the report of table with its summary page (see TReportPainter::SetSummary): as
// TPrint otherwise.
using TPrintSummary = int (*)(const TMeasureTable& table, const TChartJob& job, const QString& output, QTextStream& out,
                              QTextStream& err);
constexpr const char* PrintSummaryName = "IrtReportPrintSummary";

// Draws the chart of table into output as job.Format says (replaced only once complete),
// then "size: WxH" and "records: N" on out. Returns the command's exit code.
using TPlot = int (*)(const TMeasureTable& table, const TChartJob& job, const QString& output, QTextStream& out,
                      QTextStream& err);
constexpr const char* PlotName = "IrtPlot";

} // namespace ReportModule

// irthermo-cli's side (tools/cli/ReportCommand.cpp): the module as this run loaded it.
namespace ReportModuleLink {

struct TFunctions
{
    ReportModule::TMakeApplication MakeApplication = nullptr;
    ReportModule::TPrint Print = nullptr;
    ReportModule::TPrintSummary PrintSummary = nullptr;
    ReportModule::TPlot Plot = nullptr;
    QString Error; // why it could not be loaded
};
const TFunctions& Loaded();

// The job of files in unit with what Config.ini says: company, limits (converted from the
// configured unit into unit), their colours and whether limit lines are drawn.
ReportModule::TChartJob ConfiguredJob(const QStringList& files, TTempUnit unit);

} // namespace ReportModuleLink
