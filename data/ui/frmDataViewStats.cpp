// TfrmDataView: the statistics of part of the readings (the x range the chart shows, the rows
// selected in the grid), the labelled figures of the summary bar, the grid's context menu and
// its columns fitted to their contents.

#include "common/Temperature.h"
#include "data/core/RangeStats.h"
#include "data/ui/ChartInteraction.h"
#include "data/ui/DataChart.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/RangeStatsDialog.h"
#include "data/ui/frmDataView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Folds in the readings at index positions lower..upper of every group when the groups follow
// each other in the table (as files and readings are appended): a run of rows per group, no
// look-up per row. False, and nothing folded, when they do not.
bool AddIndexRange(const TMeasureTable& table, double lower, double upper, TRangeStats& stats)
{
    struct TRun
    {
        int Group;
        int First;
        int Last;
    };
    std::vector<TRun> runs;
    int end = 0;
    for (int g = 0; g < table.GroupCount(); ++g) {
        int first = 0;
        int count = 0;
        if (!table.GroupRange(g, first, count))
            return false;
        if (count == 0)
            continue;
        if (first < end)
            return false;
        end = first + count;
        const double lo = std::max(0.0, std::ceil(lower));
        const double hi = std::min(double(count - 1), std::floor(upper));
        if (lo <= hi)
            runs.push_back({g, first + int(lo), first + int(hi)});
    }
    for (const TRun& run : runs)
        stats.AddRun(run.Group, run.First, run.Last);
    return true;
}

} // namespace

// --- the labelled figures --------------------------------------------------------------------------

QString TfrmDataView::ValueText(double value) const
{
    return FormatGeneral(value) + QLatin1Char(' ') + Temperature::Symbol(FDataSet->TempUnit());
}

QString TfrmDataView::StatisticsText() const
{
    if (FDataSet->IsEmpty())
        return {};
    return FormatLanguages(QStringLiteral("String.StatisticsLine"), QStringLiteral("Min %s  Max %s  Avg %s"),
                           {ValueText(FDataSet->Min()), ValueText(FDataSet->Max()), ValueText(FDataSet->Avg())});
}

// --- what the statistics window follows ----------------------------------------------------------

void TfrmDataView::ConnectStatistics()
{
    // The grid's menu: copy, and the statistics of the selection or of what the chart shows.
    dbgData->setContextMenuPolicy(Qt::CustomContextMenu);
    FGridMenu = new QMenu(dbgData);
    FGridMenu->setObjectName(QStringLiteral("mnuGrid"));
    FGridMenu->addAction(actCopyRows);
    FGridMenu->addSeparator();
    FGridMenu->addAction(actStatsSelection);
    FGridMenu->addAction(actStatsVisible);
    connect(dbgData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FGridMenu->popup(dbgData->viewport()->mapToGlobal(pos)); });
    // Ctrl+C in the grid copies its rows.
    actCopyRows->setShortcut(QKeySequence::Copy);
    actCopyRows->setShortcutContext(Qt::WidgetShortcut);
    dbgData->addAction(actCopyRows);

    connect(FChart, &TDataChart::contextMenuFilling, this, [this](QMenu* menu, QPointF) { FillChartMenu(menu); });

    // Zoom and scroll, the selection and every change of the readings.
    connect(FChart->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        if (FRangeSource == TRangeSource::VisibleRange)
            ScheduleRangeStats();
    });
    connect(dbgData->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (FRangeSource == TRangeSource::Selection)
            ScheduleRangeStats();
    });
    connect(FDataSet, &TDataSet::appended, this, &TfrmDataView::ScheduleRangeStats);
    connect(FDataSet, &TDataSet::bulkLoaded, this, &TfrmDataView::ScheduleRangeStats);
    connect(FDataSet, &TDataSet::cleared, this, &TfrmDataView::ScheduleRangeStats);
    connect(FDataSet, &TDataSet::unitChanged, this, &TfrmDataView::ScheduleRangeStats);

    // The columns fit what a file holds once it is open, and the first readings (whose pane
    // keeps its width: a resize would redraw the chart at once, not with the other redraws).
    connect(FDataSet, &TDataSet::bulkLoaded, this, [this](int, int, int count) {
        if (count > 0)
            FitColumnsToContents(true);
    });
    connect(FDataSet, &TDataSet::appended, this, [this](int firstRow) {
        if (firstRow == 0)
            FitColumnsToContents(false);
    });
}

void TfrmDataView::FillChartMenu(QMenu* menu)
{
    if (!menu)
        return;
    menu->addSeparator();
    menu->addAction(actStatsVisible);
}

void TfrmDataView::ShowRangeStats(TRangeSource source)
{
    if (!FRangeStats)
        FRangeStats = new TRangeStatsDialog(this);
    FRangeSource = source;
    UpdateRangeStats();
    FRangeStats->show();
    FRangeStats->raise();
}

void TfrmDataView::ScheduleRangeStats()
{
    // Nothing to do while the window is closed; one fold per pass of the event loop at most.
    if (!FRangeStats || !FRangeStats->isVisible() || FRangeStatsPending)
        return;
    FRangeStatsPending = true;
    QTimer::singleShot(0, this, [this] {
        if (FRangeStatsPending)
            UpdateRangeStats();
    });
}

