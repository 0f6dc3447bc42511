// The data view's chart: following a live run, breaks at gaps, and readings without a time of
// their own (see ChartFollow.h and ChartGaps.h).

#include "data/core/DataSet.h"
#include "data/ui/ChartGaps.h"
#include "data/ui/ChartSeries.h"
#include "data/ui/DataChart.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

// --- following ------------------------------------------------------------------------------------

void TDataChart::SetFollow(bool on, int minutes)
{
    const bool changed = on != FFollow.On() || minutes != FFollow.Minutes() || FFollow.Paused();
    FFollow.SetOn(on);
    FFollow.SetMinutes(minutes);
    FFollow.SetPause(TChartFollow::TPause::None);
    // Following or not, the x axes show the readings again.
    FAutomatic[int(TChartAxis::Bottom)] = true;
    FAutomatic[int(TChartAxis::Top)] = true;
    FitAutomaticAxes();
    UpdateNotice();
    if (changed)
        emit followChanged();
}

void TDataChart::PauseFollow(bool paused)
{
    if (!FFollow.On() || paused == FFollow.Paused())
        return;
    if (paused) {
        TChartRange::TAxes axes = Axes();
        FreezeFollow(TChartFollow::TPause::User, axes);
        FAutomatic[int(TChartAxis::Bottom)] = false;
        FAutomatic[int(TChartAxis::Top)] = false;
    } else {
        FFollow.SetPause(TChartFollow::TPause::None);
        FAutomatic[int(TChartAxis::Bottom)] = true;
        FAutomatic[int(TChartAxis::Top)] = true;
        FitAutomaticAxes();
    }
    UpdateNotice();
    emit followChanged();
}

void TDataChart::FreezeFollow(TChartFollow::TPause why, TChartRange::TAxes& axes)
{
    FFollow.SetPause(why);
    // The x axes stay where following left them; the user's own range wins where given.
    for (TChartAxis axis : {TChartAxis::Bottom, TChartAxis::Top})
        TChartRange::Axis(axes, axis).Automatic = false;
    if (why == TChartFollow::TPause::Gesture) {
        UpdateNotice();
        emit followChanged();
    }
}

bool TDataChart::FollowWindow(double& lower, double& upper) const
{
    if (!FFollow.Active())
        return false;
    return TChartFollow::Window(
        FIndex, graphCount(), FTimeAxis, FFollow.Minutes(), [this](int g) { return ShownByNumber(g); }, lower, upper);
}

// --- readings without time --------------------------------------------------------------------------

void TDataChart::SetUntimedGroup(int g)
{
    if (g < 0 || StateOf(g).Untimed)
        return;
    StateOf(g).Untimed = true;
    if (FTimeAxis && FData && SeriesAt(g)) {
        LoadGroup(*FData, g);
        FitAutomaticAxes();
        RequestReplot();
    }
}

bool TDataChart::WantsNumber(int g) const
{
    if (g < 0)
        return false;
    if (g < int(FGroupState.size()) && FGroupState[size_t(g)].Untimed)
        return true;
    return ChartGaps::SharesOneTime(FIndex, g);
}

void TDataChart::PlaceByNumber(int g)
{
    TChartSeries* series = SeriesAt(g);
    if (!series)
        return;
    const bool byNumber = FTimeAxis && WantsNumber(g);
    StateOf(g).ByNumber = byNumber;
    QCPAxis* key = byNumber ? xAxis2 : xAxis;
    if (series->keyAxis() != key)
        series->setKeyAxis(key);
}

bool TDataChart::ShownByNumber(int g) const
{
    return FTimeAxis && g >= 0 && g < int(FGroupState.size()) && FGroupState[size_t(g)].ByNumber;
}

void TDataChart::ShowNumberAxis(bool on)
{
    if (on == FNumberAxis)
        return;
    FNumberAxis = on;
    xAxis2->setTicks(on);
    xAxis2->setTickLabels(on);
    xAxis2->setLabel(on ? FTexts.ReadingNumber : QString());
    UpdateNotice();
}

// --- breaks ---------------------------------------------------------------------------------------------

int TDataChart::BreakCount(int g) const
{
    return g >= 0 && g < int(FGroupState.size()) ? FGroupState[size_t(g)].Breaks : 0;
}

void TDataChart::AddTimedPoints(int g, QVector<QCPGraphData>& run)
{
    QSharedPointer<QCPGraphDataContainer> points = graph(g)->data();
    std::stable_sort(run.begin(), run.end(),
                     [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; });
    // A gap is judged by the group's recent steps: a live run at one interval, a file at its own.
    const double threshold = ChartGaps::Threshold(ChartGaps::MedianStep(FIndex, g, 64));
    int from = 0;
    // After a clock was set back the gaps are not known: no breaks from then on.
    if (!TimesOrdered(g)) {
        points->add(run, false);
        return;
    }
    if (!points->isEmpty() && !run.isEmpty() && (points->constEnd() - 1)->key <= run.first().key) {
        run.prepend(*(points->constEnd() - 1));
        from = 1;
    }
    StateOf(g).Breaks += ChartGaps::InsertBreaks(run, threshold);
    if (from == 1)
        run.removeFirst();
    // Readings older than the newest shown (a clock set back) are sorted in.
    const bool ordered = points->isEmpty() || run.isEmpty() || (points->constEnd() - 1)->key <= run.first().key;
    if (run.size() == 1)
        points->add(run.first());
    else
        points->add(run, ordered);
}

// --- the notice ---------------------------------------------------------------------------------------

void TDataChart::SetPartTexts(const TPartTexts& texts)
{
    FTexts = texts;
    if (FNumberAxis)
        xAxis2->setLabel(FTexts.ReadingNumber);
    UpdateNotice();
}

void TDataChart::UpdateNotice()
{
    QStringList lines;
    if (!FNoticeText.isEmpty())
        lines << FNoticeText;
    if (FFollow.On() && FFollow.Paused())
        lines << (FFollow.Pause() == TChartFollow::TPause::Gesture ? FTexts.FollowGesture : FTexts.FollowPaused);
    if (FNumberAxis)
        lines << FTexts.ByNumber;
    const QString text = lines.join(QLatin1Char('\n'));
    if (text == FNotice->text() && FNotice->visible() == !text.isEmpty())
        return;
    FNotice->setText(text);
    FNotice->setVisible(!text.isEmpty());
    RequestReplot();
}
