#include "device/ui/frmRealTimeMeasure.h"

#include "data/ui/DataChart.h"
#include "data/ui/frmDataView.h"
#include "device/core/ComPortMap.h"
#include "device/core/MeasureSession.h"
#include "device/core/SerialPortAccess.h"
#include "device/core/ThermoProtocol.h"
#include "device/ui/AlarmSound.h"
#include "device/ui/LEDFontNum.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"

#include <QAction>
#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor LedGreen(0, 128, 0);
const QColor LedWhite(255, 255, 255);

// Numbers of the foot lines: one decimal, the user's decimal separator.
QString FootNumber(double value)
{
    return TPublicHelper::ConvertNumberLocal(QString::number(value, 'f', 1));
}

QToolButton* MakeButton(QWidget* parent, const char* name, QAction* action)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

namespace LiveReadings {

void PlayAlarms(TAlarmSoundPlayer& player, double value, double high, double low)
{
    // Written as the comparisons read, so that a value that cannot be compared (NaN) sounds
    // the high alarm and also fails the low test.
    if (value > high || value != value || high != high)
        player.Play(TAlarmSound::High);
    if (!(value >= low))
        player.Play(TAlarmSound::Low);
}

QString FootText(const TfrmBaseDataView& form, double max, double min, double avg, const QString& date)
{
    const QString gap = QStringLiteral("    ");
    const QString first = gap + form.GetLanguages(QStringLiteral("String.Max"), QStringLiteral("MAX"))
                          + QStringLiteral(": ") + FootNumber(max) + gap
                          + form.GetLanguages(QStringLiteral("String.Min"), QStringLiteral("MIN"))
                          + QStringLiteral(": ") + FootNumber(min) + gap
                          + form.GetLanguages(QStringLiteral("String.Avg"), QStringLiteral("AVG"))
                          + QStringLiteral(": ") + FootNumber(avg);
    const QString second = gap + form.GetLanguages(QStringLiteral("String.Date"), QStringLiteral("DATE"))
                           + QStringLiteral(": ") + date;
    return first + QLatin1Char('\n') + second;
}

QString PortBusyText(const TfrmBaseDataView& form, int port, const TSerialPortAccess& link)
{
    QString text = form.FormatLanguages(QStringLiteral("Message.SerialPortBusy"),
                                        QStringLiteral("Please turn on IR thermometer or change serial port Set-up, "
                                                       "or serial port COM%d is used by another window."),
                                        {QString::number(port)});
    if (!link.LastError().isEmpty())
        text += QStringLiteral("\n\n") + link.LastError();
    return text;
}

QString NoAnswerText(const TfrmBaseDataView& form, const TSerialPortAccess& link)
{
    return form.FormatLanguages(QStringLiteral("String.NoAnswer"),
                                QStringLiteral("No answer from the thermometer on COM%d (%s)"),
                                {QString::number(link.Line().PortNumber), link.PortDevice()});
}

void ReportDeviceLost(TfrmBaseDataView* form, const TSerialPortAccess& link)
{
    const QString text = form->FormatLanguages(
        QStringLiteral("Message.DeviceLost"),
        QStringLiteral("The connection to the thermometer on COM%d was lost (%s). The readings taken so far are "
                       "kept; start again once the thermometer is back."),
        {QString::number(link.Line().PortNumber), link.LastError()});
    // Shown from the event loop: the link is still inside its device-lost event here.
    QTimer::singleShot(0, form,
                       [text] { TPublicHelper::MessageBox(text, TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR); });
}

} // namespace LiveReadings