QList<QPair<int, int>> TfrmDataView::SelectedRowRanges() const
{
    QList<QPair<int, int>> ranges;
    const QItemSelection selection = dbgData->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection)
        ranges.append({range.top(), range.bottom()});
    std::sort(ranges.begin(), ranges.end());
    // Ranges of one row selected cell by cell overlap: merged.
    QList<QPair<int, int>> merged;
    for (const auto& r : std::as_const(ranges)) {
        if (!merged.isEmpty() && r.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.append(r);
    }
    return merged;
}

void TfrmDataView::UpdateRangeStats()
{
    FRangeStatsPending = false;
    if (!FRangeStats)
        return;
    // A file half read is no range: the figures follow when the work ended (EndBulk).
    if (ReadBusy())
        return;
    const TMeasureTable& table = FDataSet->Table();
    TRangeStats stats(table, FDataSet->TempUnit());
    QString caption;
    if (FRangeSource == TRangeSource::VisibleRange) {
        const QCPRange x = FChart->xAxis->range();
        if (FChart->TimeAxis() || !AddIndexRange(table, x.lower, x.upper, stats))
            stats.AddIf([&](int row) {
                const double key = FChart->RowKey(row);
                return key >= x.lower && key <= x.upper; // false for NaN
            });
        QString from;
        QString to;
        if (FChart->TimeAxis()) {
            from = TDataChart::TimeText(std::ceil(x.lower));
            to = TDataChart::TimeText(std::floor(x.upper));
        } else {
            from = QString::number(qint64(std::max(0.0, std::ceil(x.lower))) + 1);
            to = QString::number(qint64(std::max(0.0, std::floor(x.upper))) + 1);
        }
        caption = FormatLanguages(QStringLiteral("String.RangeStatsVisible"),
                                  QStringLiteral("Statistics of the visible range (%s to %s)"), {from, to});
    } else {
        const QList<QPair<int, int>> ranges = SelectedRowRanges();
        const int rows = std::min(FGridModel->rowCount(), table.RecordCount());
        qint64 selected = 0;
        for (const auto& r : ranges) {
            stats.AddRows(r.first, std::min(r.second, rows - 1));
            selected += r.second - r.first + 1;
        }
        if (ranges.isEmpty()) {
            stats.AddRows(0, rows - 1);
            caption = GetLanguages(QStringLiteral("String.RangeStatsAllRows"),
                                   QStringLiteral("Statistics of all rows (none selected)"));
        } else {
            caption = FormatLanguages(QStringLiteral("String.RangeStatsSelection"),
                                      QStringLiteral("Statistics of the selection (rows: %s)"),
                                      {QString::number(selected)});
        }
    }

    const QStringList titles = {
        GetLanguages(QStringLiteral("String.RangeStatsColGroup"), QStringLiteral("Group")),
        GetLanguages(QStringLiteral("String.RangeStatsColCount"), QStringLiteral("Count")),
        GetLanguages(QStringLiteral("String.RangeStatsColMin"), QStringLiteral("Min")),
        GetLanguages(QStringLiteral("String.RangeStatsColMax"), QStringLiteral("Max")),
        GetLanguages(QStringLiteral("String.RangeStatsColAvg"), QStringLiteral("Avg")),
        GetLanguages(QStringLiteral("String.RangeStatsColFirst"), QStringLiteral("First")),
        GetLanguages(QStringLiteral("String.RangeStatsColLast"), QStringLiteral("Last")),
        GetLanguages(QStringLiteral("String.RangeStatsColDuration"), QStringLiteral("Duration")),
    };
    const auto line = [&](const QString& name, const TRangeStats::TFigures& f) {
        return QStringList{name,
                           QString::number(f.Count()),
                           ValueText(f.Stats.Min),
                           ValueText(f.Stats.Max),
                           ValueText(f.Stats.Avg()),
                           stats.FirstText(f),
                           stats.LastText(f),
                           TRangeStats::DurationText(stats.DurationSeconds(f))};
    };
    QList<QStringList> rows;
    const std::vector<TRangeStats::TFigures> groups = stats.Groups();
    for (const TRangeStats::TFigures& f : groups)
        rows.append(line(FInteraction->GroupName(f.Group), f));
    if (groups.size() > 1)
        rows.append(
            line(GetLanguages(QStringLiteral("String.RangeStatsAllGroups"), QStringLiteral("All")), stats.All()));
    const QString note = stats.All().Empty() ? GetLanguages(QStringLiteral("String.RangeStatsEmpty"),
                                                            QStringLiteral("No readings in this range."))
                                             : QString();
    FRangeStats->Show(caption, titles, rows, note);
}

// --- the grid's rows as text -------------------------------------------------------------------------

QString TfrmDataView::RowsText() const
{
    QStringList titles;
    for (int c = 0; c < TDataGridModel::ColumnCount; ++c)
        titles << FGridModel->headerData(c, Qt::Horizontal).toString();
    QString text = titles.join(QLatin1Char('\t')) + QLatin1Char('\n');
    QList<QPair<int, int>> ranges = SelectedRowRanges();
    const int rows = FGridModel->rowCount();
    if (ranges.isEmpty() && rows > 0)
        ranges.append({0, rows - 1});
    for (const auto& r : std::as_const(ranges)) {
        for (int row = std::max(0, r.first); row <= r.second && row < rows; ++row) {
            for (int c = 0; c < TDataGridModel::ColumnCount; ++c) {
                if (c > 0)
                    text += QLatin1Char('\t');
                text += FGridModel->data(FGridModel->index(row, c)).toString();
            }
            text += QLatin1Char('\n');
        }
    }
    return text;
}

void TfrmDataView::CopyRows()
{
    QApplication::clipboard()->setText(RowsText());
}
