#include "data/ui/DataChart.h"

#include "data/core/ChartEnvelope.h"
#include "data/core/DataSet.h"
#include "data/ui/ChartGaps.h"
#include "data/ui/ChartSeries.h"

#include <QAction>
#include <QDateTime>
#include <QEvent>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Date and time labels whose form follows the span shown: seconds for a few minutes, hours and
// minutes within a day (with the date when the range crosses midnight), dates for weeks.
class TTimeTicker : public QCPAxisTickerDateTime
{
public:
    TTimeTicker()
    {
        setDateTimeSpec(Qt::UTC);
        setTickCount(6);
    }

    static QString FormatFor(const QCPRange& range)
    {
        const double span = range.size();
        QString time = span <= 300 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
        if (span > 14 * 86400.0)
            return QStringLiteral("yyyy-MM-dd");
        if (span > 2 * 86400.0)
            return QStringLiteral("yyyy-MM-dd\nHH:mm");
        if (std::floor(range.lower / 86400) != std::floor(range.upper / 86400))
            return time + QStringLiteral("\nyyyy-MM-dd");
        return time;
    }

protected:
    double getTickStep(const QCPRange& range) override
    {
        mDateTimeFormat = FormatFor(range);
        return QCPAxisTickerDateTime::getTickStep(range);
    }
};

const QString HoverLayer = QStringLiteral("hover");

// Calls f(row) with row(p) the table row of point p of group g, and returns what f returns.
template <class F>
auto WithRows(const TReadingIndex& index, const TMeasureTable& table, int g, F&& f)
{
    // A group appended in one piece (files and readings are) sits in consecutive rows.
    int first = 0;
    int count = 0;
    if (table.GroupRange(g, first, count) && count >= index.PointCount(g))
        return f([first](int p) { return first + p; });
    return f([&index, g](int p) { return index.Row(g, p); });
}

} // namespace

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

    FIndexTicker = xAxis->ticker();
    FTimeTicker = QSharedPointer<QCPAxisTicker>(new TTimeTicker);

    // The legend, when shown, sits in the top right corner of the plot.
    legend->setBrush(QColor(255, 255, 255, 220));
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);

    // Tracer, hint and mark live on a layer of their own, buffered while one of them shows:
    // moving them repaints that layer only, not the curves. While none shows (a live run being
    // watched), the chart draws into a single buffer: every paint buffer is cleared at each
    // replot and blended onto the widget at each paint, the larger part of a live reading's
    // cost. The overlay layer (a selection rectangle, not used here) is not buffered either.
    addLayer(HoverLayer, layer(QStringLiteral("main")), limAbove);
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);

    FMark = new QCPItemTracer(this);
    FMark->setLayer(HoverLayer);
    FMark->setStyle(QCPItemTracer::tsSquare);
    FMark->setSize(11);
    FMark->setPen(QPen(Qt::black, 2));
    FMark->setVisible(false);

    FTracer = new QCPItemTracer(this);
    FTracer->setLayer(HoverLayer);
    FTracer->setStyle(QCPItemTracer::tsCircle);
    FTracer->setSize(9);
    FTracer->setVisible(false);

    FHint = new QCPItemText(this);
    FHint->setLayer(HoverLayer);
    FHint->setClipToAxisRect(false);
    FHint->position->setParentAnchor(FTracer->position);
    FHint->position->setType(QCPItemPosition::ptAbsolute);
    FHint->setPen(QPen(Qt::darkGray));
    FHint->setBrush(QColor(255, 255, 225));
    FHint->setPadding(QMargins(5, 3, 5, 3));
    FHint->setTextAlignment(Qt::AlignLeft);
    FHint->setVisible(false);

    FNotice = new QCPItemText(this);
    FNotice->setLayer(QStringLiteral("legend"));
    FNotice->position->setType(QCPItemPosition::ptAxisRectRatio);
    FNotice->position->setCoords(0.01, 0.01);
    FNotice->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    FNotice->setColor(Qt::darkRed);
    FNotice->setBrush(QColor(255, 255, 255, 220));
    FNotice->setVisible(false);
    ApplyFont();

    // Made before any series, so that the curves are drawn over the limit lines.
    FLimitLines = std::make_unique<TChartLimitLines>(this);
    // The curves always antialiased: at fractional scales a line keeps its width without gaps.
    setAntialiasedElements(QCP::aePlottables);
    ApplyLook(TChartLook::For(palette()));
}

