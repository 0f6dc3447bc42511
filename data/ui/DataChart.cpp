#include "data/ui/DataChart.h"

#include "data/core/DataSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TDataChart::TDataChart(QWidget* parent) : QCustomPlot(parent)
{
    setBackground(Qt::white);
    legend->setVisible(false);
    setNoAntialiasingOnDrag(true);
    setPlottingHint(QCP::phCacheLabels, true);

    plotLayout()->insertRow(0);
    FTitle = new QCPTextElement(this, QStringLiteral("Data Analyze"));
    FTitle->setTextColor(Qt::blue);
    plotLayout()->addElement(0, 0, FTitle);

    plotLayout()->addElement(2, 0, FFoot = new QCPTextElement(this, QString()));
    FFoot->setTextColor(Qt::blue);
    FFoot->setTextFlags(Qt::AlignLeft | Qt::AlignVCenter);

    // The frame around the plot area.
    axisRect()->setupFullAxesBox(false);
    xAxis2->setTicks(false);
    yAxis2->setTicks(false);

    xAxis->setRange(0, 1);
    xAxis2->setRange(0, 1);
    yAxis2->setRange(0, 1);
}

const QVector<QColor>& TDataChart::DefaultSeriesColors()
{
    static const QVector<QColor> colors = {
        QColor(0xFF0000), QColor(0xFF00FF), QColor(0x00FF00), QColor(0x0000FF), QColor(0x00FFFF), QColor(0xFFFF00),
        QColor(0x008080), QColor(0x008000), QColor(0x800000), QColor(0x808000), QColor(0x000080), QColor(0x800080),
    };
    return colors;
}

QCPGraph* TDataChart::NewSeries()
{
    QCPGraph* g = addGraph(xAxis, yAxis);
    const QVector<QColor>& colors = DefaultSeriesColors();
    g->setPen(QPen(colors[(graphCount() - 1) % colors.size()], 1));
    g->setAdaptiveSampling(true);
    g->setLineStyle(QCPGraph::lsLine);
    return g;
}

void TDataChart::ClearSeries()
{
    for (int i = graphCount() - 1; i >= 0; --i)
        removeGraph(i);
}

void TDataChart::EnsureSeries(int count)
{
    while (graphCount() < count)
        NewSeries();
}

void TDataChart::AppendRows(const TDataSet& data, int firstRow, int count)
{
    const TMeasureTable& table = data.Table();
    const int end = std::min(firstRow + count, table.RecordCount());
    int row = std::max(firstRow, 0);
    while (row < end) {
        // Runs of one group go in together.
        const int g = table.DataGroupIndex(row);
        int runEnd = row + 1;
        while (runEnd < end && table.DataGroupIndex(runEnd) == g)
            ++runEnd;
        if (g >= 0 && g < graphCount()) {
            QSharedPointer<QCPGraphDataContainer> points = graph(g)->data();
            double x = points->size();
            if (runEnd - row == 1) {
                points->add(QCPGraphData(x, data.DisplayValue(row)));
            } else {
                QVector<QCPGraphData> run;
                run.reserve(runEnd - row);
                for (int r = row; r < runEnd; ++r)
                    run.append(QCPGraphData(x++, data.DisplayValue(r)));
                points->add(run, true);
            }
        }
        row = runEnd;
    }
}

void TDataChart::LoadGroup(const TDataSet& data, int group)
{
    QCPGraph* g = group >= 0 && group < graphCount() ? graph(group) : nullptr;
    if (!g)
        return;
    const TMeasureTable& table = data.Table();
    const int n = table.GroupRecordCount(group);
    QVector<QCPGraphData> points(n);
    QCPGraphData* p = points.data();
    int i = 0;
    table.ForEachRowOfGroup(group, [&](int row) {
        if (i < n) {
            p[i] = QCPGraphData(double(i), data.DisplayValue(row));
            ++i;
        }
    });
    points.resize(i);
    g->data()->set(points, true);
}

