#include "data/ui/frmDataView.h"

#include "data/core/LabFile.h"
#include "data/ui/ChartInteraction.h"
#include "data/ui/DataChart.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/DataGridView.h"
#include "data/ui/DataViewPrinter.h"
#include "data/ui/NotesList.h"
#include "data/ui/RedrawGate.h"
#include "forms/FormColors.h"
#include "localization/ui/PublicHelper.h"
#include "localization/ui/UserDialogs.h"
#include "settings/core/Option.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

// Repaints during bulk work happen at most this often.
constexpr int RepaintIntervalMs = 50;

const QString ViewLabFilter = QStringLiteral("*.lab");

// Fits the grid's columns to its width, keeping the proportions of their design widths; no
// column gets narrower than its title or its contents (as measured on a sample of the rows by
// SetContentWidths; a narrow grid scrolls instead).
class TColumnFitter : public QObject
{
public:
    explicit TColumnFitter(QTableView* grid) : QObject(grid), FGrid(grid)
    {
        grid->viewport()->installEventFilter(this);
    }

    // The widest text of each column in a sample of the rows (0: none known).
    void SetContentWidths(const std::array<int, TDataGridModel::ColumnCount>& widths)
    {
        FContent = widths;
        Fit();
    }

    // The least width of column c: its title, its usual contents and what the rows showed.
    int NeededWidth(int c) const
    {
        static const char* const samples[TDataGridModel::ColumnCount] = {"000000", "-000.0",   "MM",
                                                                         "0.95",   "00:00:00", "0000-00-00"};
        const QFontMetrics metrics = FGrid->horizontalHeader()->fontMetrics();
        const QFontMetrics cells = FGrid->fontMetrics();
        const int title = metrics.horizontalAdvance(FGrid->model()->headerData(c, Qt::Horizontal).toString());
        return std::max({title, cells.horizontalAdvance(QLatin1String(samples[c])), FContent[size_t(c)]}) + 12;
    }

