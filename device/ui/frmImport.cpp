#include "device/ui/frmImport.h"

#include "data/ui/ChartInteraction.h"
#include "data/ui/DataChart.h"
#include "data/ui/frmDataView.h"
#include "device/core/ImportSession.h"
#include "device/core/SerialPortAccess.h"
#include "device/core/ThermoProtocol.h"
#include "device/ui/AlarmSound.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"

#include <QAction>
#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* MakeButton(QWidget* parent, const char* name, QAction* action)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

TfrmImport::TfrmImport(QWidget* AOwner, QWidget* ADockParent)
    : TfrmBaseDataView(AOwner, ADockParent),
      FSession(std::make_unique<TImportSession>())
{
    setWindowTitle(QStringLiteral("Import data"));
    BuildLayout();

    // The session never waits on this thread: it asks to look at the buffer again later.
    FLookTimer = new QTimer(this);
    FLookTimer->setObjectName(QStringLiteral("LookTimer"));
    FLookTimer->setSingleShot(true);
    connect(FLookTimer, &QTimer::timeout, this, [this] { FSession->LookAgain(); });
    FActionTimer = new QTimer(this);
    FActionTimer->setInterval(200);
    connect(FActionTimer, &QTimer::timeout, this, [this] { ActionList1Update(); });
    FActionTimer->start();

    FSession->OnSend = [this](const QString& command) {
        if (FSerialPortAccess)
            FSerialPortAccess->Send(command);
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
    FSerialPortAccess.reset();
}

void TfrmImport::BuildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto makeAction = [this](QAction*& action, const char* name, const QString& caption) {
        action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        addAction(action);
    };
    makeAction(actStart, "actStart", QStringLiteral("Start to Import"));
    actStart->setToolTip(QStringLiteral("Start to Import"));
    makeAction(actStop, "actStop", QStringLiteral("Stop Import"));
    makeAction(actClear, "actClear", QStringLiteral("Clear"));
    makeAction(actSave, "actSave", QStringLiteral("Save"));
    connect(actStart, &QAction::triggered, this, [this] { Start(); });
    connect(actStop, &QAction::triggered, this, [this] { Stop(); });
    connect(actClear, &QAction::triggered, this, [this] {
        if (FDataView)
            FDataView->ClearData();
        ActionList1Update();
    });
    connect(actSave, &QAction::triggered, this, [this] {
        if (FDataView)
            FDataView->SaveData();
        ActionList1Update();
    });

    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* bottom = new QHBoxLayout(Panel3);
    bottom->setContentsMargins(4, 2, 4, 2);
    btnStart = MakeButton(Panel3, "btnStart", actStart);
    btnStop = MakeButton(Panel3, "btnStop", actStop);
    btnSave = MakeButton(Panel3, "btnSave", actSave);
    btnClear = MakeButton(Panel3, "btnClear", actClear);
    bottom->addWidget(btnStart);
    bottom->addWidget(btnStop);
    bottom->addWidget(btnSave);
    bottom->addWidget(btnClear);
    lblStatus = new QLabel(Panel3);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    QPalette warn = lblStatus->palette();
    warn.setColor(QPalette::WindowText, QColor(192, 0, 0));
    lblStatus->setPalette(warn);
    bottom->addWidget(lblStatus, 1);
    root->addStretch(1);
    root->addWidget(Panel3);
}

void TfrmImport::FormCreate()
{
    TfrmBaseDataView::FormCreate();
    GetDataView()->show();
    ActionList1Update();
}

TfrmDataView* TfrmImport::GetDataView()
{
    if (!FDataView) {
        FDataView = TfrmBase::Create<TfrmDataView>(nullptr, this);
        FDataView->setObjectName(QStringLiteral("FDataView"));
        FDataView->SetFooterVisible(false);
        // The legend names the downloaded series as such, not as live readings.
        if (FDataView->Interaction())
            FDataView->Interaction()->SetReadingsName(
                GetLanguages(QStringLiteral("String.ChartLegendImport"), QStringLiteral("Import")));
        if (auto* root = qobject_cast<QVBoxLayout*>(layout())) {
            delete root->takeAt(0);
            root->insertWidget(0, FDataView, 1);
        }
    }
    return FDataView;
}

TSerialPortAccess* TfrmImport::GetSerialPortAccess()
{
    if (!FSerialPortAccess) {
        TOption* option = GetSharedOption();
        FSerialPortAccess = std::make_unique<TSerialPortAccess>();
        FSerialPortAccess->OnAfterCommReceiveEvent = TNotifyEvent(
            this, [this](QObject* sender) { SerialPortAfterCommReceive(sender); });
        FSerialPortAccess->OnAfterCommEvent = TNotifyEvent(
            this, [this](QObject* sender) { SerialPortAfterCommEvent(sender); });
        FSerialPortAccess->OnAfterKeepConnectedEvent = TNotifyEvent(
            this, [this](QObject* sender) { SerialPortAfterKeepConnected(sender); });
        FSerialPortAccess->SetKeepTimerInterval(option->KeepInterval());
        FSerialPortAccess->SetMaxIdleTimes(option->IdleTimes());
    }
    return FSerialPortAccess.get();
}

bool TfrmImport::Importing() const
{
    return FSession->Importing();
}