void TDataChart::changeEvent(QEvent* event)
{
    QCustomPlot::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        ApplyFont();
        FLimitLines->Place();
        RequestReplot();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        const TChartLook look = TChartLook::For(palette());
        if (!(look == FLook)) {
            ApplyLook(look);
            RequestReplot();
        }
    }
}

// The axes take the font the chart has when they are made, text items and the legend the
// application's; on a Chinese system that face (WenQuanYi Micro Hei) draws "℃" and "℉" as
// empty glyphs. Every text of the chart follows the chart's font, the faces of its form.
void TDataChart::ApplyFont()
{
    const QFont f = font();
    for (QCPAxis* axis : axisRect()->axes()) {
        axis->setLabelFont(f);
        axis->setTickLabelFont(f);
    }
    FHint->setFont(f);
    FNotice->setFont(f);
    legend->setFont(f);
    for (int i = 0; i < legend->itemCount(); ++i)
        legend->item(i)->setFont(f);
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
    // Registers itself with the chart as a graph, as addGraph() would.
    auto* g = new TChartSeries(xAxis, yAxis);
    g->setName(QStringLiteral("Graph ") + QString::number(graphCount() - 1));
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
    FIndex.Clear();
    FGroupState.clear();
    HideTracer();
    HideMark();
}

void TDataChart::EnsureSeries(int count)
{
    while (graphCount() < count)
        NewSeries();
}

void TDataChart::AppendRows(const TDataSet& data, int firstRow, int count)
{
    const TMeasureTable& table = data.Table();
    FIndex.Sync(table);
    if (FTimeAxis && FIndex.UnparsableCount() > 0) {
        SetTimeAxis(false, data);
        emit timeAxisDropped();
        return;
    }
    FData = &data;
    // Series reading from the data set only need to read again; a series that changed its
    // form has its points complete.
    std::vector<bool> complete(size_t(graphCount()), false);
    for (int g = 0; g < graphCount(); ++g) {
        // A group that came to sit by number, or no longer does, is placed anew.
        if (FTimeAxis && WantsNumber(g) != StateOf(g).ByNumber) {
            LoadGroup(data, g);
            complete[size_t(g)] = true;
        }
        if (SyncForm(g, data) || SeriesAt(g)->HasSource())
            complete[size_t(g)] = true;
    }
    const int end = std::min(firstRow + count, table.RecordCount());
    int row = std::max(firstRow, 0);
    while (row < end) {
        // Runs of one group go in together.
        const int g = table.DataGroupIndex(row);
        int runEnd = row + 1;
        while (runEnd < end && table.DataGroupIndex(runEnd) == g)
            ++runEnd;
        if (g >= 0 && g < graphCount() && !complete[size_t(g)]) {
            QSharedPointer<QCPGraphDataContainer> points = graph(g)->data();
            if (FTimeAxis && !StateOf(g).ByNumber) {
                QVector<QCPGraphData> run;
                run.reserve(runEnd - row);
                for (int r = row; r < runEnd; ++r)
                    run.append(QCPGraphData(RowKey(r), data.DisplayValue(r)));
                AddTimedPoints(g, run);
            } else if (runEnd - row == 1) {
                points->add(QCPGraphData(RowKey(row), data.DisplayValue(row)));
            } else {
                QVector<QCPGraphData> run;
                run.reserve(runEnd - row);
                for (int r = row; r < runEnd; ++r)
                    run.append(QCPGraphData(RowKey(r), data.DisplayValue(r)));
                // Times may step back (a clock set back); indexes never do.
                points->add(run, !FTimeAxis);
            }
        }
        row = runEnd;
    }
}