    void Fit()
    {
        static const int design[TDataGridModel::ColumnCount] = {60, 59, 32, 30, 59, 59};
        const int total = 60 + 59 + 32 + 30 + 59 + 59;
        const int available = FGrid->viewport()->width();
        if (available <= 0)
            return;
        // Each column its least width; room left over is shared in the proportions of the
        // design widths, the last column taking what rounding leaves.
        int needed[TDataGridModel::ColumnCount];
        int sum = 0;
        for (int c = 0; c < TDataGridModel::ColumnCount; ++c)
            sum += needed[c] = NeededWidth(c);
        const int extra = std::max(0, available - sum);
        int used = 0;
        for (int c = 0; c < TDataGridModel::ColumnCount; ++c) {
            int width = needed[c] + extra * design[c] / total;
            if (c == TDataGridModel::ColumnCount - 1)
                width = std::max(needed[c], available - used);
            FGrid->setColumnWidth(c, width);
            used += width;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            Fit();
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* FGrid;
    std::array<int, TDataGridModel::ColumnCount> FContent{};
};

// The grid's row indicator: a narrow column beside rows of one fixed height. Its size does not
// depend on the rows, so a row coming in does not have it measured: the default header measures
// the titles of up to 200 rows whenever a row is added, most of the cost of a live reading.
class TRowHeader : public QHeaderView
{
public:
    explicit TRowHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
    {
        // As the grid's own header does.
        setSectionsClickable(true);
        setHighlightSections(true);
        setSectionResizeMode(QHeaderView::Fixed);
    }

    QSize sizeHint() const override { return {minimumWidth(), defaultSectionSize()}; }
};

} // namespace

TfrmDataView::TfrmDataView(QWidget* AOwner, QWidget* ADockParent) : TfrmBaseDataView(AOwner, ADockParent)
{
    SetCaption(QStringLiteral("Data View & Analyze"));
    FDataSet = new TDataSet(this);
    FGridModel = new TDataGridModel(&FDataSet->Table(), this);
    FGridModel->SetAlarmSource([this] { return AlarmSettings(); });
    CreateActions();
    BuildLayout();
    // Made after the chart, so that it goes before the chart does.
    FRedraw = new TRedrawGate([this] { Redraw(); }, this);
    FChart->SetReplotScheduler([this] { FRedraw->RequestNow(); });
    ConnectDataSet();
    ConnectNotes();
    FInteraction = new TDataViewInteraction(this);
    ConnectStatistics();
    // Printing and writing files ask for names through the view's chooser and speak the view's
    // language.
    const TDataViewTexts texts(
        [this](const QString& key, const QString& defaultText) { return GetLanguages(key, defaultText); });
    const auto chooseSaveFile = [this](const QString& filter, const QString& suffix) {
        return ChooseFile(true, filter, suffix);
    };
    const auto dialogs = [this]() -> TUserDialogs& { return Dialogs(); };
    FPrinter = std::make_unique<TDataViewPrinter>(this, texts, chooseSaveFile, dialogs);
    FExporter = std::make_unique<TDataViewExporter>(texts, chooseSaveFile, dialogs);
}

TfrmDataView::~TfrmDataView() = default;

void TfrmDataView::CreateActions()
{
    auto make = [this](QAction*& action, const char* name, const QString& caption, const std::function<void()>& run) {
        action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        addAction(action);
        connect(action, &QAction::triggered, this, [run] { run(); });
    };
    make(actPrint, "actPrint", QStringLiteral("Print Graph"), [this] { PrintChart(); });
    make(actZoomIn, "actZoomIn", QStringLiteral("Zoom In"), [this] { ZoomChart(TChartRange::ZoomInPercent); });
    make(actZoomOut, "actZoomOut", QStringLiteral("Zoom Out"), [this] { ZoomChart(TChartRange::ZoomOutPercent); });
    make(actResetZoom, "actResetZoom", QStringLiteral("Reset Zoom"), [this] { ResetZoom(); });
    make(actMoveLeft, "actMoveLeft", QStringLiteral("Move Left"),
         [this] { MoveChart(Qt::Horizontal, -TChartRange::MovePercent); });
    make(actMoveRight, "actMoveRight", QStringLiteral("Move Right"),
         [this] { MoveChart(Qt::Horizontal, TChartRange::MovePercent); });
    make(actMoveUp, "actMoveUp", QStringLiteral("Move Up"),
         [this] { MoveChart(Qt::Vertical, -TChartRange::MovePercent); });
    make(actMoveDown, "actMoveDown", QStringLiteral("Move Down"),
         [this] { MoveChart(Qt::Vertical, TChartRange::MovePercent); });
    make(actOpen, "actOpen", QStringLiteral("Open"), [this] { OpenData(); });
    make(actSave, "actSave", QStringLiteral("Save"), [this] { SaveData(); });
    make(actExport, "actExport", QStringLiteral("Export"), [this] { ExportData(); });
    make(actClear, "actClear", QStringLiteral("Clear"), [this] { ClearData(); });
    make(actCopyRows, "actCopyRows", QStringLiteral("Copy rows"), [this] { CopyRows(); });
    make(actStatsSelection, "actStatsSelection", QStringLiteral("Statistics of the selection..."),
         [this] { ShowRangeStats(TRangeSource::Selection); });
    make(actStatsVisible, "actStatsVisible", QStringLiteral("Statistics of the visible range..."),
         [this] { ShowRangeStats(TRangeSource::VisibleRange); });
    actMoveLeft->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    actMoveRight->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    actMoveUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    actMoveDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
}

void TfrmDataView::BuildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    splMain = new QSplitter(Qt::Horizontal, this);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->setChildrenCollapsible(false);

