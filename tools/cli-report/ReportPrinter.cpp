// irthermo-cli-report: the part of "irthermo-cli report" and "irthermo-cli plot" that needs Qt
// Gui, loaded by irthermo-cli only for those commands (tools/cli/ReportModule.h).

#include "common/SafeFile.h"
#include "data/core/MeasureTable.h"
#include "data/core/ReportLayout.h"
#include "data/paint/ChartPainter.h"
#include "data/paint/ReportPainter.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/ReportModule.h"

#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QTextStream>

#include <type_traits>

namespace {

// The language of the command line: the English texts.
QString English(const QString&, const QString& defaultText)
{
    return defaultText;
}

// The chart of table as the job describes it.
TChartPainter::TPicture ChartOf(const TMeasureTable& table, const ReportModule::TChartJob& job)
{
    QStringList names;
    for (const QString& file : job.Files)
        names << file.section(QLatin1Char('/'), -1);
    TChartPainter::TPicture picture = TChartPainter::TablePicture(table, job.Unit, names);
    picture.Title = job.Title;
    picture.ValueTitle = QStringLiteral("Temperature (%1)").arg(Temperature::Symbol(job.Unit));
    picture.KeyTitle = QStringLiteral("Reading");
    picture.LimitLines = job.LimitLines;
    picture.LowLimit = job.LowLimit;
    picture.HighLimit = job.HighLimit;
    picture.LowColor = QColor::fromRgb(job.LowColor);
    picture.HighColor = QColor::fromRgb(job.HighColor);
    return picture;
}

int CannotWrite(QTextStream& err, const QString& output, const QString& why)
{
    err << "irthermo-cli: cannot write " << QDir::toNativeSeparators(output) << ": " << why << "\n";
    return CliExit::Failed;
}

bool HasGuiApplication(const char* command, QTextStream& err)
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    err << "irthermo-cli " << command << ": painting needs the Qt Gui application\n";
    return false;
}

// Where the counts go: standard error when the output itself is standard output.
QTextStream& CountsStream(const QString& output, QTextStream& out, QTextStream& err)
{
    return SafeFile::SameFile(output, QStringLiteral("/dev/stdout")) ? err : out;
}

int PrintReport(const TMeasureTable& table, const ReportModule::TChartJob* job, const QString& output, QTextStream& out,
                QTextStream& err)
{
    if (!HasGuiApplication("report", err))
        return CliExit::Failed;
    // Through the program's one safe writer: a file is written beside the target and renamed into
    // place, so a failed report keeps an older file; a pipe or a device is written into.
    TSafeFileDevice file(output);
    if (!file.open(QIODevice::WriteOnly))
        return CannotWrite(err, output, file.Reason());
    const TReportTexts texts = TReportTexts::Build(English, QDate::currentDate());
    // No titles given: the report takes the data grid's own field names.
    TReportPainter report(texts, TReportPainter::TableContent(table, {}));
    if (job) {
        TReportSummarySettings settings;
        settings.Company = job->Company;
        settings.GroupNames = job->Files;
        settings.Unit = job->Unit;
        settings.LowLimit = job->LowLimit;
        settings.HighLimit = job->HighLimit;
        ReportModule::TChartJob chart = *job;
        chart.Title.clear(); // the page has its title
        report.SetSummary(TReportSummary::Build(table, settings, texts.Title, English), ChartOf(table, chart));
    }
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
    if (!printed)
        return CannotWrite(err, output, why); // the writer drops what it wrote
    if (!file.Commit())
        return CannotWrite(err, output, file.Reason());
    QTextStream& counts = CountsStream(output, out, err);
    counts << "pages: " << report.PageCount() << "\n";
    counts << "records: " << table.RecordCount() << "\n";
    return CliExit::Ok;
}

} // namespace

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
    return PrintReport(table, nullptr, output, out, err);
}

extern "C" Q_DECL_EXPORT int IrtReportPrintSummary(const TMeasureTable& table, const ReportModule::TChartJob& job,
                                                   const QString& output, QTextStream& out, QTextStream& err)
{
    return PrintReport(table, &job, output, out, err);
}

extern "C" Q_DECL_EXPORT int IrtPlot(const TMeasureTable& table, const ReportModule::TChartJob& job,
                                     const QString& output, QTextStream& out, QTextStream& err)
{
    if (!HasGuiApplication("plot", err))
        return CliExit::Failed;
    TSafeFileDevice file(output);
    if (!file.open(QIODevice::WriteOnly))
        return CannotWrite(err, output, file.Reason());
    const TChartPainter chart(ChartOf(table, job));
    const QRectF area(0, 0, job.Width, job.Height);
    bool painted = false;
    QString why = QStringLiteral("the picture could not be painted");
    if (job.Format == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(QSize(job.Width, job.Height));
        svg.setViewBox(area);
        svg.setTitle(job.Title);
        svg.setDescription(QStringLiteral("irthermo-cli plot"));
        QPainter painter;
        if (painter.begin(&svg)) {
            painter.fillRect(area, Qt::white);
            chart.Paint(painter, area);
            painted = painter.end();
        }
    } else if (job.Format == QLatin1String("pdf")) {
        // One page the size of the picture, a point a pixel.
        QPdfWriter writer(&file);
        writer.setResolution(72);
        writer.setPageSize(
            QPageSize(QSizeF(job.Width, job.Height), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setTitle(job.Title);
        writer.setCreator(QStringLiteral("irthermo-cli"));
        QPainter painter;
        if (painter.begin(&writer)) {
            chart.Paint(painter, area);
            painted = painter.end();
        }
    } else {
        QImage image(job.Width, job.Height, QImage::Format_RGB32);
        if (image.isNull()) {
            why = QStringLiteral("a picture of %1x%2 pixels does not fit in memory").arg(job.Width).arg(job.Height);
        } else {
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                chart.Paint(painter, area);
            }
            painted = image.save(&file, "PNG");
        }
    }
    if (!painted)
        return CannotWrite(err, output, file.Reason().isEmpty() ? why : file.Reason());
    if (!file.Commit())
        return CannotWrite(err, output, file.Reason());
    QTextStream& counts = CountsStream(output, out, err);
    counts << "size: " << job.Width << "x" << job.Height << "\n";
    counts << "records: " << table.RecordCount() << "\n";
    return CliExit::Ok;
}

// Every function keeps the types of ReportModule.h.
static_assert(std::is_same_v<decltype(&IrtReportMakeApplication), ReportModule::TMakeApplication>);
static_assert(std::is_same_v<decltype(&IrtReportPrint), ReportModule::TPrint>);
static_assert(std::is_same_v<decltype(&IrtReportPrintSummary), ReportModule::TPrintSummary>);
static_assert(std::is_same_v<decltype(&IrtPlot), ReportModule::TPlot>);
