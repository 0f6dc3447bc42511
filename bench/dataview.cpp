// Benchmark of the data view with large .lab files: open (table, grid model, chart and
// statistics complete), save, unit change, one chart replot at 1200 x 700 and peak memory,
// for 10 000, 100 000, 1 000 000 and 5 000 000 readings, beside the time of `wc -l` on the same
// file. The open is given in wall time and in processor time of the whole process (every
// thread), the times the best of several runs.
//
//   bench_dataview [readings...]     (default: 10000 100000 1000000 5000000)
//
// The replot is the chart's alone, once the rest of the view has painted what opening changed.
// With IRT_SCREENSHOT_DIR set, the chart of each size is saved there, whole and zoomed in.

#include "BenchSupport.h"
#include "data/ui/DataChart.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/frmDataView.h"
#include "forms/frmBase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <memory>

using namespace BenchSupport;

namespace {

struct Row
{
    int readings = 0;
    double wc = 1e9, open = 1e9, openCpu = 1e9, save = 1e9, unit = 1e9, replot = 1e9;
    double bytesPerReading = 0;
};

// Processor time of the process so far, every thread, in milliseconds.
double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// With IRT_SCREENSHOT_DIR set: the chart as opened and zoomed in on 2 000 readings, as PNG.
void Shots(TfrmDataView& view, int readings)
{
    const QString dir = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    TDataChart* chart = view.Chart();
    const QString name = dir + QString("/chart-%1-").arg(readings);
    chart->grab().save(name + "out.png");
    const QCPRange whole = chart->xAxis->range();
    const double middle = readings / 2.0;
    chart->xAxis->setRange(middle - 1000, middle + 1000);
    chart->replot(QCustomPlot::rpImmediateRefresh);
    chart->grab().save(name + "in.png");
    chart->xAxis->setRange(whole);
    chart->replot(QCustomPlot::rpImmediateRefresh);
}

} // namespace

int main(int argc, char** argv)
{
    UseOffscreen();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    TOption* option = CreateOptions(dir);

    const QList<int> sizes = Sizes(argc, argv, {10000, 100000, 1000000, 5000000});

    QList<Row> rows;
    for (int readings : sizes) {
        Row row;
        row.readings = readings;
        const QString file = dir.filePath(QString("bench%1.lab").arg(readings));
        {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(GenerateLab(readings, "\xA1\xE6", true));
        }
        const QString saved = dir.filePath("saved.lab");
        const int repeats = readings >= 5000000 ? 2 : readings >= 1000000 ? 3 : 5;
        for (int rep = 0; rep < repeats; ++rep) {
            QElapsedTimer t;
            t.start();
            QProcess wc;
            wc.setStandardOutputFile(dir.filePath("wc.txt"));
            wc.start("wc", {"-l", file});
            wc.waitForFinished(-1);
            row.wc = std::min(row.wc, Ms(t));

            option->SetTempUnit(TTempUnit::Celsius);
            malloc_trim(0);
            const long before = ProcStatusKb("VmRSS:");
            ResetPeak();

            std::unique_ptr<TfrmDataView> view(TfrmBase::Create<TfrmDataView>(nullptr));
            view->Chart()->setFixedSize(1200, 700);
            view->resize(1600, 800);
            view->show();
            QApplication::processEvents();

            t.restart();
            const double cpu = CpuMs();
            if (!view->OpenData(file) || view->RecordCount() != readings) {
                std::fprintf(stderr, "open failed for %s\n", qPrintable(file));
                return 1;
            }
            // The grid and chart are complete once the model announced the rows and the
            // series holds every point; the statistics are folded in while reading.
            if (view->GridModel()->rowCount() != readings || view->Chart()->PointCount(0) != readings) {
                std::fprintf(stderr, "view incomplete after open\n");
                return 1;
            }
            row.open = std::min(row.open, Ms(t));
            row.openCpu = std::min(row.openCpu, CpuMs() - cpu);

            // The grid and the labels paint what opening changed first: an immediate replot
            // would paint them as well, and the time below is the chart's alone. The chart's
            // own queued replot is still to come, so this one draws the file from scratch.
            view->Grid()->repaint();
            t.restart();
            view->Chart()->replot(QCustomPlot::rpImmediateRefresh);
            row.replot = std::min(row.replot, Ms(t));
            if (rep == 0)
                Shots(*view, readings);

            t.restart();
            if (!view->SaveData(saved, -1)) {
                std::fprintf(stderr, "save failed\n");
                return 1;
            }
            row.save = std::min(row.save, Ms(t));

            option->SetTempUnit(TTempUnit::Fahrenheit);
            t.restart();
            view->ChangeTempUnit();
            row.unit = std::min(row.unit, Ms(t));
            if (view->Table().Unit(0) != Temperature::Symbol(TTempUnit::Fahrenheit)) {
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
    option->SetTempUnit(TTempUnit::Celsius);
    option->Release();

    std::printf("%10s | %9s | %9s | %11s | %9s | %9s | %9s | %12s\n", "readings", "wc -l ms", "open ms", "open cpu ms",
                "save ms", "unit ms", "replot ms", "peak B/read");
    for (const Row& r : rows)
        std::printf("%10d | %9.1f | %9.1f | %11.1f | %9.1f | %9.1f | %9.1f | %12.1f\n", r.readings, r.wc, r.open,
                    r.openCpu, r.save, r.unit, r.replot, r.bytesPerReading);
    return 0;
}