    pnlLeft = new QWidget(splMain);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    pnlLeft->setMinimumWidth(60);
    auto* leftLayout = new QVBoxLayout(pnlLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    // Its vertical header is set after it is made, so that the header's row count reaches the
    // grid's own slot (a row appended repaints alone).
    dbgData = new TDataGridView(pnlLeft);
    dbgData->setObjectName(QStringLiteral("dbgData"));
    dbgData->setVerticalHeader(new TRowHeader(dbgData));
    dbgData->setModel(FGridModel);
    dbgData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgData->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be selected (Shift, Ctrl): copied or summed up together.
    dbgData->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dbgData->setTabKeyNavigation(true);
    dbgData->setShowGrid(true);
    dbgData->setFrameShape(QFrame::NoFrame);
    dbgData->setWordWrap(false);
    // Fixed row heights keep a grid of a million rows cheap to lay out.
    dbgData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dbgData->verticalHeader()->setDefaultSectionSize(dbgData->fontMetrics().height() + 4);
    dbgData->verticalHeader()->setFixedWidth(12);
    dbgData->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    dbgData->horizontalHeader()->setMinimumSectionSize(16);
    dbgData->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* fitter = new TColumnFitter(dbgData);
    FColumnFitter = fitter;
    connect(FGridModel, &QAbstractItemModel::headerDataChanged, fitter, [fitter] { fitter->Fit(); });
    leftLayout->addWidget(dbgData);
    connect(dbgData->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.row() < FDataSet->RecordCount())
                    FDataSet->SetCurrentRow(current.row());
            });

    auto* right = new QWidget(splMain);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    FChart = new TDataChart(right);
    FChart->setObjectName(QStringLiteral("Chart"));
    rightLayout->addWidget(FChart, 1);

    pnlButtons = new QWidget(right);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(4, 2, 4, 2);
    auto makeButton = [this, buttons](const char* name, QAction* action, bool picture) {
        auto* b = new QToolButton(pnlButtons);
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(action);
        b->setToolButtonStyle(picture ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
        buttons->addWidget(b);
        return b;
    };
    makeButton("btnPrint", actPrint, false);
    makeButton("btnZoomIn", actZoomIn, false);
    makeButton("btnZoomOut", actZoomOut, false);
    makeButton("btnResetZoom", actResetZoom, false);
    makeButton("btnMoveLeft", actMoveLeft, true);
    makeButton("btnMoveDown", actMoveDown, true);
    makeButton("btnMoveUp", actMoveUp, true);
    makeButton("btnMoveRight", actMoveRight, true);
    buttons->addStretch(1);
    rightLayout->addWidget(pnlButtons);

    splMain->addWidget(pnlLeft);
    splMain->addWidget(right);
    splMain->setStretchFactor(0, 0);
    splMain->setStretchFactor(1, 1);
    splMain->setSizes({257, 600});
    root->addWidget(splMain, 1);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(4, 2, 4, 2);
    auto makeEdit = [this, bottom](QLabel*& label, const char* labelName, const QString& caption, QLineEdit*& edit,
                                   const char* editName) {
        label = new QLabel(caption, pnlBottom);
        label->setObjectName(QLatin1String(labelName));
        edit = new QLineEdit(pnlBottom);
        edit->setObjectName(QLatin1String(editName));
        edit->setReadOnly(true);
        edit->setMaximumWidth(140);
        bottom->addWidget(label);
        bottom->addWidget(edit);
    };
    makeEdit(lblFileCount, "lblFileCount", QStringLiteral("File Numbers"), edtFileCount, "edtFileCount");
    makeEdit(lblRecords, "lblRecords", QStringLiteral("Records"), edtRecords, "edtRecords");
    makeEdit(lblMinValue, "lblMinValue", QStringLiteral("MIN"), edtMinValue, "edtMinValue");
    makeEdit(lblMaxValue, "lblMaxValue", QStringLiteral("MAX"), edtMaxValue, "edtMaxValue");
    // The figures of all readings with their names and unit, and the average.
    lblStatistics = new QLabel(pnlBottom);
    lblStatistics->setObjectName(QStringLiteral("lblStatistics"));
    lblStatistics->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottom->addWidget(lblStatistics);
    ProgressBar = new QProgressBar(pnlBottom);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setVisible(false);
    bottom->addWidget(ProgressBar, 1);
    root->addWidget(pnlBottom);
}

