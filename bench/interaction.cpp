// Benchmark of the data view's chart under the mouse with large files: the nearest-point
// look-up with its tracer, and a wheel zoom with the replot that follows, by index and on the
// time axis; also what indexing the dates and times and switching to the time axis cost.
//
//   bench_interaction [readings...]     (default: 100000 1000000)

#include "BenchSupport.h"
#include "data/ui/ChartInteraction.h"
#include "data/ui/DataChart.h"
#include "data/ui/frmDataView.h"
#include "forms/frmBase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace BenchSupport;

namespace {

struct TStats
{
    double median = 0;
    double worst = 0;
};

TStats Summary(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

struct TRow
{
    int readings = 0;
    bool time = false;
    TStats hover;
    TStats wheel;
    double toggle = 0;
    double index = 0;
};

// Hover at many places across the plot: look-up, tracer and the repaint of its layer.
TStats Hover(TfrmDataView& view)
{
    const QRect plot = view.Chart()->axisRect()->rect();
    std::vector<double> ms;
    for (int i = 0; i < 200; ++i) {
        const QPointF at(plot.left() + (i * 37 % plot.width()), plot.top() + (i * 53 % plot.height()));
        QElapsedTimer t;
        t.start();
        view.Interaction()->HoverAt(at);
        ms.push_back(Ms(t));
    }
    return Summary(ms);
}

// Wheel notches in and out around places in the plot, each drawn at once.
TStats Wheel(TfrmDataView& view)
{
    const QRect plot = view.Chart()->axisRect()->rect();
    std::vector<double> ms;
    for (int i = 0; i < 40; ++i) {
        const QPointF at(plot.left() + (i * 97 % plot.width()), plot.center().y());
        QElapsedTimer t;
        t.start();
        view.Interaction()->WheelAt(at, i < 20 ? 120 : -120, Qt::NoModifier);
        view.Chart()->replot(QCustomPlot::rpImmediateRefresh);
        ms.push_back(Ms(t));
    }
    view.ResetZoom();
    return Summary(ms);
}

} // namespace

int main(int argc, char** argv)
{
    UseOffscreen();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    TOption* option = CreateOptions(dir);
    option->SetTempUnit(TTempUnit::Celsius);

    const QList<int> sizes = Sizes(argc, argv, {100000, 1000000});

    QList<TRow> rows;
    for (int readings : sizes) {
        const QString file = dir.filePath(QString("bench%1.lab").arg(readings));
        {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(GenerateLab(readings, "C", false));
        }
        std::unique_ptr<TfrmDataView> view(TfrmBase::Create<TfrmDataView>(nullptr));
        view->Chart()->setFixedSize(1200, 700);
        view->resize(1600, 800);
        view->show();
        QApplication::processEvents();
        if (!view->OpenData(file) || view->RecordCount() != readings) {
            std::fprintf(stderr, "open failed for %s\n", qPrintable(file));
            return 1;
        }
        view->Chart()->replot(QCustomPlot::rpImmediateRefresh);

        // What opening the file spent on positions, dates and times.
        QElapsedTimer indexTimer;
        indexTimer.start();
        TReadingIndex index;
        index.Sync(view->Table());
        const double indexMs = Ms(indexTimer);

        for (bool time : {false, true}) {
            TRow row;
            row.readings = readings;
            row.time = time;
            QElapsedTimer t;
            t.start();
            view->Interaction()->SetTimeAxis(time);
            view->Chart()->replot(QCustomPlot::rpImmediateRefresh);
            row.toggle = Ms(t);
            row.index = indexMs;
            if (view->Chart()->TimeAxis() != time) {
                std::fprintf(stderr, "time axis not switched\n");
                return 1;
            }
            row.hover = Hover(*view);
            if (!view->Chart()->TracerShown()) {
                std::fprintf(stderr, "no tracer shown\n");
                return 1;
            }
            row.wheel = Wheel(*view);
            rows << row;
        }
        QFile::remove(file);
    }
    option->Release();

    std::printf("%10s | %5s | %16s | %16s | %9s | %8s\n", "readings", "axis", "hover ms med/max", "wheel ms med/max",
                "switch ms", "index ms");
    for (const TRow& r : rows)
        std::printf("%10d | %5s | %7.3f / %6.3f | %7.2f / %6.2f | %9.1f | %8.1f\n", r.readings,
                    r.time ? "time" : "index", r.hover.median, r.hover.worst, r.wheel.median, r.wheel.worst, r.toggle,
                    r.index);
    return 0;
}