TfrmRealTimeMeasure::TfrmRealTimeMeasure(QWidget* AOwner, QWidget* ADockParent)
    : TfrmBaseDataView(AOwner, ADockParent),
      FSession(std::make_unique<TMeasureSession>())
{
    setWindowTitle(QStringLiteral("Real time measure"));
    BuildLayout();

    FMeasureTimer = new QTimer(this);
    FMeasureTimer->setObjectName(QStringLiteral("MeasureTimer"));
    FMeasureTimer->setInterval(TMeasureSession::TickIntervalMs);
    connect(FMeasureTimer, &QTimer::timeout, this, [this] { MeasureTimerTimer(); });
    // The actions follow the state also while another part works (the embedded view saving).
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
    FSession->OnSettings = [this](const ThermoProtocol::TThermoSettings& settings) {
        ThermoProtocol::ApplyThermoSettings(settings, *GetSharedOption());
    };
    FSession->OnSilenceChanged = [this](bool silent) { ShowSilence(silent); };
}

TfrmRealTimeMeasure::~TfrmRealTimeMeasure()
{
    // Closing the tab destroys the form without asking: a running measurement ends as the Stop
    // action ends it ("ATU", port closed), then the link goes.
    FStopping = true;
    Stop();
    FSerialPortAccess.reset();
}

void TfrmRealTimeMeasure::BuildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto makeAction = [this](QAction*& action, const char* name, const QString& caption) {
        action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        addAction(action);
    };
    makeAction(actStart, "actStart", QStringLiteral("Start to Measure"));
    makeAction(actStop, "actStop", QStringLiteral("Stop Measure"));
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

    // The reading display; InitTempDisplay moves it into the data view's left panel.
    pnlTempLED = new QFrame(this);
    pnlTempLED->setObjectName(QStringLiteral("pnlTempLED"));
    pnlTempLED->setAutoFillBackground(true);
    QPalette green = pnlTempLED->palette();
    green.setColor(QPalette::Window, LedGreen);
    green.setColor(QPalette::WindowText, LedWhite);
    pnlTempLED->setPalette(green);
    auto* ledLayout = new QHBoxLayout(pnlTempLED);
    ledLayout->setContentsMargins(6, 4, 6, 4);
    ledTemp = new TLEDFontNum(pnlTempLED);
    ledTemp->setObjectName(QStringLiteral("ledTemp"));
    ledTemp->SetBGColor(LedGreen);
    ledTemp->SetLightColor(LedWhite);
    ledTemp->SetDrawDarkColor(false);
    ledTemp->SetSpace(4);
    ledLayout->addWidget(ledTemp, 0, Qt::AlignVCenter);
    lblTemp = new QLabel(pnlTempLED);
    lblTemp->setObjectName(QStringLiteral("lblTemp"));
    QFont big = lblTemp->font();
    big.setPixelSize(53);
    big.setBold(true);
    lblTemp->setFont(big);
    lblTemp->hide();
    ledLayout->addWidget(lblTemp, 0, Qt::AlignVCenter);
    ledLayout->addStretch(1);
    lblTempUnit = new QLabel(pnlTempLED);
    lblTempUnit->setObjectName(QStringLiteral("lblTempUnit"));
    ledLayout->addWidget(lblTempUnit, 0, Qt::AlignTop | Qt::AlignRight);

    pnlBottom = new QFrame(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(4, 2, 4, 2);
    btnStart = MakeButton(pnlBottom, "btnStart", actStart);
    btnStop = MakeButton(pnlBottom, "btnStop", actStop);
    bottom->addWidget(btnStart);
    bottom->addWidget(btnStop);
    lblSampleRate = new QLabel(QStringLiteral("Sample Rate"), pnlBottom);
    lblSampleRate->setObjectName(QStringLiteral("lblSampleRate"));
    bottom->addWidget(lblSampleRate);
    // The rate: digits only, changed with the arrows (the text itself is read-only).
    edtSampleRate = new QSpinBox(pnlBottom);
    edtSampleRate->setObjectName(QStringLiteral("edtSampleRate"));
    edtSampleRate->setRange(TMeasureSession::MinSampleInterval, TMeasureSession::MaxSampleInterval);
    edtSampleRate->setValue(3);
    if (auto* text = edtSampleRate->findChild<QLineEdit*>()) {
        text->setReadOnly(true);
        text->setMaxLength(4);
    }
    bottom->addWidget(edtSampleRate);
    lblSecond = new QLabel(QStringLiteral("sec"), pnlBottom);
    lblSecond->setObjectName(QStringLiteral("lblSecond"));
    bottom->addWidget(lblSecond);
    btnSave = MakeButton(pnlBottom, "btnSave", actSave);
    btnClear = MakeButton(pnlBottom, "btnClear", actClear);
    bottom->addWidget(btnSave);
    bottom->addWidget(btnClear);
    lblStatus = new QLabel(pnlBottom);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    QPalette warn = lblStatus->palette();
    warn.setColor(QPalette::WindowText, QColor(192, 0, 0));
    lblStatus->setPalette(warn);
    bottom->addWidget(lblStatus, 1);
    root->addStretch(1);
    root->addWidget(pnlBottom);
}

