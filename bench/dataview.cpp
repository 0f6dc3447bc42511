// Benchmark of the data view with large .lab files: open (table, grid model, chart and
// statistics complete), save, unit change, one chart replot at 1200 x 700 and peak memory,
// for 10 000, 100 000 and 1 000 000 readings, beside the time of `wc -l` on the same file.
//
//   bench_dataview [readings...]     (default: 10000 100000 1000000)

#include "app/forms/frmBase.h"
#include "common/AppPaths.h"
#include "data/ui/DataChart.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/frmDataView.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

// Resident set of the process in kB: current (VmRSS) or peak (VmHWM).
long ProcStatusKb(const char* key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

void ResetPeak()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QByteArray Generate(int readings)
{
    QByteArray out;
    out.reserve(qsizetype(readings) * 36);
    char line[96];
    for (int i = 0; i < readings; ++i) {
        const int secs = i % 86400;
        const int day = 1 + (i / 86400) % 28;
        const double v = std::round((25.0 + 15.0 * std::sin(i / 500.0) + (i % 7) * 0.1) * 10) / 10;
        const int n = std::snprintf(line, sizeof line, "2024-04-%02d,%02d:%02d:%02d,%.1f,0.95,\xA1\xE6\r\n", day,
                                    secs / 3600, secs / 60 % 60, secs % 60, v);
        out.append(line, n);
    }
    return out;
}

double Ms(QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

struct Row
{
    int readings = 0;
    double wc = 1e9, open = 1e9, save = 1e9, unit = 1e9, replot = 1e9;
    double bytesPerReading = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::SetConfigFileOverride(dir.filePath("Config.ini"));
    TPublicHelper::SetNumberSeparators(".", ",");
    TOption* option = TOption::Create();

    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000, 1000000};

    QList<Row> rows;
    for (int readings : sizes) {
        Row row;
        row.readings = readings;
        const QString file = dir.filePath(QString("bench%1.lab").arg(readings));
        {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(Generate(readings));
        }
        const QString saved = dir.filePath("saved.lab");
        const int repeats = readings >= 1000000 ? 3 : 5;
        for (int rep = 0; rep < repeats; ++rep) {
            QElapsedTimer t;
            t.start();
            QProcess::execute("sh", {"-c", "wc -l " + file + " > /dev/null"});
            row.wc = std::min(row.wc, Ms(t));

            option->SetTempUnit(0);
            malloc_trim(0);
            const long before = ProcStatusKb("VmRSS:");
            ResetPeak();

            std::unique_ptr<TfrmDataView> view(TfrmBase::Create<TfrmDataView>(nullptr));
            view->Chart()->setFixedSize(1200, 700);
            view->resize(1600, 800);
            view->show();
            QApplication::processEvents();

            t.restart();
            if (!view->OpenData(file) || view->RecordCount() != readings) {
                std::fprintf(stderr, "open failed for %s\n", qPrintable(file));
                return 1;
            }
            // The grid and chart are complete once the model announced the rows and the
            // series holds every point; the statistics are folded in while reading.
            if (view->GridModel()->rowCount() != readings || view->Chart()->Series(0)->data()->size() != readings) {
                std::fprintf(stderr, "view incomplete after open\n");
                return 1;
            }
            row.open = std::min(row.open, Ms(t));

            t.restart();
            view->Chart()->replot(QCustomPlot::rpImmediateRefresh);
            row.replot = std::min(row.replot, Ms(t));

            t.restart();
            if (!view->SaveData(saved, -1)) {
                std::fprintf(stderr, "save failed\n");
                return 1;
            }
            row.save = std::min(row.save, Ms(t));

            option->SetTempUnit(1);
            t.restart();
            view->ChangeTempUnit();
            row.unit = std::min(row.unit, Ms(t));
            if (view->Table().Unit(0) != QStringLiteral("\u2109")) {
                std::fprintf(stderr, "unit change did not happen\n");
                return 1;
            }
            // Peak over the whole life of the view: open, replot, save and unit change.
            QApplication::processEvents();
            const long peak = ProcStatusKb("VmHWM:");
            if (rep == 0)
                row.bytesPerReading = double(peak - before) * 1024.0 / readings;
        }
        QFile::remove(saved);
        QFile::remove(file);
        rows << row;
    }
    option->SetTempUnit(0);
    option->Release();

    std::printf("%10s | %9s | %9s | %9s | %9s | %9s | %12s\n", "readings", "wc -l ms", "open ms", "save ms", "unit ms",
                "replot ms", "peak B/read");
    for (const Row& r : rows)
        std::printf("%10d | %9.1f | %9.1f | %9.1f | %9.1f | %9.1f | %12.1f\n", r.readings, r.wc, r.open, r.save, r.unit,
                    r.replot, r.bytesPerReading);
    return 0;
}
