#pragma once

class QCoreApplication;
class QString;
class QTextStream;
class TMeasureTable;

// The printing of "irthermo-cli report" lives in a module of its own, irthermo-cli-report, which
// the program loads only for that command: Qt Gui and the many libraries behind it would
// otherwise be loaded, and cost start-up time, for every command. The module exports these
// functions (extern "C", found by name).
namespace ReportModule {

// The application of a report run: Qt Gui (fonts for painting) on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise.
using TMakeApplication = QCoreApplication* (*)(int& argc, char** argv);
constexpr const char* MakeApplicationName = "IrtReportMakeApplication";

// Prints the report of table to the PDF file output (replaced only once complete), then
// "pages: N" and "records: N" on out. Returns the command's exit code; complaints go to err.
using TPrint = int (*)(const TMeasureTable& table, const QString& output, QTextStream& out, QTextStream& err);
constexpr const char* PrintName = "IrtReportPrint";

} // namespace ReportModule
