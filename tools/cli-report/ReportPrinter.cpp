// irthermo-cli-report: the part of "irthermo-cli report" that needs Qt Gui, loaded by irthermo-cli
// only for that command (tools/cli/ReportModule.h).

#include "common/SafeFile.h"
#include "data/core/MeasureTable.h"
#include "data/core/ReportLayout.h"
#include "data/paint/ReportPainter.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/ReportModule.h"

#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTextStream>

#include <type_traits>

extern "C" Q_DECL_EXPORT QCoreApplication* IrtReportMakeApplication(int& argc, char** argv)
{
    // Painting the report needs fonts, so it needs the Gui application; a batch job needs no
    // window, so it runs on the offscreen platform unless the user chose another one.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
}

extern "C" Q_DECL_EXPORT int IrtReportPrint(const TMeasureTable& table, const QString& output, QTextStream& out,
                                            QTextStream& err)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        err << "irthermo-cli report: printing needs the Qt Gui application\n";
        return CliExit::Failed;
    }
    // Through the program's one safe writer: a file is written beside the target and renamed into
    // place, so a failed report keeps an older file; a pipe or a device is written into.
    TSafeFileDevice file(output);
    if (!file.open(QIODevice::WriteOnly)) {
        err << "irthermo-cli: cannot write " << QDir::toNativeSeparators(output) << ": " << file.Reason() << "\n";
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
    if (!printed) {
        err << "irthermo-cli: cannot write " << QDir::toNativeSeparators(output) << ": " << why << "\n";
        return CliExit::Failed; // the writer drops what it wrote
    }
    if (!file.Commit()) {
        err << "irthermo-cli: cannot write " << QDir::toNativeSeparators(output) << ": " << file.Reason() << "\n";
        return CliExit::Failed;
    }
    // A report written to standard output is not followed by the counts there.
    QTextStream& counts = SafeFile::SameFile(output, QStringLiteral("/dev/stdout")) ? err : out;
    counts << "pages: " << report.PageCount() << "\n";
    counts << "records: " << table.RecordCount() << "\n";
    return CliExit::Ok;
}

// Both functions keep the types of ReportModule.h.
static_assert(std::is_same_v<decltype(&IrtReportMakeApplication), ReportModule::TMakeApplication>);
static_assert(std::is_same_v<decltype(&IrtReportPrint), ReportModule::TPrint>);
