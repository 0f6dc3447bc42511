/*
 * Draws one chart with a line for each open real-time measure form, as the source list callback
 * gives them. Follow connects each data set's signals to ScheduleRedraw, whose single-shot timer
 * folds a burst of changes into one Refresh. Refresh compares the sources with the lines drawn and
 * rebuilds every series when the count, order, form, name or data set differs. Otherwise it adds
 * only the rows beyond those already drawn, and redraws a line from scratch after a clear, a unit
 * change or a shorter table. FitAxes then fits both axes to all the points. LineName, LineValues
 * and LineKeys read the drawn lines back.
 */
#include "device/ui/frmOverview.h"

#include "data/core/DataSet.h"
#include "data/ui/DataChart.h"
#include "data/ui/frmDataView.h"
#include "device/ui/frmRealTimeMeasure.h"

#include <QDateTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The reading's date and time as written, counted in seconds as if they were UTC: the axis
// shows them back as written, whatever the zone and its changes of clock.
double KeyOf(const TMeasureTable& table, int row, bool& ok)
{
    // Date and Time, joined by a space, must match "yyyy-MM-dd HH:mm:ss". Any other text gives an
    // invalid QDateTime and ok = false.
    const QDateTime at = QDateTime::fromString(table.Date(row) + QLatin1Char(' ') + table.Time(row),
                                               QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ok = at.isValid();
    if (!ok)
        return 0;
    return double(QDateTime(at.date(), at.time(), Qt::UTC).toSecsSinceEpoch());
}

} // namespace

