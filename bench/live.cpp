// Benchmark of the live path: readings delivered one by one to the live form's run as the
// measuring session delivers them, each turned into a record in the run's unit, written to the
// reading journal, appended to the embedded data view (table, grid and chart) and summed up in
// the chart's foot line.
//
//   1. Back to back: the readings one after the other, the event loop turned at the end. Time
//      per reading, best of a few rounds.
//   2. Each drawn: the event loop turned after every reading and the reading drawn (followed in
//      the grid, chart replotted at 1200 x 700, widgets painted), as at a slow sample interval.
//   3. A burst of 80 readings (an import): the replots and follows it costs.
//   4. Saving a million readings while a redraw waits (one reading just appended) and after
//      everything was drawn.
//
//   bench_live [readings...]     (default: 100000; the readings of run 1)
//
// The source builds on older versions of the data view as well (without the redraw gate), so
// that before and after run the same measurement.

#include "BenchSupport.h"
#include "common/AppPaths.h"
#include "data/core/DataSet.h"
#include "data/ui/DataChart.h"
#include "data/ui/frmDataView.h"
#include "device/core/ThermoProtocol.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "forms/frmBase.h"
#include "live/core/MeasureRun.h"

#if __has_include("data/ui/RedrawGate.h")
#include "data/ui/RedrawGate.h"
#define IRT_BENCH_REDRAW_GATE 1
#endif

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace BenchSupport;