void TfrmRealTimeMeasure::FormCreate()
{
    TfrmBaseDataView::FormCreate();
    FMeasureTimer->stop();
    // The digits are drawn in standard notation; a user with other separators reads the
    // reading as plain text in their own notation instead.
    if (TPublicHelper::NumberDecimal() != QLatin1String(".") || TPublicHelper::NumberThousand() != QLatin1String(",")) {
        ledTemp->hide();
        lblTemp->show();
    }
    InitTempDisplay();
    ActionList1Update();
}

void TfrmRealTimeMeasure::InitTempDisplay()
{
    TOption* option = GetSharedOption();
    edtSampleRate->setValue(TMeasureSession::SampleIntervalFromOption(option->SampleInterval()));

    TfrmDataView* view = GetDataView();
    if (auto* left = qobject_cast<QVBoxLayout*>(view->LeftPanel()->layout()))
        left->insertWidget(0, pnlTempLED);
    view->show();

    ledTemp->SetWordWidth(28);
    ledTemp->SetWordHeight(48);
    ledTemp->SetThick(6);
    const bool fahrenheit = option->TempUnit() == 1;
    const QString zero = fahrenheit ? QStringLiteral("32.0") : QStringLiteral("00.0");
    ledTemp->SetText(zero);
    lblTemp->setText(TPublicHelper::ConvertNumberLocal(zero));
    lblTempUnit->setText(fahrenheit ? QStringLiteral("\u2109") : QStringLiteral("\u2103"));
    QFont unitFont = lblTempUnit->font();
    unitFont.setPointSize(15);
    unitFont.setBold(true);
    lblTempUnit->setFont(unitFont);
    QPalette unitColor = lblTempUnit->palette();
    unitColor.setColor(QPalette::WindowText, ledTemp->LightColor());
    lblTempUnit->setPalette(unitColor);
}

TfrmDataView* TfrmRealTimeMeasure::GetDataView()
{
    if (!FDataView) {
        FDataView = TfrmBase::Create<TfrmDataView>(nullptr, this);
        FDataView->setObjectName(QStringLiteral("FDataView"));
        FDataView->SetFooterVisible(false);
        if (auto* root = qobject_cast<QVBoxLayout*>(layout())) {
            // The view fills the form above the bottom panel (in place of the stretch).
            delete root->takeAt(0);
            root->insertWidget(0, FDataView, 1);
        }
        connect(FDataView->DataSet(), &TDataSet::cleared, this, [this] { ActionList1Update(); });
    }
    return FDataView;
}

TSerialPortAccess* TfrmRealTimeMeasure::GetSerialPortAccess()
{
    if (!FSerialPortAccess) {
        FSerialPortAccess = std::make_unique<TSerialPortAccess>();
        FSerialPortAccess->OnAfterCommReceiveEvent = TNotifyEvent(
            this, [this](QObject* sender) { SerialPortAfterCommReceive(sender); });
        FSerialPortAccess->OnAfterCommEvent = TNotifyEvent(
            this, [this](QObject* sender) { SerialPortAfterCommEvent(sender); });
    }
    return FSerialPortAccess.get();
}

