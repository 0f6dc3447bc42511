#include "CliCommand.h"
#include "CliCommon.h"
#include "data/core/ReportLayout.h"
#include "data/paint/ReportPainter.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QSaveFile>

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

} // namespace

std::unique_ptr<QCoreApplication> MakeCliApplication(int& argc, char** argv)
{
    // Painting the report needs fonts, so it needs the Gui application; a batch job needs no
    // window, so it runs on the offscreen platform unless the user chose another one. Every
    // other command stays on Qt Core.
    if (CommandName(argc, argv) == "report" && !AsksForHelp(argc, argv)) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

extern const char* const ReportHelp =
    "Opens the files as the data view does and prints their temperature report to a PDF file on A4\n"
    "paper: the desktop's title, columns, page numbers and date, without a window or a display.\n"
    "Prints the number of pages and records.\n"
    "\n"
    "options:\n"
    "  -o, --output OUT.pdf   the PDF file to write (required)\n"
    "  --unit C|F             the readings in Celsius or Fahrenheit (else the unit of Config.ini)\n";

// irthermo-cli report FILE... -o OUT.pdf [--unit C|F]
// Opens the files as one data view would and prints their temperature report to a PDF file:
// the same title, columns, page numbers and date as the desktop's report, on A4 paper.
int RunReport(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    CliCommon::TFileJobArgs job;
    if (const int rc = CliCommon::ParseFileJob("report", "OUT.pdf", arguments, job, err); rc != CliExit::Ok)
        return rc;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        err << "irthermo-cli report: printing needs the Qt Gui application\n";
        return CliExit::Failed;
    }
    TMeasureTable table;
    if (!CliCommon::LoadFiles(job.Files, table, job.Unit, err))
        return CliExit::Failed; // nothing written

    // Written beside the target and renamed into place: a failed report keeps an older file.
    QSaveFile file(job.Output);
    if (!file.open(QIODevice::WriteOnly)) {
        err << "irthermo-cli: cannot write " << QDir::toNativeSeparators(job.Output) << ": " << file.errorString()
            << "\n";
        return CliExit::Failed;
    }
    const TReportTexts texts = TReportTexts::Build(
        [](const QString&, const QString& defaultText) { return defaultText; }, QDate::currentDate());
    // No titles given: the report takes the data grid's own field names.
    TReportPainter report(texts, TReportPainter::TableContent(table, {}));
    QString why;
    bool printed = false;
    {
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        writer.setTitle(texts.Title);
        writer.setCreator(QStringLiteral("irthermo-cli"));
        printed = report.Print(writer, &why);
    }
    if (!printed || !file.commit()) {
        err << "irthermo-cli: cannot write " << QDir::toNativeSeparators(job.Output) << ": "
            << (printed ? file.errorString() : why) << "\n";
        return CliExit::Failed;
    }
    out << "pages: " << report.PageCount() << "\n";
    out << "records: " << table.RecordCount() << "\n";
    return CliExit::Ok;
}