void TDataChart::LoadGroup(const TDataSet& data, int group)
{
    if (!SeriesAt(group))
        return;
    const TMeasureTable& table = data.Table();
    FIndex.Sync(table);
    if (FTimeAxis && FIndex.UnparsableCount() > 0) {
        SetTimeAxis(false, data);
        emit timeAxisDropped();
        return;
    }
    FData = &data;
    PlaceByNumber(group);
    // Files come in here: their blocks are made now rather than at the first drawing.
    if (!SyncForm(group, data)) {
        if (SeriesAt(group)->HasSource())
            SeriesAt(group)->Invalidate();
        else
            LoadPoints(data, group);
    }
    MakeExtremes(group);
}

void TDataChart::LoadPoints(const TDataSet& data, int group)
{
    QCPGraph* g = SeriesAt(group);
    const TMeasureTable& table = data.Table();
    const int n = table.GroupRecordCount(group);
    QVector<QCPGraphData> points(n);
    QCPGraphData* p = points.data();
    int i = 0;
    const bool timed = FTimeAxis && !StateOf(group).ByNumber;
    table.ForEachRowOfGroup(group, [&](int row) {
        if (i < n) {
            p[i] = QCPGraphData(timed ? FIndex.Seconds(row) : double(i), data.DisplayValue(row));
            ++i;
        }
    });
    points.resize(i);
    StateOf(group).Breaks = 0;
    if (timed) {
        // In time order (a clock set back sorts its readings in); while the times never went
        // back, with a break at every gap (after a clock was set back, the gaps are not known).
        std::stable_sort(points.begin(), points.end(),
                         [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; });
        if (TimesOrdered(group))
            StateOf(group).Breaks = ChartGaps::InsertBreaks(points,
                                                            ChartGaps::Threshold(ChartGaps::MedianStep(points)));
    }
    g->data()->set(points, true);
}

TChartSeries* TDataChart::SeriesAt(int index) const
{
    return index >= 0 && index < graphCount() ? static_cast<TChartSeries*>(graph(index)) : nullptr;
}

TDataChart::TGroupState& TDataChart::StateOf(int g)
{
    if (g >= int(FGroupState.size()))
        FGroupState.resize(size_t(g) + 1);
    return FGroupState[size_t(g)];
}

bool TDataChart::TimesOrdered(int g)
{
    TGroupState& state = StateOf(g);
    const int n = FIndex.PointCount(g);
    if (n < state.TimesChecked) {
        state.TimesChecked = 0;
        state.TimesOrdered = true;
    }
    for (int p = std::max(state.TimesChecked, 1); p < n && state.TimesOrdered; ++p)
        state.TimesOrdered = !(FIndex.PointSeconds(g, p) < FIndex.PointSeconds(g, p - 1));
    state.TimesChecked = n;
    return state.TimesOrdered;
}

bool TDataChart::SyncForm(int g, const TDataSet& data)
{
    TChartSeries* series = SeriesAt(g);
    if (!series)
        return false;
    // Out of time order, the points are sorted by time in a copy.
    const bool read = FIndex.PointCount(g) > 2 * qint64(FEnvelopeThreshold) && (!FTimeAxis || TimesOrdered(g));
    if (read == series->HasSource())
        return false;
    if (read) {
        series->SetSource([this, g](double lower, double upper, int columns, QVector<QCPGraphData>& points) {
            return ReadPoints(g, lower, upper, columns, points);
        });
    } else {
        series->SetSource({});
        LoadPoints(data, g);
    }
    return true;
}