bool TfrmRealTimeMeasure::Measuring() const
{
    return FMeasureTimer->isActive();
}

bool TfrmRealTimeMeasure::Start()
{
    if (Measuring())
        return true;
    // A save of the embedded view follows the current record: rows appended meanwhile would be
    // missing from its file.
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
    const int interval = TMeasureSession::ClampSampleInterval(edtSampleRate->value());
    link->ClearReceive();
    FSession->Start(interval, option->DontAta());
    option->SetSampleInterval(interval * 1000);
    ShowSilence(false);
    FMeasureTimer->start();
    ActionList1Update();
    return true;
}

void TfrmRealTimeMeasure::Stop()
{
    if (!Measuring())
        return;
    FMeasureTimer->stop();
    StopDevice();
    ActionList1Update();
}

void TfrmRealTimeMeasure::StopDevice()
{
    // The session frames what is still waiting (keeping a complete reading) and sends "ATU".
    if (!FSerialPortAccess || !FSerialPortAccess->Connected()) {
        FSession->DeviceLost();
        ShowSilence(false);
        return;
    }
    // The link writes "ATU" out before it closes the port.
    FSession->Stop();
    const QString caption = actStop->text();
    actStop->setText(GetLanguages(QStringLiteral("String.Stoping"), QStringLiteral("Stoping")));
    if (!FStopping)
        btnStop->repaint();
    FSerialPortAccess->SetConnected(false);
    actStop->setText(caption);
    ShowSilence(false);
}

void TfrmRealTimeMeasure::MeasureTimerTimer()
{
    FSession->Tick();
}

void TfrmRealTimeMeasure::SerialPortAfterCommReceive(QObject*)
{
    const QString text = FSerialPortAccess->Receive();
    FSerialPortAccess->ClearReceive();
    // Text arriving while idle is dropped by the session.
    FSession->Receive(text);
}

void TfrmRealTimeMeasure::SerialPortAfterCommEvent(QObject*)
{
    if (FSerialPortAccess && FSerialPortAccess->CommEvent() == TSerialPortAccess::comEvDeviceLost)
        DeviceLost();
}

void TfrmRealTimeMeasure::DeviceLost()
{
    if (!Measuring())
        return;
    // Back to idle with every reading kept; the user is told once the link has finished
    // its event.
    FMeasureTimer->stop();
    FSession->DeviceLost();
    ShowSilence(false);
    ActionList1Update();
    LiveReadings::ReportDeviceLost(this, *FSerialPortAccess);
}