bool TfrmImport::Start()
{
    if (Importing())
        return true;
    // Rows appended while the embedded view saves would be missing from its file.
    if (Busy()) {
        CheckBusy();
        return false;
    }
    TOption* option = GetSharedOption();
    TSerialPortAccess* link = GetSerialPortAccess();
    link->SetLine(TSerialLine::ForPort(option->SerialPort()));
    link->SetConnected(true);
    if (!link->Connected()) {
        TPublicHelper::MessageBox(LiveReadings::PortBusyText(*this, option->SerialPort(), *link),
                                  TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
        ActionList1Update();
        return false;
    }
    link->ClearReceive();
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
    FSession->Stop();
    if (FSerialPortAccess)
        FSerialPortAccess->SetConnected(false);
    ShowSilence(false);
    ActionList1Update();
}

void TfrmImport::SerialPortAfterKeepConnected(QObject*)
{
    if (FSerialPortAccess && FSerialPortAccess->Connected())
        FSerialPortAccess->Send(ThermoProtocol::DeviceCommands().value(QStringLiteral("ATP")));
}

void TfrmImport::SerialPortAfterCommReceive(QObject*)
{
    const QString text = FSerialPortAccess->Receive();
    FSerialPortAccess->ClearReceive();
    // Text arriving while idle is dropped by the session.
    FSession->Receive(text);
}

void TfrmImport::SerialPortAfterCommEvent(QObject*)
{
    if (FSerialPortAccess && FSerialPortAccess->CommEvent() == TSerialPortAccess::comEvDeviceLost)
        DeviceLost();
}

void TfrmImport::DeviceLost()
{
    if (!Importing())
        return;
    FLookTimer->stop();
    FSession->DeviceLost();
    ShowSilence(false);
    ActionList1Update();
    LiveReadings::ReportDeviceLost(this, *FSerialPortAccess);
}

void TfrmImport::Finished()
{
    FLookTimer->stop();
    if (FSerialPortAccess)
        FSerialPortAccess->SetConnected(false);
    ShowSilence(false);
    ActionList1Update();
}

void TfrmImport::AppendReading(int e, int raw)
{
    TOption* option = GetSharedOption();
    const ThermoProtocol::TFormattedReading reading = ThermoProtocol::FormatReading(raw, option->TempUnit());
    if (option->AlarmSound())
        LiveReadings::PlayAlarms(AlarmPlayer(), reading.Value, option->HighTempAlarm(), option->LowTempAlarm());
    TfrmDataView* view = GetDataView();
    view->AppendData(ThermoProtocol::FormatEmissivity(e), reading.Value);
    view->Chart()->SetFootText(LiveReadings::FootText(*this, view->Max(), view->Min(), view->Avg(),
                                                      QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    view->Chart()->RequestReplot();
}

void TfrmImport::ShowSilence(bool silent)
{
    if (!silent || !FSerialPortAccess) {
        lblStatus->clear();
        return;
    }
    lblStatus->setText(LiveReadings::NoAnswerText(*this, *FSerialPortAccess));
}

QString TfrmImport::StatusText() const
{
    return lblStatus->text();
}

TAlarmSoundPlayer& TfrmImport::AlarmPlayer()
{
    if (FAlarmPlayer)
        return *FAlarmPlayer;
    if (!FOwnAlarmPlayer)
        FOwnAlarmPlayer = TAlarmSoundPlayer::CreateDefault();
    return *FOwnAlarmPlayer;
}

void TfrmImport::ActionList1Update()
{
    const bool busy = Busy();
    const bool importing = Importing();
    const bool canClear = FDataView && !busy && !IsEmpty();
    actClear->setEnabled(canClear);
    actSave->setEnabled(canClear);
    actStart->setEnabled(!importing && !busy);
    actStop->setEnabled(importing);
}

// --- data view contract ---------------------------------------------------------------------

bool TfrmImport::ReadBusy() const
{
    return TfrmBaseDataView::ReadBusy() || Importing() || (FDataView && FDataView->Busy());
}

bool TfrmImport::ReadIsEmpty() const
{
    return FDataView ? FDataView->IsEmpty() : true;
}

bool TfrmImport::ReadConnected() const
{
    return FSerialPortAccess && FSerialPortAccess->Connected();
}

bool TfrmImport::CheckBusy()
{
    TfrmBaseDataView::CheckBusy();
    const bool busy = Busy();
    if (busy) {
        if (Importing())
            TPublicHelper::MessageBox(GetLanguages(QStringLiteral("Message.ImportIsRuning"),
                                                   QStringLiteral("Import data is runing, operate fail!")),
                                      TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
        else if (FDataView)
            FDataView->CheckBusy();
    }
    return busy;
}

QString TfrmImport::SaveData()
{
    TfrmBaseDataView::SaveData();
    const QString file = FDataView ? FDataView->SaveData() : QString();
    ActionList1Update();
    return file;
}

QString TfrmImport::ExportData()
{
    TfrmBaseDataView::ExportData();
    const QString file = FDataView ? FDataView->ExportData() : QString();
    ActionList1Update();
    return file;
}

void TfrmImport::ClearData()
{
    TfrmBaseDataView::ClearData();
    if (FDataView)
        FDataView->ClearData();
    ActionList1Update();
}

void TfrmImport::PrintChart()
{
    TfrmBaseDataView::PrintChart();
    if (FDataView)
        FDataView->PrintChart();
}

void TfrmImport::PrintData()
{
    TfrmBaseDataView::PrintData();
    if (FDataView)
        FDataView->PrintData();
}

void TfrmImport::ChangeTempUnit()
{
    TfrmBaseDataView::ChangeTempUnit();
    if (FDataView)
        FDataView->ChangeTempUnit();
}

void TfrmImport::FormCloseQuery(bool& CanClose)
{
    TfrmBaseDataView::FormCloseQuery(CanClose);
    if (Busy())
        CanClose = TPublicHelper::MessageBox(GetLanguages(QStringLiteral("Message.BusyClosePrompt"),
                                                          QStringLiteral("Import is runing, close?")),
                                             TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONWARNING)
                   == TPublicHelper::IDYES;
}