bool TDataChart::ReadPoints(int g, double lower, double upper, int columns, QVector<QCPGraphData>& points)
{
    points.clear();
    const TDataSet* data = FData.data();
    if (!data || FIndex.RowCount() > data->Table().RecordCount())
        return false;
    const TMeasureTable& table = data->Table();
    const TTempUnit unit = data->TempUnit();
    const int n = FIndex.PointCount(g);
    TGroupState& state = StateOf(g);
    if (state.ExtremesUnit != unit || state.Extremes.Covered() > n) {
        state.Extremes.Clear();
        state.ExtremesUnit = unit;
    }
    return WithRows(FIndex, table, g, [&](const auto& row) {
        auto value = [&](int p) { return table.DisplayValue(row(p), unit); };
        auto extremes = [&](int from, int to, int& lo, int& hi) {
            // Points appended since the blocks were made join them once a column holds a few.
            if (to - from >= 4 * ChartEnvelope::TBlockExtremes::BlockSize)
                state.Extremes.Extend(n, value);
            state.Extremes.Extremes(from, to, value, lo, hi);
        };
        auto select = [&](const auto& key) {
            return ChartEnvelope::Select(0, n, lower, upper, columns, FEnvelopeThreshold, key, extremes,
                                         [&](int p) { points.append(QCPGraphData(key(p), value(p))); });
        };
        if (FTimeAxis && !StateOf(g).ByNumber)
            return select([&](int p) { return FIndex.Seconds(row(p)); });
        return select([](int p) { return double(p); });
    });
}

void TDataChart::MakeExtremes(int g)
{
    const TDataSet* data = FData.data();
    if (!data || !ReadsFromData(g) || FIndex.RowCount() > data->Table().RecordCount())
        return;
    const TMeasureTable& table = data->Table();
    const TTempUnit unit = data->TempUnit();
    TGroupState& state = StateOf(g);
    state.Extremes.Clear();
    state.ExtremesUnit = unit;
    WithRows(FIndex, table, g, [&](const auto& row) {
        state.Extremes.Extend(FIndex.PointCount(g), [&](int p) { return table.DisplayValue(row(p), unit); });
        return 0;
    });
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
        // A series reading from the data set reads the converted values.
        if (SeriesAt(i)->HasSource()) {
            MakeExtremes(i);
            SeriesAt(i)->Invalidate();
            continue;
        }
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
        n = std::max(n, PointCount(i));
    return n;
}

int TDataChart::PointCount(int index) const
{
    const TChartSeries* series = SeriesAt(index);
    if (!series)
        return 0;
    if (series->HasSource())
        return FIndex.PointCount(index);
    const int breaks = index < int(FGroupState.size()) ? FGroupState[size_t(index)].Breaks : 0;
    return series->data()->size() - breaks;
}

void TDataChart::SetEnvelopeThreshold(int count)
{
    FEnvelopeThreshold = std::max(count, 1);
    if (!FData)
        return;
    for (int g = 0; g < graphCount(); ++g)
        if (!SyncForm(g, *FData) && SeriesAt(g)->HasSource())
            SeriesAt(g)->Invalidate();
}

bool TDataChart::ReadsFromData(int index) const
{
    const TChartSeries* series = SeriesAt(index);
    return series && series->HasSource();
}

bool TDataChart::Enveloped(int index) const
{
    const TChartSeries* series = SeriesAt(index);
    return series && series->Reduced();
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
    double first = 0;
    double last = 0;
    int numbered = 0; // the most points of a group shown by reading number
    if (FTimeAxis) {
        // The points of each series are sorted by time: its ends are its first and last.
        bool any = false;
        for (int i = 0; i < graphCount(); ++i) {
            if (ShownByNumber(i)) {
                numbered = std::max(numbered, PointCount(i));
                continue;
            }
            double lo = 0;
            double hi = 0;
            if (SeriesAt(i)->HasSource()) {
                // Read from the data set only while its times never decrease.
                const int n = FIndex.PointCount(i);
                if (n == 0)
                    continue;
                lo = FIndex.PointSeconds(i, 0);
                hi = FIndex.PointSeconds(i, n - 1);
            } else {
                const QSharedPointer<QCPGraphDataContainer> points = graph(i)->data();
                if (points->isEmpty())
                    continue;
                lo = points->constBegin()->key;
                hi = (points->constEnd() - 1)->key;
            }
            first = any ? std::min(first, lo) : lo;
            last = any ? std::max(last, hi) : hi;
            any = true;
        }
        if (!any)
            last = 1;
    } else {
        const int n = MaxPointCount();
        last = n > 0 ? n - 1 : 1;
    }
    double lower = 0;
    double upper = 0;
    if (FollowWindow(lower, upper)) {
        first = lower;
        last = upper;
    }
    if (FAutomatic[int(TChartAxis::Bottom)])
        ApplyRange(xAxis, first, last);
    if (FAutomatic[int(TChartAxis::Top)]) {
        if (numbered > 0)
            ApplyRange(xAxis2, 0, std::max(numbered - 1, 1));
        else
            ApplyRange(xAxis2, first, last);
    }
    ShowNumberAxis(numbered > 0);
}