void TfrmDataView::FormCreate()
{
    TfrmBaseDataView::FormCreate();
    FLoading = FSaving = FExporting = false;
    FChart->SetTitleFont(font());
    for (QAction* move : {actMoveLeft, actMoveDown, actMoveUp, actMoveRight}) {
        move->setIconText(QString());
        move->setToolTip(move->text());
    }
    ProgressBar->setVisible(false);
    edtFileCount->clear();
    edtRecords->clear();
    edtMinValue->clear();
    edtMaxValue->clear();
    PrepareReport();

    const TTempUnit unit = TempUnit();
    if (unit == TTempUnit::Fahrenheit)
        FChart->SetLeftRange(-4, 122);
    else
        FChart->SetLeftRange(-20, 50);
    ApplyComputedTexts();
    FInteraction->FollowOptions();
}

void TfrmDataView::LanguageLoaded()
{
    TfrmBaseDataView::LanguageLoaded();
    // The first call comes from the form's creation, before the chart exists; FormCreate sets
    // the texts then.
    if (FChart && FGridModel) {
        ApplyComputedTexts();
        // The labelled figures and the statistics window in the new language.
        ShowSummary();
        ScheduleRangeStats();
    }
    if (FNotesList)
        FNotesList->Refill();
}

void TfrmDataView::ApplyComputedTexts()
{
    FChart->SetTitleText(GetLanguages(QStringLiteral("String.ChartTitle"), QStringLiteral("Data Analyze")));
    FChart->SetLeftAxisTitle(LeftAxisTitle(TempUnit()));
    PrepareReport();
    for (int c = 0; c < TDataGridModel::ColumnCount; ++c) {
        const QString field = TDataGridModel::FieldName(c);
        FGridModel->SetColumnTitle(
            c, GetLanguages(QStringLiteral("String.Grid") + field + QStringLiteral("ColTitle"), field));
    }
    ApplyChartPartTexts();
    FChart->RequestReplot();
}

void TfrmDataView::FitColumnsToContents(bool widenPane)
{
    auto* fitter = static_cast<TColumnFitter*>(FColumnFitter);
    // A sample of the rows, not every one: the first and last few and some in between.
    const int rows = FGridModel->rowCount();
    std::vector<int> sample;
    for (int r = 0; r < std::min(rows, 16); ++r)
        sample.push_back(r);
    for (int r = std::max(16, rows - 16); r < rows; ++r)
        sample.push_back(r);
    if (rows > 32)
        for (int i = 1; i < 32; ++i)
            sample.push_back(int(qint64(rows) * i / 32));
    const QFontMetrics cells = dbgData->fontMetrics();
    std::array<int, TDataGridModel::ColumnCount> widths{};
    for (int row : sample)
        for (int c = 0; c < TDataGridModel::ColumnCount; ++c)
            widths[size_t(c)] = std::max(
                widths[size_t(c)], cells.horizontalAdvance(FGridModel->data(FGridModel->index(row, c)).toString()));
    fitter->SetContentWidths(widths);
    if (!widenPane)
        return;

    // The grid's pane takes the width of its columns when the view has room for it (at most
    // half of it); otherwise the grid scrolls.
    int needed = dbgData->verticalHeader()->width() + 2 * dbgData->frameWidth()
                 + dbgData->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, dbgData) + 2;
    for (int c = 0; c < TDataGridModel::ColumnCount; ++c)
        needed += fitter->NeededWidth(c);
    const QList<int> sizes = splMain->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (sizes.size() == 2 && sizes[0] < needed && total > 0 && needed <= total / 2)
        splMain->setSizes({needed, total - needed});
}

void TfrmDataView::ApplyChartPartTexts()
{
    TDataChart::TPartTexts texts;
    texts.FollowPaused = GetLanguages(QStringLiteral("String.ChartFollowPaused"), texts.FollowPaused);
    texts.FollowGesture = GetLanguages(QStringLiteral("String.ChartFollowGesture"), texts.FollowGesture);
    texts.ByNumber = GetLanguages(QStringLiteral("String.ChartByNumber"), texts.ByNumber);
    texts.ReadingNumber = GetLanguages(QStringLiteral("String.ChartReadingNumber"), texts.ReadingNumber);
    FChart->SetPartTexts(texts);
}

