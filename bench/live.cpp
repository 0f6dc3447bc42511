// Benchmark of the live path: readings delivered one by one to the live form's run as the
// measuring session delivers them, each turned into a record in the run's unit, written to the
// reading journal, appended to the embedded data view (table, grid and chart) and summed up in
// the chart's foot line. Time per reading, best of a few rounds.
//
//   bench_live [readings...]     (default: 100000)

#include "BenchSupport.h"
#include "common/AppPaths.h"
#include "data/ui/frmDataView.h"
#include "device/core/ThermoProtocol.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "forms/frmBase.h"
#include "live/core/MeasureRun.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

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
    std::printf("%10s | %12s | %14s | %12s | %18s\n", "readings", "total ms", "us per reading", "CPU ms",
                "CPU us per reading");
    for (int readings : sizes) {
        double best = 1e18;
        double bestCpu = 1e18;
        for (int rep = 0; rep < 3; ++rep) {
            std::unique_ptr<TfrmRealTimeMeasure> form(TfrmBase::Create<TfrmRealTimeMeasure>(nullptr));
            form->resize(1200, 700);
            form->show();
            QApplication::processEvents();
            const QDateTime start = QDateTime::currentDateTime();
            QElapsedTimer t;
            t.start();
            const double cpu = CpuMs();
            for (int i = 0; i < readings; ++i) {
                ThermoProtocol::TAtrReading reading;
                reading.Value = int(WaveValue(i) * 10);
                reading.Emissivity = 95;
                // As the session gives it to the run: the run makes the record, journals it and
                // announces it; the form appends it and the foot line follows the data set.
                form->Run()->TakeReading(reading, start.addSecs(i));
            }
            QApplication::processEvents();
            best = std::min(best, Ms(t));
            bestCpu = std::min(bestCpu, CpuMs() - cpu);
            if (form->GetDataView()->RecordCount() != readings) {
                std::fprintf(stderr, "%d readings in the table, %d delivered\n", form->GetDataView()->RecordCount(),
                             readings);
                return 1;
            }
            // The readings go with their journal.
            form->ClearData();
        }
        std::printf("%10d | %12.1f | %14.2f | %12.1f | %18.2f\n", readings, best, best * 1000.0 / readings, bestCpu,
                    bestCpu * 1000.0 / readings);
    }
    option->Release();
    return 0;
}