void TDataChart::ResetAxes(double leftMin, double leftMax)
{
    FAutomatic = {false, false, true, true};
    ApplyRange(yAxis, leftMin, leftMax);
    ApplyRange(yAxis2, 0, 1);
    FitAutomaticAxes();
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

void TDataChart::SetAxes(const TChartRange::TAxes& given)
{
    // Only the user's zooms and scrolls set the axes: while following, one pauses it.
    TChartRange::TAxes axes = given;
    if (FFollow.Active())
        FreezeFollow(TChartFollow::TPause::Gesture, axes);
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
    if (FReplotScheduler) {
        FReplotScheduler();
        return;
    }
    replot(QCustomPlot::rpQueuedReplot);
}

// --- where the readings sit ----------------------------------------------------------------------

double TDataChart::RowKey(int row) const
{
    if (FTimeAxis && !(FNumberAxis && FData && ShownByNumber(FData->Table().DataGroupIndex(row))))
        return FIndex.Seconds(row);
    const int point = FIndex.PointOfRow(row);
    return point < 0 ? std::nan("") : double(point);
}

QString TDataChart::TimeText(double seconds)
{
    if (!std::isfinite(seconds))
        return QString();
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds) * 1000, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool TDataChart::SetTimeAxis(bool on, const TDataSet& data)
{
    FIndex.Sync(data.Table());
    if (on && FIndex.UnparsableCount() > 0)
        on = false;
    FTimeAxis = on;
    xAxis->setTicker(on ? FTimeTicker : FIndexTicker);
    HideTracer();
    HideMark();
    for (int g = 0; g < graphCount(); ++g)
        LoadGroup(data, g);
    // Index and time ranges have nothing in common: the x axes are fitted again (and stay
    // there while following is paused).
    FAutomatic[int(TChartAxis::Bottom)] = true;
    FAutomatic[int(TChartAxis::Top)] = true;
    FitAutomaticAxes();
    if (FFollow.Paused()) {
        FAutomatic[int(TChartAxis::Bottom)] = false;
        FAutomatic[int(TChartAxis::Top)] = false;
    }
    UpdateNotice();
    RequestReplot();
    return on;
}

// --- legend, tracer, marker and notice -------------------------------------------------------

void TDataChart::SetLegendShown(bool on)
{
    legend->setVisible(on);
    RequestReplot();
}

bool TDataChart::LegendShown() const
{
    return legend->visible();
}

void TDataChart::SetSeriesName(int index, const QString& name)
{
    if (index >= 0 && index < graphCount())
        graph(index)->setName(name);
}

void TDataChart::ShowTracer(double key, double value, const QColor& color, const QString& text)
{
    FTracer->position->setCoords(key, value);
    FTracer->setPen(QPen(color.darker(130), 2));
    FTracer->setBrush(QColor(color.red(), color.green(), color.blue(), 90));
    FTracer->setVisible(true);
    // The hint opens towards the middle of the plot so that it stays inside.
    const bool right = xAxis->coordToPixel(key) > axisRect()->center().x();
    const bool below = yAxis->coordToPixel(value) < axisRect()->center().y();
    FHint->setPositionAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | (below ? Qt::AlignTop : Qt::AlignBottom));
    FHint->position->setCoords(right ? -10 : 10, below ? 10 : -10);
    FHint->setText(text);
    FHint->setVisible(true);
    UpdateHoverBuffer();
    layer(HoverLayer)->replot();
}

void TDataChart::HideTracer()
{
    if (!FTracer->visible())
        return;
    FTracer->setVisible(false);
    FHint->setVisible(false);
    UpdateHoverBuffer();
    layer(HoverLayer)->replot();
}

