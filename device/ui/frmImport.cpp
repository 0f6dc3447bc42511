#include "device/ui/frmImport.h"

#include "data/ui/ChartInteraction.h"
#include "data/ui/frmDataView.h"
#include "device/core/ImportSession.h"
#include "device/core/SerialPortAccess.h"
#include "device/core/ThermoProtocol.h"
#include "settings/core/Option.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>

TfrmImport::TfrmImport(QWidget* AOwner, QWidget* ADockParent)
    : TfrmDeviceDataView(AOwner, ADockParent),
      FSession(std::make_unique<TImportSession>())
{
    setWindowTitle(QStringLiteral("Import data"));
    BuildLayout();

    // The session never waits on this thread: it asks to look at the buffer again later.
    FLookTimer = new QTimer(this);
    FLookTimer->setObjectName(QStringLiteral("LookTimer"));
    FLookTimer->setSingleShot(true);
    connect(FLookTimer, &QTimer::timeout, this, [this] { FSession->LookAgain(); });

    FSession->OnSend = [this](const QString& command) {
        if (TSerialPortAccess* link = Link())
            link->Send(command);
    };
    FSession->OnReading = [this](const ThermoProtocol::TAtrReading& reading, const QDateTime&) {
        AppendReading(reading.Emissivity, reading.Value);
    };
    FSession->OnFinished = [this] { Finished(); };
    FSession->OnLookAgain = [this](int ms) { FLookTimer->start(ms); };
    FSession->OnSilenceChanged = [this](bool silent) { ShowSilence(silent); };
}

TfrmImport::~TfrmImport()
{
    // Closing the tab leaves a running import without a word to the thermometer; the link
    // closes the port.
    FLookTimer->stop();
    FSession->Stop();
    ReleaseSerialPortAccess();
}

void TfrmImport::BuildLayout()
{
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
    AddDataButtons(Panel3, bottom);
    PlaceBottomPanel(Panel3);
}

void TfrmImport::FormCreate()
{
    TfrmDeviceDataView::FormCreate();
    GetDataView()->show();
    ActionList1Update();
}

void TfrmImport::DataViewCreated(TfrmDataView& view)
{
    // The legend names the downloaded series as such, not as live readings.
    if (view.Interaction())
        view.Interaction()->SetReadingsName(
            GetLanguages(QStringLiteral("String.ChartLegendImport"), QStringLiteral("Import")));
}

void TfrmImport::SerialPortAccessCreated(TSerialPortAccess& link)
{
    const TOptionValues& option = Options();
    link.OnAfterKeepConnectedEvent = TNotifyEvent(this,
                                                  [this](QObject* sender) { SerialPortAfterKeepConnected(sender); });
    link.SetKeepTimerInterval(option.KeepInterval);
    link.SetMaxIdleTimes(option.IdleTimes);
}

bool TfrmImport::Importing() const
{
    return FSession->Importing();
}

bool TfrmImport::Running() const
{
    return Importing();
}

bool TfrmImport::Start()
{
    if (Importing())
        return true;
    if (!OpenPort())
        return false;
    ShowSilence(false);
    FSession->Start();
    ActionList1Update();
    return true;
}

void TfrmImport::Stop()
{
    if (!Importing())
        return;
    FLookTimer->stop();
    KeepCompleteReadings(false);
    ActionList1Update();
}

void TfrmImport::KeepCompleteReadings(bool deviceLost)
{
    const QList<ThermoProtocol::TAtrReading> arrived = FSession->CompleteReadings();
    if (deviceLost)
        FSession->DeviceLost();
    else
        FSession->Stop();
    // As irthermo-cli import does: what arrived whole is a reading like any other.
    for (const ThermoProtocol::TAtrReading& reading : arrived)
        AppendReading(reading.Emissivity, reading.Value);
    ClosePort(); // the port, if still open, and the journal of these readings
    ShowStatus(FormatLanguages(QStringLiteral("String.ImportCutShort"),
                               QStringLiteral("Import cut short: %d of %d stored readings arrived and are kept."),
                               {QString::number(arrived.size()), QString::number(TImportSession::BlockPairs)}));
}

void TfrmImport::SerialPortAfterKeepConnected(QObject*)
{
    if (Link() && Link()->Connected())
        Link()->Send(ThermoProtocol::DeviceCommands().value(QStringLiteral("ATP")));
}

void TfrmImport::ReceiveText(const QString& text)
{
    FSession->Receive(text);
}

void TfrmImport::LeaveOnDeviceLost()
{
    FLookTimer->stop();
    KeepCompleteReadings(true);
}

void TfrmImport::Finished()
{
    FLookTimer->stop();
    ClosePort();
    ShowSilence(false);
    ActionList1Update();
}

void TfrmImport::ActionList1Update()
{
    const bool busy = Busy();
    const bool importing = Importing();
    UpdateDataActions(busy);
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
