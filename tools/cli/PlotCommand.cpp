/*
 * Turns the plot command line into a chart job and hands it to the printing module. RunPlot first
 * reads --size, --title and --format from a copy of the arguments, then lets ParseFileJob take the
 * files, the output and the unit from that copy. The size and the format are checked before the
 * module is loaded and before any file is read, so a usage mistake is reported without touching
 * the data. The picture and its summary line come from module.Plot, which gets the loaded table,
 * the job and both streams.
 */
#include "CliCommand.h"
#include "CliCommon.h"
#include "ReportModule.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The largest side of a picture, in pixels: a larger one is a typing error, not a chart.
constexpr int MaxSide = 20000;

// Writes the message with the plot command's prefix and returns the usage exit code, so a caller
// can return its result directly.
int UsageError(QTextStream& err, const QString& text)
{
    err << "irthermo-cli plot: " << text << "\n";
    return CliExit::Usage;
}

} // namespace

extern const char* const PlotHelp =
    "Opens the files as the data view does and draws their chart as a picture: a line per file in\n"
    "the chart's colours, the readings at their position in their file, axes with their figures,\n"
    "a legend of the file names, and the low and high alarm limits of Config.ini as dashed lines\n"
    "in their colours (unless LimitLines=0). A file of a million readings draws the lowest and\n"
    "highest of every pixel column. Prints the size and the number of records (on standard error\n"
    "when OUT is standard output). An older OUT is replaced only once the new one is complete; OUT\n"
    "may be /dev/stdout, a named pipe or a device, which is written into.\n"
    "\n"
    "options:\n"
    "  -o, --output OUT       the picture to write (required): .png, .svg or .pdf (one page the\n"
    "                         size of the picture, a point a pixel)\n"
    "  --format png|svg|pdf   the kind of picture, whatever OUT's name says (else by its suffix; PNG\n"
    "                         for a name without one)\n"
    "  --size WxH             the size in pixels (default 1200x700)\n"
    "  --title TEXT           the title above the chart (default none)\n"
    "  --unit C|F             the readings in Celsius or Fahrenheit (else the unit of Config.ini)\n";

// irthermo-cli plot FILE... -o OUT.png|OUT.svg|OUT.pdf [--size WxH] [--title TEXT] [--format F] [--unit C|F]
int RunPlot(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    QString size;
    QString title;
    QString format;
    for (const auto& [names, value] :
         {std::pair<QStringList, QString*>{{"--size"}, &size}, std::pair<QStringList, QString*>{{"--title"}, &title},
          std::pair<QStringList, QString*>{{"--format"}, &format}}) {
        // A negative result means the option was given without a value; the message uses the
        // option's first spelling.
        if (CliCommon::TakeValue(args, names, *value) < 0)
            return UsageError(err, names.first() + QStringLiteral(" needs a value"));
    }
    CliCommon::TFileJobArgs job;
    if (const int rc = CliCommon::ParseFileJob("plot", "OUT.png", args, job, err); rc != CliExit::Ok)
        return rc;

    ReportModule::TChartJob chart = ReportModuleLink::ConfiguredJob(job.Files, job.Unit);
    chart.Title = title;
    if (!size.isEmpty()) {
        // Nine digits at most per side keep toInt within range. Spaces and either x or X are
        // allowed, so " 800 X 600 " gives 800 by 600. A text that does not match sets both sides
        // to 0, which the range check below refuses along with sides under 16 or over MaxSide.
        const auto m = QRegularExpression(QStringLiteral("^\\s*(\\d{1,9})\\s*[xX]\\s*(\\d{1,9})\\s*$")).match(size);
        chart.Width = m.hasMatch() ? m.captured(1).toInt() : 0;
        chart.Height = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (chart.Width < 16 || chart.Height < 16 || chart.Width > MaxSide || chart.Height > MaxSide)
            return UsageError(err, QStringLiteral("--size needs WIDTHxHEIGHT in pixels, each from 16 to %1 (such as "
                                                  "1200x700), not \"%2\"")
                                       .arg(MaxSide)
                                       .arg(size));
    }
    const QStringList formats{QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("pdf")};
    if (!format.isEmpty()) {
        // Trimmed and lowered before the check, so "PNG " is taken as png.
        chart.Format = format.trimmed().toLower();
        if (!formats.contains(chart.Format))
            return UsageError(err, QStringLiteral("unknown --format \"%1\" (use png, svg or pdf)").arg(format));
    } else {
        const QFileInfo target(job.Output);
        const QString suffix = target.suffix().toLower();
        // Without --format the suffix decides, so "out.PDF" gives pdf. A name without a suffix, or
        // an existing target that is not a regular file such as /dev/stdout, falls back to PNG.
        // Any other suffix, such as "out.jpg", is a usage error.
        if (formats.contains(suffix))
            chart.Format = suffix;
        else if (suffix.isEmpty() || (target.exists() && !target.isFile()))
            chart.Format = QStringLiteral("png"); // a pipe, a device, a name without a suffix
        else
            return UsageError(err, QStringLiteral("cannot tell the kind of picture of \"%1\": name it .png, .svg or "
                                                  ".pdf, or give --format")
                                       .arg(job.Output));
    }

    // The module is checked before the files are loaded, so a missing module fails without reading
    // them.
    const ReportModuleLink::TFunctions& module = ReportModuleLink::Loaded();
    if (!module.Plot) {
        err << "irthermo-cli plot: cannot load the printing module: " << module.Error << "\n";
        return CliExit::Failed;
    }
    TMeasureTable table;
    if (!CliCommon::LoadFiles(job.Files, table, job.Unit, err))
        return CliExit::Failed; // nothing written
    // The module's return value is the command's exit code.
    return module.Plot(table, chart, job.Output, out, err);
}