// --- options ---------------------------------------------------------------------------------

TTempUnit TfrmDataView::TempUnit()
{
    return Options().TempUnit;
}

TGridAlarm TfrmDataView::AlarmSettings()
{
    const TOptionValues& options = Options();
    TGridAlarm alarm;
    alarm.LowTempAlarm = options.LowTempAlarm;
    alarm.HighTempAlarm = options.HighTempAlarm;
    alarm.LowTempColor = FormColors::ToQColor(options.LowTempColor);
    alarm.HighTempColor = FormColors::ToQColor(options.HighTempColor);
    return alarm;
}

QString TfrmDataView::LeftAxisTitle(TTempUnit tempUnit)
{
    const QString title = QStringLiteral("Temperature        (Unit:  ") + Temperature::Symbol(tempUnit) + u')';
    if (tempUnit == TTempUnit::Fahrenheit)
        return GetLanguages(QStringLiteral("String.ChartLeftAxisTitleF"), title);
    return GetLanguages(QStringLiteral("String.ChartLeftAxisTitleC"), title);
}

// --- properties ------------------------------------------------------------------------------

const QVector<QColor>& TfrmDataView::SeriesColors() const
{
    return TDataChart::DefaultSeriesColors();
}
const QVector<QColor>& TfrmDataView::GridColors() const
{
    return TDataGridModel::DefaultGridColors();
}

void TfrmDataView::SetFooterVisible(bool Value)
{
    FFooterVisible = Value;
    pnlBottom->setVisible(Value);
}

bool TfrmDataView::ReadBusy() const
{
    return FLoading || FSaving || FExporting;
}

bool TfrmDataView::ReadIsEmpty() const
{
    return FDataSet->IsEmpty();
}

