#pragma once

#include "common/Temperature.h"
#include "forms/frmBusiness.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QCPGraph;
class QTimer;
class TDataChart;
class TDataSet;
class TfrmRealTimeMeasure;

// One measurement the overview shows: its form and the name of its line in the legend
// ("COM4 Oven").
struct TOverviewSource
{
    QPointer<TfrmRealTimeMeasure> Form;
    QString Name;
};

// "Overview": the readings of every live measurement of the window on one chart, one line per
// measurement named by its port and label, placed at the time each reading was taken. It only
// shows: nothing is edited, saved or printed from here. It follows the measurements as readings
// come in, at most one redraw every RedrawIntervalMs however many readings arrive meanwhile;
// a measurement cleared or converted to another unit is drawn again from its table.
//
// Which measurements there are is asked of the owner (SetSourceList) at every redraw; the owner
// calls SourcesChanged when one comes, goes or is named anew.
class TfrmOverview : public TfrmBusiness
{
    Q_OBJECT

public:
    using TSourceList = std::function<QList<TOverviewSource>()>;

    static constexpr int RedrawIntervalMs = 300;

    explicit TfrmOverview(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmOverview() override;

    void SetSourceList(TSourceList list);
    // The measurements changed: the chart follows at its next redraw.
    void SourcesChanged();
    // Draws what the measurements hold now (the coalescing timer calls it).
    void Refresh();

    // --- what is shown, for tests ------------------------------------------------------------
    TDataChart* Chart() const { return FChart; }
    int LineCount() const { return static_cast<int>(FLines.size()); }
    QString LineName(int line) const;
    // The values of a line, oldest first, and the times they sit at (seconds, the reading's
    // date and time as written).
    QList<double> LineValues(int line) const;
    QList<double> LineKeys(int line) const;
    // Redraws done so far: the timer coalesces the readings of one interval into one.
    int RedrawCount() const { return FRedraws; }
    bool RedrawPending() const;

protected:
    void LanguageLoaded() override;

private:
    struct TLine
    {
        QPointer<TfrmRealTimeMeasure> Form;
        QPointer<TDataSet> Data;
        QString Name;
        QCPGraph* Graph = nullptr;
        int Rows = 0; // rows of the table drawn so far
        TTempUnit Unit = TTempUnit::Celsius;
    };

    void ScheduleRedraw();
    // Subscribes to data's announcements (once per data set).
    void Follow(TDataSet* data);
    // The lines match sources (same forms, data sets and names, in order).
    bool Matches(const QList<TOverviewSource>& sources) const;
    void Rebuild(const QList<TOverviewSource>& sources);
    void FitAxes();

    TSourceList FSourceList;
    QList<TLine> FLines;
    QList<QPointer<TDataSet>> FFollowed;
    TDataChart* FChart = nullptr;
    QTimer* FRedrawTimer = nullptr;
    bool FReload = false;
    int FRedraws = 0;
};
