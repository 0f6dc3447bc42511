// Benchmark of the live path: readings delivered one by one as the measuring session delivers
// them, each turned into a record in the current unit, appended to the embedded data view
// (table, grid and chart), written to the reading journal and summed up in the chart's foot
// line. Time per reading, best of a few rounds.
//
//   bench_live [readings...]     (default: 100000)

#include "BenchSupport.h"
#include "common/AppPaths.h"
#include "data/ui/frmDataView.h"
#include "device/core/ThermoProtocol.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "forms/frmBase.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace BenchSupport;

namespace {

// The live form with its reading entry open to the benchmark.
class TBenchMeasureForm : public TfrmRealTimeMeasure
{
public:
    using TfrmRealTimeMeasure::TfrmRealTimeMeasure;

    void Deliver(const ThermoProtocol::TAtrReading& reading, const QDateTime&)
    {
        AppendReading(reading.Emissivity, reading.Value);
    }
};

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
    std::printf("%10s | %12s | %14s\n", "readings", "total ms", "us per reading");
    for (int readings : sizes) {
        double best = 1e18;
        for (int rep = 0; rep < 3; ++rep) {
            std::unique_ptr<TBenchMeasureForm> form(TfrmBase::Create<TBenchMeasureForm>(nullptr));
            form->resize(1200, 700);
            form->show();
            QApplication::processEvents();
            const QDateTime start = QDateTime::currentDateTime();
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < readings; ++i) {
                ThermoProtocol::TAtrReading reading;
                reading.Value = int(WaveValue(i) * 10);
                reading.Emissivity = 95;
                form->Deliver(reading, start.addSecs(i));
            }
            QApplication::processEvents();
            best = std::min(best, Ms(t));
            if (form->GetDataView()->RecordCount() != readings) {
                std::fprintf(stderr, "%d readings in the table, %d delivered\n", form->GetDataView()->RecordCount(),
                             readings);
                return 1;
            }
            // The readings go with their journal.
            form->ClearData();
        }
        std::printf("%10d | %12.1f | %14.2f\n", readings, best, best * 1000.0 / readings);
    }
    option->Release();
    return 0;
}