bool TfrmDataView::CheckBusy()
{
    TfrmBaseDataView::CheckBusy();
    if (!ReadBusy())
        return false;
    QString text;
    if (FLoading)
        text = GetLanguages(QStringLiteral("Message.OpenDataIsRuning"),
                            QStringLiteral("Open data is runing, operate fail!"));
    else if (FSaving)
        text = GetLanguages(QStringLiteral("Message.SaveDataIsRuning"),
                            QStringLiteral("Save data is runing, operate fail!"));
    else
        text = GetLanguages(QStringLiteral("Message.ExportDataIsRuning"),
                            QStringLiteral("Export data is runing, operate fail!"));
    TPublicHelper::MessageBox(Dialogs(), text, TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
    return true;
}

// --- number texts ------------------------------------------------------------------------------

QString TfrmDataView::FormatGeneral(double value)
{
    return TPublicHelper::ConvertNumberLocal(TMeasureTable::FormatStandard(value));
}

QString TfrmDataView::FormatPair(double a, double b)
{
    return TPublicHelper::ConvertNumberLocal(QString::asprintf("%.2f / %.2f", a, b));
}

// --- following the data set ------------------------------------------------------------------

void TfrmDataView::ConnectDataSet()
{
    // The chart: one series per data group, the points in the display unit.
    connect(FDataSet, &TDataSet::groupAdded, FChart, [this](int group) { FChart->EnsureSeries(group + 1); });
    connect(FDataSet, &TDataSet::appended, FChart,
            [this](int firstRow, int count) { FChart->AppendRows(*FDataSet, firstRow, count); });
    connect(FDataSet, &TDataSet::bulkLoaded, FChart, [this](int group) { FChart->LoadGroup(*FDataSet, group); });
    connect(FDataSet, &TDataSet::cleared, FChart, &TDataChart::ClearSeries);
    connect(FDataSet, &TDataSet::unitChanged, FChart, [this](TTempUnit unit) {
        FChart->ConvertPoints([unit](double v) { return TMeasureTable::ConvertTo(unit, v); });
        FChart->SetLeftAxisTitle(LeftAxisTitle(unit));
    });

    // The grid: rows announced as they come, group colours for every group.
    connect(FDataSet, &TDataSet::groupAdded, FGridModel,
            [this] { FGridModel->SetSeriesCount(FDataSet->GroupCount()); });
    connect(FDataSet, &TDataSet::appended, FGridModel, &TDataGridModel::SyncRows);
    connect(FDataSet, &TDataSet::bulkLoaded, FGridModel, &TDataGridModel::SyncRows);
    connect(FDataSet, &TDataSet::cleared, FGridModel, [this] {
        FGridModel->SetSeriesCount(0);
        FGridModel->SyncRows();
    });
    connect(FDataSet, &TDataSet::unitChanged, FGridModel, &TDataGridModel::RefreshAll);

    // The summary bar, the left axis and the grid's current row (after the grid has the rows).
    // The figures and axes follow at once; following the record and replotting wait for the
    // next redraw, so that a burst of readings is drawn once.
    connect(FDataSet, &TDataSet::appended, this, [this] {
        FSummaryForm = TSummaryForm::Readings;
        ShowSummary();
        SetLeftAxisToStatistics();
        ShowNewRows();
    });
    connect(FDataSet, &TDataSet::bulkLoaded, this, [this](int, int, int count) {
        edtFileCount->setText(QString::number(FDataSet->GroupCount()));
        if (count > 0) {
            FSummaryForm = TSummaryForm::File;
            ShowSummary();
        }
        SetLeftAxisToStatistics();
        ShowNewRows();
    });
    connect(FDataSet, &TDataSet::cleared, this, [this] {
        FSummaryForm = TSummaryForm::None;
        ClearSummary();
        RefreshChart();
    });
    connect(FDataSet, &TDataSet::unitChanged, this, [this] {
        ShowSummary();
        SetLeftAxisToStatistics();
        RefreshChart();
    });
}

void TfrmDataView::ShowSummary()
{
    switch (FSummaryForm) {
    case TSummaryForm::None:
        return;
    case TSummaryForm::Readings:
        edtMinValue->setText(FormatGeneral(FDataSet->Min()));
        edtMaxValue->setText(FormatGeneral(FDataSet->Max()));
        break;
    case TSummaryForm::File:
        edtMinValue->setText(FormatPair(FDataSet->FileMin(), FDataSet->Min()));
        edtMaxValue->setText(FormatPair(FDataSet->FileMax(), FDataSet->Max()));
        break;
    }
    edtRecords->setText(QString::number(FDataSet->RecordCount()));
    lblStatistics->setText(StatisticsText());
}

void TfrmDataView::ClearSummary()
{
    edtFileCount->clear();
    edtRecords->clear();
    edtMinValue->clear();
    edtMaxValue->clear();
    lblStatistics->clear();
}

// --- chart -------------------------------------------------------------------------------------

QCPGraph* TfrmDataView::NewSeries()
{
    return FChart->Series(FDataSet->NewGroup());
}

void TfrmDataView::SetLeftAxisToStatistics()
{
    FChart->SetLeftRange(FDataSet->Min(), FDataSet->Max());
}

void TfrmDataView::RefreshChart()
{
    FChart->FitAutomaticAxes();
    FChart->RequestReplot();
}

void TfrmDataView::ShowNewRows()
{
    FChart->FitAutomaticAxes();
    FFollowPending = true;
    FRedraw->Request();
}

void TfrmDataView::Redraw()
{
    if (FFollowPending) {
        FFollowPending = false;
        FollowCurrentRecord();
    }
    emit redrawing();
    // The chart is drawn into its buffers now and shown with the grid and the other widgets in
    // one paint of the window, not in a paint of its own.
    FChart->replot(QCustomPlot::rpQueuedRefresh);
}

void TfrmDataView::MoveChart(Qt::Orientation Direction, double percent)
{
    const bool horizontal = Direction == Qt::Horizontal;
    ScrollAxis(horizontal ? TChartAxis::Top : TChartAxis::Left, percent);
    ScrollAxis(horizontal ? TChartAxis::Bottom : TChartAxis::Right, percent);
}

void TfrmDataView::ScrollAxis(TChartAxis Axis, double percent)
{
    TChartRange::TAxes axes = FChart->Axes();
    TChartRange::Scroll(axes, Axis, percent);
    FChart->SetAxes(axes);
    FChart->RequestReplot();
}

void TfrmDataView::ZoomChart(double percent)
{
    TChartRange::TAxes axes = FChart->Axes();
    FZoom.Zoom(axes, percent);
    FChart->SetAxes(axes);
    FChart->RequestReplot();
}

void TfrmDataView::ResetZoom()
{
    TChartRange::TAxes axes = FChart->Axes();
    if (FZoom.Reset(axes)) {
        FChart->SetAxes(axes);
        FChart->RequestReplot();
    }
}

// --- readings ------------------------------------------------------------------------------------

int TfrmDataView::AppendData(const QString& AEms, double AMeaValue)
{
    const QDateTime now = FClock ? FClock() : QDateTime::currentDateTime();
    return AppendData(TMeasureTable::UnitSymbol(TempUnit()), AEms, now.date().toString(QStringLiteral("yyyy-MM-dd")),
                      now.time().toString(QStringLiteral("HH:mm:ss")), AMeaValue);
}

int TfrmDataView::AppendData(const QString& AUnit, const QString& AEms, const QString& ADate, const QString& ATime,
                             double AMeaValue)
{
    // Readings go to the newest group; the first one makes group 0.
    int group = FDataSet->GroupCount() - 1;
    if (group < 0)
        group = FDataSet->NewGroup();
    return FDataSet->AppendReading(AUnit, AEms, ADate, ATime, AMeaValue, group, TempUnit());
}

void TfrmDataView::FollowCurrentRecord()
{
    if (FGridModel->Suspended())
        return;
    const int row = FDataSet->Table().CurrentRow();
    if (row < 0 || row >= FGridModel->rowCount())
        return;
    const QModelIndex index = FGridModel->index(
        row, dbgData->currentIndex().isValid() ? dbgData->currentIndex().column() : 0);
    dbgData->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    dbgData->scrollTo(index);
}

void TfrmDataView::ClearData()
{
    TfrmBaseDataView::ClearData();
    if (CheckBusy())
        return;
    FDataSet->Clear();
}

void TfrmDataView::ChangeTempUnit()
{
    TfrmBaseDataView::ChangeTempUnit();
    if (CheckBusy())
        return;
    const TTempUnit unit = TempUnit();
    const TMeasureTable& table = FDataSet->Table();
    if (table.IsEmpty()) {
        // Nothing to convert, but new readings come in the new unit: name it.
        FChart->SetLeftAxisTitle(LeftAxisTitle(unit));
        FChart->RequestReplot();
        return;
    }
    const int row = table.CurrentRow() < 0 ? 0 : table.CurrentRow();
    if (table.Unit(row) == TMeasureTable::UnitSymbol(unit))
        return;

    // Chart, grid, summary bar and left axis follow the data set's unitChanged; the grid
    // refreshes once the cursor is back on its record.
    const int recNo = table.RecNo(row);
    FGridModel->Suspend();
    FDataSet->ConvertAll(unit);
    FDataSet->Locate(recNo);
    FGridModel->Resume();
}

// --- bulk work ---------------------------------------------------------------------------------

void TfrmDataView::BeginBulk(bool& flag)
{
    flag = true;
    setEnabled(false);
    FGridModel->Suspend();
    ProgressBar->setRange(0, 0);
    ProgressBar->setValue(0);
    ProgressBar->setVisible(FFooterVisible);
    // Nothing is redrawn while the work runs (the chart's points may be half there, and a
    // replot would only delay the work); what changed meanwhile is drawn once it ended.
    FRedraw->Hold();
    // Let the interface show the progress bar and the disabled form before the work starts.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    FRepaintTimer.start();
}

void TfrmDataView::EndBulk(bool& flag)
{
    ProgressBar->setVisible(false);
    FGridModel->Resume();
    setEnabled(true);
    flag = false;
    FRedraw->Release();
    ScheduleRangeStats();
}

bool TfrmDataView::BulkProgress(qint64 done, qint64 total)
{
    const int scale = total > 1000000 ? int(total / 1000000 + 1) : 1;
    ProgressBar->setRange(0, int(total / scale));
    ProgressBar->setValue(int(done / scale));
    if (FRepaintTimer.elapsed() >= RepaintIntervalMs) {
        FRepaintTimer.restart();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return true;
}

void TfrmDataView::ReportError(const QString& text)
{
    TPublicHelper::MessageBox(Dialogs(), text, TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
}

QString TfrmDataView::ChooseFile(bool save)
{
    return ChooseFile(save, ViewLabFilter, QStringLiteral("lab"));
}

QString TfrmDataView::ChooseFile(bool save, const QString& filter, const QString& suffix)
{
    TUserDialogs::TFileRequest request;
    request.Save = save;
    request.Filter = filter;
    request.DefaultSuffix = suffix;
    QString fileName = Dialogs().ChooseFile(this, request);
    // A name typed without extension gets the one of the format written, whatever dialog asked
    // (a pipe or a device is written into as it is named).
    const QFileInfo chosen(fileName);
    if (save && !fileName.isEmpty() && chosen.suffix().isEmpty() && (!chosen.exists() || chosen.isFile()))
        fileName += QLatin1Char('.') + suffix;
    return fileName;
}

QString TfrmDataView::OpenData()
{
    if (CheckBusy())
        return {};
    QString fileName = ChooseFile(false);
    if (fileName.isEmpty())
        return {};
    // A file that was refused is no recent file.
    return OpenData(fileName) ? fileName : QString();
}

bool TfrmDataView::OpenData(const QString& FileName)
{
    if (ReadBusy() || !QFileInfo(FileName).isFile())
        return false;
    const int first = FDataSet->RecordCount();
    const TLabFile::TOpenResult result = LoadGroup([&] {
        return FDataSet->Open(FileName, TempUnit(),
                              [this](qint64 done, qint64 total) { return BulkProgress(done, total); });
    });
    if (result.Ok() && result.Group >= 0)
        OpenNotes(FileName, first, result.Records, false);
    // A file that is no .lab file is refused with the command line's words for it.
    const QString name = QDir::toNativeSeparators(FileName);
    if (result.Error == TLabFile::TError::NotText)
        TPublicHelper::MessageBox(Dialogs(),
                                  FormatLanguages(QStringLiteral("Message.NotLabFileBinary"),
                                                  QStringLiteral("%s: not a .lab file (binary data)"), {name}),
                                  TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
    else if ((result.Ok() || result.Error == TLabFile::TError::NoLines) && result.Records == 0)
        TPublicHelper::MessageBox(Dialogs(),
                                  FormatLanguages(QStringLiteral("Message.NotLabFileNoReadings"),
                                                  QStringLiteral("%s: not a .lab file (no readings found)"), {name}),
                                  TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
    // The readings are shown; the user learns that the file ended in a line cut half way.
    if (result.CutLines > 0)
        TPublicHelper::MessageBox(
            Dialogs(),
            FormatLanguages(QStringLiteral("Message.CutLinesLeftOut"),
                            QStringLiteral("%s ends in a line that was cut off (no line end, fewer fields than a "
                                           "reading): %s line left out."),
                            {name, QString::number(result.CutLines)}),
            TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
    if (result.Ok())
        emit dataOpened(FileName);
    return result.Ok();
}

TLabFile::TOpenResult TfrmDataView::LoadGroup(const std::function<TLabFile::TOpenResult()>& open)
{
    const QString fileCountText = edtFileCount->text();
    BeginBulk(FLoading);
    edtFileCount->setText(QString::number(FDataSet->GroupCount() + 1));
    // Chart, grid and summary bar follow the data set's bulkLoaded when the file made a group.
    TLabFile::TOpenResult result = open();
    const bool made = result.Group >= 0;
    if (!made)
        edtFileCount->setText(fileCountText);
    EndBulk(FLoading);
    if (made)
        FollowCurrentRecord();
    if (result.Error == TLabFile::TError::ReadError || result.Error == TLabFile::TError::TooLarge)
        ReportError(result.ErrorText);
    return result;
}