bool TDataChart::TracerShown() const
{
    return FTracer->visible();
}

QString TDataChart::TracerText() const
{
    return FHint->visible() ? FHint->text() : QString();
}

QPointF TDataChart::TracerCoords() const
{
    return FTracer->position->coords();
}

void TDataChart::ShowMark(double key, double value)
{
    FMark->position->setCoords(key, value);
    FMark->setVisible(true);
    UpdateHoverBuffer();
    layer(HoverLayer)->replot();
}

void TDataChart::HideMark()
{
    if (!FMark->visible())
        return;
    FMark->setVisible(false);
    UpdateHoverBuffer();
    layer(HoverLayer)->replot();
}

void TDataChart::UpdateHoverBuffer()
{
    const QCPLayer::LayerMode mode = FTracer->visible() || FMark->visible() ? QCPLayer::lmBuffered
                                                                            : QCPLayer::lmLogical;
    if (layer(HoverLayer)->mode() != mode)
        layer(HoverLayer)->setMode(mode);
}

int TDataChart::PaintBufferCount() const
{
    return int(mPaintBuffers.size());
}

bool TDataChart::MarkShown() const
{
    return FMark->visible();
}

QPointF TDataChart::MarkCoords() const
{
    return FMark->position->coords();
}

void TDataChart::SetNotice(const QString& text)
{
    FNoticeText = text;
    UpdateNotice();
}

QString TDataChart::Notice() const
{
    return FNotice->visible() ? FNotice->text() : QString();
}

// --- alarm limits, context menu and look -------------------------------------------------------

void TDataChart::SetLimits(const TChartLimitLines::TLimits& limits)
{
    if (limits == FLimitLines->Limits())
        return;
    FLimitLines->Set(limits);
    RequestReplot();
}

QMenu* TDataChart::NewContextMenu(const QPointF& pixel)
{
    auto* menu = new QMenu(this);
    for (QAction* action : FContextActions) {
        if (action)
            menu->addAction(action);
        else
            menu->addSeparator();
    }
    emit contextMenuFilling(menu, QPointF(xAxis->pixelToCoord(pixel.x()), yAxis->pixelToCoord(pixel.y())));
    return menu;
}

void TDataChart::ShowContextMenu(const QPointF& pixel, const QPoint& globalPos)
{
    HideTracer();
    QMenu* menu = NewContextMenu(pixel);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void TDataChart::ApplyLook(const TChartLook& look)
{
    FLook = look;
    setBackground(look.Background);
    FLimitLines->SetOnDark(look.Dark);
    for (QCPAxis* axis : axisRect()->axes()) {
        axis->setBasePen(QPen(look.Axis, 0));
        axis->setTickPen(QPen(look.Axis, 0));
        axis->setSubTickPen(QPen(look.Axis, 0));
        axis->setTickLabelColor(look.Text);
        axis->setLabelColor(look.Text);
        axis->grid()->setPen(QPen(look.Grid, 0, Qt::DotLine));
        axis->grid()->setZeroLinePen(QPen(look.Grid, 0));
    }
    FTitle->setTextColor(look.Title);
    FFoot->setTextColor(look.Title);
    FNotice->setColor(look.Notice);
    FNotice->setBrush(look.Panel);
    FHint->setBrush(look.Hint);
    FHint->setColor(look.PanelText);
    FMark->setPen(QPen(look.Mark, 2));
    legend->setBrush(look.Panel);
    legend->setBorderPen(QPen(look.Axis));
    legend->setTextColor(look.PanelText);
    for (int i = 0; i < legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i)))
            item->setTextColor(look.PanelText);
}

void TDataChart::draw(QCPPainter* painter)
{
    if (!FLook.Dark) {
        QCustomPlot::draw(painter);
        return;
    }
    // Off the screen only (the screen is drawn layer by layer into its buffers).
    const TChartLook screen = FLook;
    ApplyLook(TChartLook::Paper());
    painter->fillRect(viewport(), FLook.Background);
    QCustomPlot::draw(painter);
    ApplyLook(screen);
}
