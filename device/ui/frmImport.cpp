/*
 * Builds the import form around a TImportRun. The constructor makes the run, keeps a plain pointer
 * to it while AttachRun hands ownership to the base, builds the bottom panel, and connects the
 * run's finished, cutShort and ended signals to the status line and the actions. Start opens the
 * port with the options' settings through OpenPort before the run starts. Stop ends a running
 * import. Both refresh the actions afterwards. The texts come from the form's language section,
 * with English fallbacks.
 */
#include "device/ui/frmImport.h"

#include "data/ui/ChartInteraction.h"
#include "data/ui/frmDataView.h"
#include "device/core/ImportSession.h"
#include "live/core/ImportRun.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>

TfrmImport::TfrmImport(QWidget* AOwner, QWidget* ADockParent) : TfrmDeviceDataView(AOwner, ADockParent)
{
    setWindowTitle(QStringLiteral("Import data"));
    // The run starts with default settings. OpenPort gives it the options' settings when the port
    // is opened.
    auto run = std::make_unique<TImportRun>(TLiveSettings());
    // The pointer is taken before the move, because `run` is empty afterwards.
    FRun = run.get();
    AttachRun(std::move(run));
    // LookTimer reads through FRun, so it can only be reached after the run exists.
    LookTimer()->setObjectName(QStringLiteral("LookTimer"));
    BuildLayout();

    // A finished import clears any "no answer" status left by a silent thermometer.
    connect(FRun, &TImportRun::finished, this, [this] { ShowSilence(false); });
    connect(FRun, &TImportRun::cutShort, this, [this](int arrived) { CutShort(arrived); });
    // When the run ends, Start is enabled again and Stop disabled.
    connect(FRun, &TImportRun::ended, this, [this] { ActionList1Update(); });
}

TfrmImport::~TfrmImport()
{
    // Closing the tab leaves a running import without a word to the thermometer; the link
    // closes the port.
    ReleaseRun();
}

QTimer* TfrmImport::LookTimer() const
{
    // The run's look timer is taken as a TQtLiveTimer to reach the QTimer inside it.
    return static_cast<TQtLiveTimer&>(FRun->LookTimer()).Timer();
}

void TfrmImport::BuildLayout()
{
    // The actions must exist before MakeButton binds the buttons to them.
    actStart = MakeAction("actStart", QStringLiteral("Start to Import"));
    actStart->setToolTip(QStringLiteral("Start to Import"));
    actStop = MakeAction("actStop", QStringLiteral("Stop Import"));
    MakeDataActions();
    connect(actStart, &QAction::triggered, this, [this] { Start(); });
    connect(actStop, &QAction::triggered, this, [this] { Stop(); });

    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* bottom = new QHBoxLayout(Panel3);
    bottom->setContentsMargins(4, 2, 4, 2);
    btnStart = MakeButton(Panel3, "btnStart", actStart);
    btnStop = MakeButton(Panel3, "btnStop", actStop);
    bottom->addWidget(btnStart);
    bottom->addWidget(btnStop);
    // Save, Clear and the status line follow Start and Stop in the same row.
    AddDataButtons(Panel3, bottom);
    PlaceBottomPanel(Panel3);
}

void TfrmImport::FormCreate()
{
    TfrmDeviceDataView::FormCreate();
    GetDataView()->show();
    // Sets the actions for the starting state once the embedded view is shown.
    ActionList1Update();
}

void TfrmImport::DataViewCreated(TfrmDataView& view)
{
    // The legend names the downloaded series as such, not as live readings.
    if (view.Interaction())
        view.Interaction()->SetReadingsName(
            GetLanguages(QStringLiteral("String.ChartLegendImport"), QStringLiteral("Import")));
}

bool TfrmImport::Importing() const
{
    return FRun->Running();
}

bool TfrmImport::Running() const
{
    return Importing();
}

bool TfrmImport::Start()
{
    // An import already running counts as success, and the port is not opened a second time.
    if (Importing())
        return true;
    // OpenPort has already told the user why, so the failure is only passed on here.
    if (!OpenPort(LiveSettings()))
        return false;
    // Clears a "no answer" status left over from an earlier run.
    ShowSilence(false);
    FRun->Start();
    ActionList1Update();
    return true;
}

void TfrmImport::Stop()
{
    if (!Importing())
        return;
    FRun->Stop();
    ActionList1Update();
}

void TfrmImport::CutShort(int arrived)
{
    // The second number is always TImportSession::BlockPairs, the size of the whole block. With 12
    // readings arrived, the line reads "12 of BlockPairs".
    ShowStatus(FormatLanguages(QStringLiteral("String.ImportCutShort"),
                               QStringLiteral("Import cut short: %d of %d stored readings arrived and are kept."),
                               {QString::number(arrived), QString::number(TImportSession::BlockPairs)}));
}

void TfrmImport::ActionList1Update()
{
    const bool busy = Busy();
    const bool importing = Importing();
    UpdateDataActions(busy);
    // Start needs both: no import running and the form not busy.
    actStart->setEnabled(!importing && !busy);
    actStop->setEnabled(importing);
}

QString TfrmImport::RunningText() const
{
    return GetLanguages(QStringLiteral("Message.ImportIsRuning"),
                        QStringLiteral("Import data is runing, operate fail!"));
}

QString TfrmImport::BusyCloseText() const
{
    return GetLanguages(QStringLiteral("Message.BusyClosePrompt"), QStringLiteral("Import is runing, close?"));
}