void TfrmRealTimeMeasure::AppendReading(int e, int raw)
{
    TOption* option = GetSharedOption();
    const ThermoProtocol::TFormattedReading reading = ThermoProtocol::FormatReading(raw, option->TempUnit());
    if (option->AlarmSound())
        LiveReadings::PlayAlarms(AlarmPlayer(), reading.Value, option->HighTempAlarm(), option->LowTempAlarm());
    TfrmDataView* view = GetDataView();
    view->AppendData(ThermoProtocol::FormatEmissivity(e), reading.Value);
    ledTemp->SetText(reading.Text);
    lblTemp->setText(TPublicHelper::ConvertNumberLocal(reading.Text));
    view->Chart()->SetFootText(LiveReadings::FootText(*this, view->Max(), view->Min(), view->Avg(),
                                                      QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    view->Chart()->RequestReplot();
    ActionList1Update();
}

void TfrmRealTimeMeasure::ShowSilence(bool silent)
{
    if (!silent || !FSerialPortAccess) {
        lblStatus->clear();
        return;
    }
    lblStatus->setText(LiveReadings::NoAnswerText(*this, *FSerialPortAccess));
}

QString TfrmRealTimeMeasure::StatusText() const
{
    return lblStatus->text();
}

TAlarmSoundPlayer& TfrmRealTimeMeasure::AlarmPlayer()
{
    if (FAlarmPlayer)
        return *FAlarmPlayer;
    if (!FOwnAlarmPlayer)
        FOwnAlarmPlayer = TAlarmSoundPlayer::CreateDefault();
    return *FOwnAlarmPlayer;
}

void TfrmRealTimeMeasure::ActionList1Update()
{
    const bool busy = Busy();
    const bool measuring = Measuring();
    const bool canClear = FDataView && !busy && !IsEmpty();
    actClear->setEnabled(canClear);
    actSave->setEnabled(canClear);
    // Start also waits for the embedded view: a save running now would miss the new rows.
    actStart->setVisible(!measuring);
    actStart->setEnabled(!measuring && !busy);
    const bool canStop = measuring && Connected();
    actStop->setVisible(canStop);
    actStop->setEnabled(canStop);
    btnStart->setVisible(!measuring);
    btnStop->setVisible(canStop);
    edtSampleRate->setEnabled(!busy);
}

// --- data view contract ---------------------------------------------------------------------

bool TfrmRealTimeMeasure::ReadBusy() const
{
    return TfrmBaseDataView::ReadBusy() || Measuring() || (FDataView && FDataView->Busy());
}

bool TfrmRealTimeMeasure::ReadIsEmpty() const
{
    return FDataView ? FDataView->IsEmpty() : true;
}

bool TfrmRealTimeMeasure::ReadConnected() const
{
    return FSerialPortAccess && FSerialPortAccess->Connected();
}

bool TfrmRealTimeMeasure::CheckBusy()
{
    TfrmBaseDataView::CheckBusy();
    const bool busy = Busy();
    if (busy) {
        if (Measuring())
            TPublicHelper::MessageBox(GetLanguages(QStringLiteral("Message.MeasureIsRuning"),
                                                   QStringLiteral("Read time measure is runing, operate fail!")),
                                      TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
        else if (FDataView)
            FDataView->CheckBusy();
    }
    return busy;
}

QString TfrmRealTimeMeasure::SaveData()
{
    TfrmBaseDataView::SaveData();
    const QString file = FDataView ? FDataView->SaveData() : QString();
    ActionList1Update();
    return file;
}

QString TfrmRealTimeMeasure::ExportData()
{
    TfrmBaseDataView::ExportData();
    const QString file = FDataView ? FDataView->ExportData() : QString();
    ActionList1Update();
    return file;
}

void TfrmRealTimeMeasure::ClearData()
{
    TfrmBaseDataView::ClearData();
    if (FDataView)
        FDataView->ClearData();
    ActionList1Update();
}

void TfrmRealTimeMeasure::PrintChart()
{
    TfrmBaseDataView::PrintChart();
    if (FDataView)
        FDataView->PrintChart();
}

void TfrmRealTimeMeasure::PrintData()
{
    TfrmBaseDataView::PrintData();
    if (FDataView)
        FDataView->PrintData();
}

void TfrmRealTimeMeasure::ChangeTempUnit()
{
    TfrmBaseDataView::ChangeTempUnit();
    // Readings taken from now on come in the new unit: the symbol beside the digits follows.
    lblTempUnit->setText(GetSharedOption()->TempUnit() == 1 ? QStringLiteral("\u2109") : QStringLiteral("\u2103"));
    if (!CheckBusy() && FDataView)
        FDataView->ChangeTempUnit();
}

void TfrmRealTimeMeasure::FormCloseQuery(bool& CanClose)
{
    TfrmBaseDataView::FormCloseQuery(CanClose);
    if (Busy())
        CanClose = TPublicHelper::MessageBox(GetLanguages(QStringLiteral("Message.BusyClosePrompt"),
                                                          QStringLiteral("Real time measuring, close?")),
                                             TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONWARNING)
                   == TPublicHelper::IDYES;
}