namespace {

// Processor time of this process in ms: on a shared machine the wall clock also counts the
// time other programs had the processor.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

ThermoProtocol::TAtrReading Reading(int i)
{
    ThermoProtocol::TAtrReading reading;
    reading.Value = int(WaveValue(i) * 10);
    reading.Emissivity = 95;
    return reading;
}

std::unique_ptr<TfrmRealTimeMeasure> NewForm()
{
    std::unique_ptr<TfrmRealTimeMeasure> form(TfrmBase::Create<TfrmRealTimeMeasure>(nullptr));
    form->resize(1200, 700);
    form->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    return form;
}

// Turns the event loop until the view has drawn what waits.
void Settle(TfrmDataView& view)
{
#ifdef IRT_BENCH_REDRAW_GATE
    view.Redraws()->Flush();
#else
    (void)view;
#endif
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Run 1: back to back.
bool BackToBack(const QList<int>& sizes)
{
    std::printf("Back to back (event loop turned at the end):\n");
    std::printf("%10s | %12s | %14s | %12s | %18s\n", "readings", "total ms", "us per reading", "CPU ms",
                "CPU us per reading");
    for (int readings : sizes) {
        double best = 1e18;
        double bestCpu = 1e18;
        for (int rep = 0; rep < 3; ++rep) {
            std::unique_ptr<TfrmRealTimeMeasure> form = NewForm();
            const QDateTime start = QDateTime::currentDateTime();
            QElapsedTimer t;
            t.start();
            const double cpu = CpuMs();
            for (int i = 0; i < readings; ++i) {
                // As the session gives it to the run: the run makes the record, journals it and
                // announces it; the form appends it and the foot line follows the data set.
                form->Run()->TakeReading(Reading(i), start.addSecs(i));
            }
            QApplication::processEvents();
            best = std::min(best, Ms(t));
            bestCpu = std::min(bestCpu, CpuMs() - cpu);
            if (form->GetDataView()->RecordCount() != readings) {
                std::fprintf(stderr, "%d readings in the table, %d delivered\n", form->GetDataView()->RecordCount(),
                             readings);
                return false;
            }
            // The readings go with their journal.
            form->ClearData();
        }
        std::printf("%10d | %12.1f | %14.2f | %12.1f | %18.2f\n", readings, best, best * 1000.0 / readings, bestCpu,
                    bestCpu * 1000.0 / readings);
    }
    return true;
}

// Run 2: every reading drawn. Median processor time of one reading over the last half of
// `readings`, with the table holding `before` readings already.
bool EachDrawn()
{
    std::printf("\nEach reading drawn (follow, replot, paint), chart 1200 x 700:\n");
    std::printf("%10s | %10s | %18s | %10s\n", "in table", "readings", "CPU ms per reading", "replots");
    for (int before : {0, 10000, 100000}) {
        std::unique_ptr<TfrmRealTimeMeasure> form = NewForm();
        TfrmDataView& view = *form->GetDataView();
        const QDateTime start = QDateTime::currentDateTime();
        // The readings before, in one batch.
        QList<TMeasureRecord> batch;
        for (int i = 0; i < before; ++i)
            batch << TMeasureRecord{0, WaveValue(i), QStringLiteral("\u2103"), "0.95", "08:00:00", "2024-04-04", 0};
        if (before > 0)
            view.DataSet()->AppendReadings(batch, TTempUnit::Celsius);
        Settle(view);
        int replots = 0;
        QObject::connect(view.Chart(), &QCustomPlot::afterReplot, [&replots] { ++replots; });
        const int readings = 200;
        std::vector<double> cpu;
        for (int i = 0; i < readings; ++i) {
            const double c = CpuMs();
            form->Run()->TakeReading(Reading(before + i), start.addSecs(before + i));
            Settle(view);
            cpu.push_back(CpuMs() - c);
        }
        if (view.RecordCount() != before + readings) {
            std::fprintf(stderr, "readings missing\n");
            return false;
        }
        std::printf("%10d | %10d | %18.3f | %10d\n", before, readings, Median(cpu), replots);
        form->ClearData();
    }
    return true;
}

// Run 3: a burst of 80 readings, as an import delivers them.
bool Burst()
{
    std::unique_ptr<TfrmRealTimeMeasure> form = NewForm();
    TfrmDataView& view = *form->GetDataView();
    Settle(view);
    int replots = 0;
    int follows = 0;
    QObject::connect(view.Chart(), &QCustomPlot::afterReplot, [&replots] { ++replots; });
    QObject::connect(view.Grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, [&follows] { ++follows; });
    const QDateTime start = QDateTime::currentDateTime();
    const double c = CpuMs();
    for (int i = 0; i < 80; ++i)
        form->Run()->TakeReading(Reading(i), start.addSecs(i));
    // Whatever waits is drawn: the loop turns for a second.
    QEventLoop idle;
    QTimer::singleShot(1000, &idle, &QEventLoop::quit);
    idle.exec();
    const double cpu = CpuMs() - c;
    std::printf("\nBurst of 80 readings: %d replots, %d follows of the current record, %.1f ms CPU (with a "
                "second of idle event loop)\n",
                replots, follows, cpu);
    form->ClearData();
    return view.RecordCount() == 0;
}

// Run 4: saving a million readings.
bool SaveMillion(const QTemporaryDir& dir)
{
    const int readings = 1000000;
    const QString file = dir.filePath("million.lab");
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(GenerateLab(readings, "\xA1\xE6", true));
    }
    std::unique_ptr<TfrmDataView> view(TfrmBase::Create<TfrmDataView>(nullptr));
    view->Chart()->setFixedSize(1200, 700);
    view->resize(1600, 800);
    view->show();
    QApplication::processEvents();
    if (!view->OpenData(file))
        return false;
    Settle(*view);
    std::vector<double> pending, settled, pendingCpu, settledCpu;
    const QString saved = dir.filePath("saved.lab");
    for (int rep = 0; rep < 5; ++rep) {
        for (bool waiting : {true, false}) {
            // A reading just appended: its redraw (a replot of the whole chart) waits.
            view->AppendData(QStringLiteral("\u2103"), "0.95", "2024-05-01", "00:00:00", WaveValue(rep));
            if (!waiting)
                Settle(*view);
            QElapsedTimer t;
            t.start();
            const double c = CpuMs();
            if (!view->SaveData(saved, -1))
                return false;
            (waiting ? pending : settled).push_back(Ms(t));
            (waiting ? pendingCpu : settledCpu).push_back(CpuMs() - c);
            Settle(*view);
        }
    }
    std::printf("\nSave %d readings (median of 5): %.1f ms (%.1f ms CPU) with a redraw waiting, %.1f ms (%.1f ms "
                "CPU) with none\n",
                view->RecordCount(), Median(pending), Median(pendingCpu), Median(settled), Median(settledCpu));
    QFile::remove(saved);
    QFile::remove(file);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    UseOffscreen();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    TOption* option = CreateOptions(dir);
    option->SetAlarmSound(false);
    AppPaths::SetJournalDirOverride(dir.filePath("journal"));

    const QList<int> sizes = Sizes(argc, argv, {100000});
    const bool ok = BackToBack(sizes) && EachDrawn() && Burst() && SaveMillion(dir);
    option->Release();
    return ok ? 0 : 1;
}
