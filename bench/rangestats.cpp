// Benchmark of the data view's statistics of a range with large files: the fold over the x
// range the chart shows (all of it, and a tenth of it; by index and on the time axis), over a
// selection of every row, beside the floor of a bare statistics fold over the same values;
// also fitting the grid's columns and writing the readings as CSV.
//
//   bench_rangestats [readings...]     (default: 100000 1000000)

#include "BenchSupport.h"
#include "data/core/CsvWriter.h"
#include "data/core/StatsFold.h"
#include "data/ui/ChartInteraction.h"
#include "data/ui/DataChart.h"
#include "data/ui/frmDataView.h"
#include "forms/frmBase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace BenchSupport;

namespace {

// Median of n runs of f, in ms.
double Median(int n, const std::function<void()>& f)
{
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(Ms(t));
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    UseOffscreen();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    TOption* option = CreateOptions(dir);
    option->SetTempUnit(TTempUnit::Celsius);

    std::printf("%10s | %5s | %9s | %9s | %9s | %9s | %8s | %8s\n", "readings", "axis", "floor ms", "all ms",
                "tenth ms", "select ms", "fit ms", "csv ms");
    for (int readings : Sizes(argc, argv, {100000, 1000000})) {
        const QString file = dir.filePath(QString("bench%1.lab").arg(readings));
        {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(GenerateLab(readings, "C", false));
        }
        std::unique_ptr<TfrmDataView> view(TfrmBase::Create<TfrmDataView>(nullptr));
        view->resize(1600, 800);
        view->show();
        QApplication::processEvents();
        if (!view->OpenData(file) || view->RecordCount() != readings) {
            std::fprintf(stderr, "open failed for %s\n", qPrintable(file));
            return 1;
        }
        const TMeasureTable& table = view->Table();
        const double floor = Median(9, [&] {
            TStatsFold fold;
            for (int r = 0; r < table.RecordCount(); ++r)
                fold.Add(table.DisplayValue(r, TTempUnit::Celsius));
            if (fold.Records != readings)
                std::abort();
        });
        const double fit = Median(9, [&] { view->FitColumnsToContents(); });
        const double csv = Median(3, [&] {
            TCsvWriter::TOptions options;
            options.Format = TCsvWriter::TFormat::ForDecimal(QStringLiteral(","));
            options.FileOfGroup = [](int) { return QStringLiteral("bench.lab"); };
            if (!TCsvWriter::Write(table, dir.filePath("out.csv"), options).Ok)
                std::abort();
        });
        for (bool time : {false, true}) {
            view->Interaction()->SetTimeAxis(time);
            view->ResetZoom();
            view->Chart()->FitAutomaticAxes();
            const QCPRange whole = view->Chart()->xAxis->range();
            view->ShowRangeStats(TfrmDataView::TRangeSource::VisibleRange);
            const double all = Median(9, [&] { view->UpdateRangeStats(); });
            view->Chart()->xAxis->setRange(whole.lower + whole.size() * 0.45, whole.lower + whole.size() * 0.55);
            const double tenth = Median(9, [&] { view->UpdateRangeStats(); });
            view->Grid()->selectAll();
            view->ShowRangeStats(TfrmDataView::TRangeSource::Selection);
            const double select = Median(9, [&] { view->UpdateRangeStats(); });
            view->Grid()->clearSelection();
            std::printf("%10d | %5s | %9.2f | %9.2f | %9.2f | %9.2f | %8.3f | %8.1f\n", readings,
                        time ? "time" : "index", floor, all, tenth, select, fit, csv);
        }
        view.reset();
        QFile::remove(file);
    }
    option->Release();
    return 0;
}