void TDataChart::ConvertPoints(const std::function<double(double)>& conv)
{
    // The readings repeat a lot (one decimal, a few hundred distinct values), so a small
    // direct-mapped memo saves most of the conversions.
    constexpr size_t memoSize = 4096;
    struct Slot
    {
        quint64 key;
        double value;
        bool used;
    };
    std::vector<Slot> memo(memoSize, Slot{0, 0, false});
    for (int i = 0; i < graphCount(); ++i) {
        QSharedPointer<QCPGraphDataContainer> data = graph(i)->data();
        for (QCPGraphData& point : *data) {
            quint64 bits;
            std::memcpy(&bits, &point.value, sizeof bits);
            Slot& s = memo[(bits ^ (bits >> 29) ^ (bits >> 41)) & (memoSize - 1)];
            if (!s.used || s.key != bits)
                s = Slot{bits, conv(point.value), true};
            point.value = s.value;
        }
    }
}

int TDataChart::MaxPointCount() const
{
    int n = 0;
    for (int i = 0; i < graphCount(); ++i)
        n = std::max(n, graph(i)->data()->size());
    return n;
}

void TDataChart::ApplyRange(QCPAxis* axis, double min, double max)
{
    if (!std::isfinite(min) || !std::isfinite(max))
        return;
    if (min > max)
        std::swap(min, max);
    if (!QCPRange::validRange(min, max)) {
        const double pad = std::max(1.0, std::abs(min) * 1e-6);
        min -= pad;
        max += pad;
    }
    axis->setRange(min, max);
}

void TDataChart::SetLeftRange(double min, double max)
{
    FAutomatic[int(TChartAxis::Left)] = false;
    ApplyRange(yAxis, min, max);
}

void TDataChart::FitAutomaticAxes()
{
    const int n = MaxPointCount();
    const double last = n > 0 ? n - 1 : 0;
    if (FAutomatic[int(TChartAxis::Bottom)])
        ApplyRange(xAxis, 0, last);
    if (FAutomatic[int(TChartAxis::Top)])
        ApplyRange(xAxis2, 0, last);
}

QCPAxis* TDataChart::AxisOf(TChartAxis axis) const
{
    switch (axis) {
    case TChartAxis::Left:
        return yAxis;
    case TChartAxis::Right:
        return yAxis2;
    case TChartAxis::Top:
        return xAxis2;
    case TChartAxis::Bottom:
        return xAxis;
    }
    return yAxis;
}

TChartRange::TAxes TDataChart::Axes() const
{
    TChartRange::TAxes axes;
    for (int i = 0; i < 4; ++i) {
        const QCPRange r = AxisOf(TChartAxis(i))->range();
        axes[i] = TAxisRange{r.lower, r.upper, FAutomatic[i]};
    }
    return axes;
}

void TDataChart::SetAxes(const TChartRange::TAxes& axes)
{
    for (int i = 0; i < 4; ++i) {
        FAutomatic[i] = axes[i].Automatic;
        ApplyRange(AxisOf(TChartAxis(i)), axes[i].Min, axes[i].Max);
    }
    FitAutomaticAxes();
}

void TDataChart::SetTitleText(const QString& text)
{
    FTitle->setText(text);
}
QString TDataChart::TitleText() const
{
    return FTitle->text();
}

void TDataChart::SetFootText(const QString& text)
{
    FFoot->setText(text);
    RequestReplot();
}

QString TDataChart::FootText() const
{
    return FFoot->text();
}

void TDataChart::SetLeftAxisTitle(const QString& text)
{
    yAxis->setLabel(text);
}

void TDataChart::SetTitleFont(const QFont& font)
{
    FTitle->setFont(font);
    FFoot->setFont(font);
}

void TDataChart::RequestReplot()
{
    replot(QCustomPlot::rpQueuedReplot);
}