TfrmOverview::TfrmOverview(QWidget* AOwner, QWidget* ADockParent) : TfrmBusiness(AOwner, ADockParent)
{
    setWindowTitle(QStringLiteral("Overview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FChart = new TDataChart(this);
    FChart->setObjectName(QStringLiteral("chtOverview"));
    FChart->setInteractions({}); // read-only
    FChart->SetLegendShown(true);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    // The ticker works in UTC to match KeyOf, so the labels show the written clock time.
    ticker->setDateTimeSpec(Qt::UTC);
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
    ticker->setTickCount(6);
    FChart->xAxis->setTicker(ticker);
    layout->addWidget(FChart);

    // A single-shot timer, restarted only when idle, so a redraw runs at most once per interval.
    FRedrawTimer = new QTimer(this);
    FRedrawTimer->setObjectName(QStringLiteral("RedrawTimer"));
    FRedrawTimer->setSingleShot(true);
    FRedrawTimer->setInterval(RedrawIntervalMs);
    connect(FRedrawTimer, &QTimer::timeout, this, [this] { Refresh(); });
}

TfrmOverview::~TfrmOverview() = default;

void TfrmOverview::LanguageLoaded()
{
    TfrmBusiness::LanguageLoaded();
    FChart->SetTitleText(GetLanguages(QStringLiteral("String.ChartTitle"), QStringLiteral("Live measurements")));
    // The notice shows only while no line is drawn.
    FChart->SetNotice(FLines.isEmpty() ? GetLanguages(QStringLiteral("String.NoMeasurement"),
                                                      QStringLiteral("No live measurement is open."))
                                       : QString());
}

void TfrmOverview::SetSourceList(TSourceList list)
{
    FSourceList = std::move(list);
    // A new source list is drawn at once rather than scheduled.
    Refresh();
}

void TfrmOverview::SourcesChanged()
{
    ScheduleRedraw();
}

void TfrmOverview::ScheduleRedraw()
{
    // Readings arriving meanwhile are drawn together by the one redraw already due.
    if (!FRedrawTimer->isActive())
        FRedrawTimer->start();
}

bool TfrmOverview::RedrawPending() const
{
    return FRedrawTimer->isActive();
}

void TfrmOverview::Follow(TDataSet* data)
{
    // A data set already followed is skipped, since a second set of connections would schedule
    // each redraw twice.
    if (!data || FFollowed.contains(data))
        return;
    // Null entries are dropped before the new data set is added.
    FFollowed.removeAll(nullptr);
    FFollowed << data;
    connect(data, &TDataSet::appended, this, [this] { ScheduleRedraw(); });
    connect(data, &TDataSet::groupAdded, this, [this] { ScheduleRedraw(); });
    // After a clear or a unit change the drawn points no longer match the table, so every line is
    // drawn again.
    const auto reload = [this] {
        FReload = true;
        ScheduleRedraw();
    };
    connect(data, &TDataSet::cleared, this, reload);
    connect(data, &TDataSet::unitChanged, this, reload);
    // The next Refresh sees the data set gone and skips or rebuilds its line.
    connect(data, &QObject::destroyed, this, [this] { ScheduleRedraw(); });
}

bool TfrmOverview::Matches(const QList<TOverviewSource>& sources) const
{
    // Sources and lines are compared index by index, so a new order also causes a rebuild.
    if (sources.size() != FLines.size())
        return false;
    for (int i = 0; i < sources.size(); ++i) {
        const TfrmRealTimeMeasure* form = sources[i].Form.data();
        const TLine& line = FLines[i];
        // GetDataView is not const, which is why the form is cast here.
        if (!form || line.Form.data() != form || line.Name != sources[i].Name
            || line.Data.data() != const_cast<TfrmRealTimeMeasure*>(form)->GetDataView()->DataSet())
            return false;
    }
    return true;
}

void TfrmOverview::Rebuild(const QList<TOverviewSource>& sources)
{
    FChart->ClearSeries();
    FLines.clear();
    for (const TOverviewSource& source : sources) {
        if (!source.Form)
            continue;
        TLine line;
        line.Form = source.Form;
        line.Data = source.Form->GetDataView()->DataSet();
        line.Name = source.Name;
        line.Graph = FChart->NewSeries();
        line.Graph->setName(source.Name);
        line.Graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
        // Follow ignores data sets already followed, so a rebuild adds no duplicate connections.
        Follow(line.Data);
        FLines << line;
    }
}

void TfrmOverview::Refresh()
{
    // Stopping the timer lets a direct call also cancel the redraw that was due.
    FRedrawTimer->stop();
    QList<TOverviewSource> sources = FSourceList ? FSourceList() : QList<TOverviewSource>();
    // Sources whose form is gone are removed before the comparison with the drawn lines.
    sources.erase(std::remove_if(sources.begin(), sources.end(), [](const TOverviewSource& s) { return !s.Form; }),
                  sources.end());
    if (!Matches(sources))
        Rebuild(sources);
    for (TLine& line : FLines) {
        if (!line.Data)
            continue;
        const TMeasureTable& table = line.Data->Table();
        // Cleared, converted or shorter than drawn: the line is drawn again from its table.
        if (FReload || table.RecordCount() < line.Rows || line.Unit != line.Data->TempUnit()) {
            line.Graph->data()->clear();
            line.Rows = 0;
            line.Unit = line.Data->TempUnit();
        }
        // Only the new rows are added. With Rows = 50 and 53 records, rows 50 to 52 are drawn.
        for (int row = line.Rows; row < table.RecordCount(); ++row) {
            bool ok = false;
            const double key = KeyOf(table, row, ok);
            if (ok) // a reading without a readable time has no place on a time axis
                line.Graph->addData(key, line.Data->DisplayValue(row));
        }
        // Rows with an unreadable time still count as drawn, so they are not tried again.
        line.Rows = table.RecordCount();
    }
    // FReload applies to every line, so one cleared data set redraws all of them.
    FReload = false;
    FChart->SetNotice(FLines.isEmpty() ? GetLanguages(QStringLiteral("String.NoMeasurement"),
                                                      QStringLiteral("No live measurement is open."))
                                       : QString());
    FitAxes();
    FChart->replot(QCustomPlot::rpQueuedReplot);
    ++FRedraws;
}

void TfrmOverview::FitAxes()
{
    // The limits start at the opposite extremes, so any point replaces them; first > last only
    // when there are no points.
    double first = std::numeric_limits<double>::max();
    double last = std::numeric_limits<double>::lowest();
    double low = first;
    double high = last;
    for (const TLine& line : FLines) {
        const auto points = line.Graph->data();
        for (auto it = points->constBegin(); it != points->constEnd(); ++it) {
            first = std::min(first, it->key);
            last = std::max(last, it->key);
            low = std::min(low, it->value);
            high = std::max(high, it->value);
        }
    }
    if (first > last) { // no points yet
        FChart->xAxis->setRange(0, 60);
        FChart->SetLeftRange(0, 100);
        return;
    }
    // The time axis spans at least 10 seconds: a single point at key k gives the range k to k+10.
    if (last - first < 10)
        last = first + 10;
    FChart->xAxis->setRange(first, last);
    // The margin is 5% of the value span, at least 1. Values 20 to 25 give a margin of 1 and a
    // range of 19 to 26; values 0 to 40 give a margin of 2.
    const double margin = std::max(1.0, (high - low) * 0.05);
    FChart->SetLeftRange(low - margin, high + margin);
}

QString TfrmOverview::LineName(int line) const
{
    // An index out of range gives an empty name.
    return line >= 0 && line < FLines.size() ? FLines[line].Name : QString();
}

QList<double> TfrmOverview::LineValues(int line) const
{
    QList<double> values;
    if (line < 0 || line >= FLines.size())
        return values;
    const auto points = FLines[line].Graph->data();
    // The values come back in key order, as the graph's data container holds them.
    for (auto it = points->constBegin(); it != points->constEnd(); ++it)
        values << it->value;
    return values;
}

QList<double> TfrmOverview::LineKeys(int line) const
{
    QList<double> keys;
    if (line < 0 || line >= FLines.size())
        return keys;
    const auto points = FLines[line].Graph->data();
    for (auto it = points->constBegin(); it != points->constEnd(); ++it)
        keys << it->key;
    return keys;
}
