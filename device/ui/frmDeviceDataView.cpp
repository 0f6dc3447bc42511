#include "device/ui/frmDeviceDataView.h"

#include "common/ReadingAlarms.h"
#include "data/core/DataSet.h"
#include "data/ui/ChartNotes.h"
#include "data/ui/DataChart.h"
#include "data/ui/RedrawGate.h"
#include "data/ui/frmDataView.h"
#include "device/core/MeasureSession.h"
#include "device/core/SerialPortAccess.h"
#include "device/core/ThermoProtocol.h"
#include "device/ui/AlarmSound.h"
#include "live/core/ImportRun.h"
#include "live/core/LiveRun.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"
#include "settings/core/OptionsModel.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Numbers of the foot lines: one decimal, the user's decimal separator.
QString FootNumber(double value)
{
    return TPublicHelper::ConvertNumberLocal(QString::number(value, 'f', 1));
}

} // namespace

namespace LiveReadings {

void PlayAlarms(TAlarmSoundPlayer& player, double value, double high, double low)
{
    const ReadingAlarms::TAlarms alarms = ReadingAlarms::Check(value, high, low);
    if (alarms.High)
        player.Play(TAlarmSound::High);
    if (alarms.Low)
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

QString LineLossText(const TfrmBaseDataView& form, const TSerialPortAccess& link)
{
    switch (link.LineLoss()) {
    case TSerialPortAccess::TLineLoss::Removed:
        return form.FormatLanguages(QStringLiteral("String.DeviceRemoved"), QStringLiteral("the device %s was removed"),
                                    {link.PortDevice()});
    case TSerialPortAccess::TLineLoss::Permission:
        return form.FormatLanguages(QStringLiteral("String.DeviceForbidden"),
                                    QStringLiteral("this user may no longer use the device %s"), {link.PortDevice()});
    default:
        // The system's own words.
        return link.LastError();
    }
}

void ReportDeviceLost(TfrmBaseDataView* form, const TSerialPortAccess& link)
{
    const QString text = form->FormatLanguages(
        QStringLiteral("Message.DeviceLost"),
        QStringLiteral("The connection to the thermometer on COM%d was lost (%s). The readings taken so far are "
                       "kept; start again once the thermometer is back."),
        {QString::number(link.Line().PortNumber), LineLossText(*form, link)});
    // Shown from the event loop: the link is still inside its device-lost event here.
    QTimer::singleShot(0, form, [form, text] {
        TPublicHelper::MessageBox(form->Dialogs(), text, TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
    });
}

} // namespace LiveReadings

TfrmDeviceDataView::TfrmDeviceDataView(QWidget* AOwner, QWidget* ADockParent) : TfrmBaseDataView(AOwner, ADockParent)
{
    // The actions follow the state also while another part works (the embedded view saving).
    FActionTimer = new QTimer(this);
    FActionTimer->setInterval(200);
    connect(FActionTimer, &QTimer::timeout, this, [this] { ActionList1Update(); });
    FActionTimer->start();
}

// The forms built on this one end their runs themselves, before the parts they show go.
TfrmDeviceDataView::~TfrmDeviceDataView()
{
    ReleaseRun();
}

void TfrmDeviceDataView::AttachRun(std::unique_ptr<TLiveRun> run)
{
    FRun = std::move(run);
    connect(FRun.get(), &TLiveRun::readingTaken, this, [this](const TLiveReading& reading) { ReadingTaken(reading); });
    connect(FRun.get(), &TLiveRun::silenceChanged, this, [this](bool silent) { ShowSilence(silent); });
    connect(FRun.get(), &TLiveRun::lineLost, this, [this] { LineLost(); });
    connect(FRun.get(), &TLiveRun::journalFailed, this, [this](const QString& reason) { ShowJournalError(reason); });
    // The readings stopped coming: the last of them is drawn now, not when a stream's next
    // redraw would have been due.
    connect(FRun.get(), &TLiveRun::ended, this, [this] {
        if (FDataView)
            FDataView->Redraws()->Flush();
    });
}

void TfrmDeviceDataView::ReleaseRun()
{
    if (!FRun)
        return;
    FRun->disconnect(this);
    // A journal still being written stays on disk for the next start.
    FRun.reset();
}

void TfrmDeviceDataView::DataViewCreated(TfrmDataView&) {}

void TfrmDeviceDataView::ReadingAppended(const QString&) {}

// --- building the components ----------------------------------------------------------------

QAction* TfrmDeviceDataView::MakeAction(const char* name, const QString& caption)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    addAction(action);
    return action;
}

QToolButton* TfrmDeviceDataView::MakeButton(QWidget* parent, const char* name, QAction* action)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

void TfrmDeviceDataView::MakeDataActions()
{
    actClear = MakeAction("actClear", QStringLiteral("Clear"));
    actSave = MakeAction("actSave", QStringLiteral("Save"));
    // The form's own Clear: the readings go, and with them their journals.
    connect(actClear, &QAction::triggered, this, [this] { ClearData(); });
    connect(actSave, &QAction::triggered, this, [this] {
        if (FDataView)
            FDataView->SaveData();
        ActionList1Update();
    });
}

void TfrmDeviceDataView::AddDataButtons(QFrame* panel, QHBoxLayout* row)
{
    btnSave = MakeButton(panel, "btnSave", actSave);
    btnClear = MakeButton(panel, "btnClear", actClear);
    row->addWidget(btnSave);
    row->addWidget(btnClear);
    lblStatus = new QLabel(panel);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    QPalette warn = lblStatus->palette();
    warn.setColor(QPalette::WindowText, QColor(192, 0, 0));
    lblStatus->setPalette(warn);
    row->addWidget(lblStatus, 1);
}

void TfrmDeviceDataView::AddFollowControls(QFrame* panel, QHBoxLayout* row)
{
    const TViewChoices& view = Options().View;
    actFollow = MakeAction("actFollow", QStringLiteral("Follow"));
    actFollow->setCheckable(true);
    actFollow->setChecked(view.FollowLive);
    actPause = MakeAction("actPause", QStringLiteral("Pause"));
    actPause->setCheckable(true);
    cbxFollowMinutes = new QComboBox(panel);
    cbxFollowMinutes->setObjectName(QStringLiteral("cbxFollowMinutes"));
    const QString format = GetLanguages(QStringLiteral("String.FollowMinutes"), QStringLiteral("last %d min"));
    QList<int> choices{1, 5, 10, 30, 60};
    if (!choices.contains(view.FollowMinutes))
        choices.append(view.FollowMinutes);
    std::sort(choices.begin(), choices.end());
    for (int minutes : choices)
        cbxFollowMinutes->addItem(QString(format).replace(QStringLiteral("%d"), QString::number(minutes)), minutes);
    cbxFollowMinutes->setCurrentIndex(int(choices.indexOf(view.FollowMinutes)));
    row->addWidget(MakeButton(panel, "btnFollow", actFollow));
    row->addWidget(cbxFollowMinutes);
    row->addWidget(MakeButton(panel, "btnPause", actPause));
    // A choice made here is remembered at once; the chart takes it.
    auto choose = [this] {
        TViewChoices choice = Options().View;
        choice.FollowLive = actFollow->isChecked();
        choice.FollowMinutes = cbxFollowMinutes->currentData().toInt();
        if (!(choice == Options().View))
            OptionsModel()->ChooseView(choice);
        ApplyFollow();
    };
    connect(actFollow, &QAction::toggled, this, choose);
    connect(cbxFollowMinutes, &QComboBox::currentIndexChanged, this, choose);
    connect(actPause, &QAction::toggled, this, [this](bool paused) {
        if (FDataView)
            FDataView->Chart()->PauseFollow(paused);
    });
    ShowFollowState();
}

void TfrmDeviceDataView::ApplyFollow()
{
    if (!FDataView || !actFollow)
        return;
    FDataView->Chart()->SetFollow(actFollow->isChecked(), cbxFollowMinutes->currentData().toInt());
    FDataView->Chart()->RequestReplot();
    ShowFollowState();
}

void TfrmDeviceDataView::ShowFollowState()
{
    if (!actFollow)
        return;
    const TChartFollow* follow = FDataView ? &FDataView->Chart()->Follow() : nullptr;
    const QSignalBlocker block(actPause);
    actPause->setEnabled(actFollow->isChecked());
    actPause->setChecked(follow && follow->On() && follow->Paused());
}

void TfrmDeviceDataView::PlaceBottomPanel(QFrame* panel)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addStretch(1);
    root->addWidget(panel);
}

void TfrmDeviceDataView::UpdateDataActions(bool busy)
{
    const bool canClear = FDataView && !busy && !IsEmpty();
    actClear->setEnabled(canClear);
    actSave->setEnabled(canClear);
}

// --- parts ------------------------------------------------------------------------------------

TfrmDataView* TfrmDeviceDataView::GetDataView()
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
        // However the view came to save all its records, they are safe in that file.
        connect(FDataView, &TfrmDataView::dataSaved, this, [this](const QString&, int group) {
            if (group < 0 && !Running() && FRun)
                FRun->DiscardJournals();
        });
        // However the readings came to be cleared, they are not wanted any more: their journals
        // go (the next reading begins a new one), and so do the figures under the chart.
        connect(FDataView->DataSet(), &TDataSet::cleared, this, [this] {
            if (FRun)
                FRun->DiscardJournals();
            UpdateFootText();
        });
        // The figures under the chart follow the readings in, drawn with the view's next redraw
        // (once for a burst of readings): the date line is the day of the last one.
        connect(FDataView->DataSet(), &TDataSet::appended, this,
                [this](int firstRow, int count) { FFootDate = FDataView->Table().Date(firstRow + count - 1); });
        connect(FDataView, &TfrmDataView::redrawing, this, [this] { UpdateFootText(); });
        // The figures under the chart follow the readings into another unit.
        connect(FDataView->DataSet(), &TDataSet::unitChanged, this, [this] { UpdateFootText(); });
        // A note on a reading goes into the journal with the readings.
        connect(FDataView->Notes(), &TChartNotes::noteAdded, this, [this](int index) {
            if (FRun)
                FRun->JournalNote(FDataView->Notes()->Notes().Notes()[index], FDataView->RecordCount() - 1);
        });
        // A zoom or scroll pauses following: the Pause button shows it.
        connect(FDataView->Chart(), &TDataChart::followChanged, this, [this] { ShowFollowState(); });
        ApplyFollow();
        DataViewCreated(*FDataView);
    }
    return FDataView;
}

TSerialPortAccess* TfrmDeviceDataView::GetSerialPortAccess()
{
    return Link();
}

TSerialPortAccess* TfrmDeviceDataView::Link() const
{
    return FRun ? &FRun->Link() : nullptr;
}

QStringList TfrmDeviceDataView::JournalFiles() const
{
    return FRun ? FRun->JournalFiles() : QStringList();
}

QString TfrmDeviceDataView::StatusText() const
{
    return lblStatus->text();
}

QString TfrmDeviceDataView::PublishStatusText() const
{
    return lblPublishStatus ? lblPublishStatus->text() : QString();
}

void TfrmDeviceDataView::ShowPublishStatus(const QString& text)
{
    if (!lblPublishStatus) {
        if (text.isEmpty())
            return;
        auto* row = qobject_cast<QBoxLayout*>(lblStatus->parentWidget()->layout());
        lblPublishStatus = new QLabel(lblStatus->parentWidget());
        lblPublishStatus->setObjectName(QStringLiteral("lblPublishStatus"));
        if (row)
            row->insertWidget(row->indexOf(lblStatus) + 1, lblPublishStatus);
    }
    lblPublishStatus->setText(text);
    lblPublishStatus->setVisible(!text.isEmpty());
}

TAlarmSoundPlayer& TfrmDeviceDataView::AlarmPlayer()
{
    if (FAlarmPlayer)
        return *FAlarmPlayer;
    if (!FOwnAlarmPlayer)
        FOwnAlarmPlayer = TAlarmSoundPlayer::CreateDefault();
    return *FOwnAlarmPlayer;
}

// --- the link ---------------------------------------------------------------------------------

TLiveSettings TfrmDeviceDataView::LiveSettings()
{
    const TOptionValues& option = Options();
    TLiveSettings settings;
    settings.Port = option.SerialPort;
    if (FSessionPorts)
        settings.SessionPorts = FSessionPorts();
    settings.Unit = option.TempUnit;
    settings.SampleInterval = TMeasureSession::SampleIntervalFromOption(option.SampleInterval);
    settings.DontAta = option.DontAta;
    settings.KeepInterval = option.KeepInterval;
    settings.IdleTimes = option.IdleTimes;
    return settings;
}

bool TfrmDeviceDataView::OpenPort(const TLiveSettings& settings)
{
    // A save of the embedded view follows the current record: rows appended meanwhile would be
    // missing from its file.
    if (Busy()) {
        CheckBusy();
        return false;
    }
    FRun->SetSettings(settings);
    if (!FRun->Open()) {
        TPublicHelper::MessageBox(Dialogs(), LiveReadings::PortBusyText(*this, settings.Port, FRun->Link()),
                                  TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
        ActionList1Update();
        return false;
    }
    return true;
}

void TfrmDeviceDataView::ClosePort()
{
    if (FRun)
        FRun->Close();
}

void TfrmDeviceDataView::LineLost()
{
    // Back to idle with every reading kept; the user is told once the link has finished its
    // event. The silence goes: what the form leaves with stays in the status line.
    ShowSilence(false);
    ActionList1Update();
    LiveReadings::ReportDeviceLost(this, FRun->Link());
}

void TfrmDeviceDataView::AppendReading(int e, int raw)
{
    FRun->TakeReading(ThermoProtocol::TAtrReading{e, raw}, FRun->Now());
}

void TfrmDeviceDataView::ReadingTaken(const TLiveReading& reading)
{
    const TMeasureRecord record = LiveRecords::MakeRecord(reading, 0);
    const TOptionValues& option = Options();
    if (option.AlarmSound)
        LiveReadings::PlayAlarms(AlarmPlayer(), record.MeaValue, option.HighTempAlarm, option.LowTempAlarm);
    TfrmDataView* view = GetDataView();
    const int recNo = view->AppendData(record.Unit, record.Ems, record.Date, record.Time, record.MeaValue);
    FLastAlarms = ReadingAlarms::Check(record.MeaValue, option.HighTempAlarm, option.LowTempAlarm);
    if (recNo > 0) {
        // The alarm episodes of the readings: listed, saved beside the file, journaled.
        const int row = view->RecordCount() - 1;
        const QList<int> changed = view->Notes()->FeedAlarm(row, FLastAlarms.High, FLastAlarms.Low,
                                                            option.HighTempAlarm, option.LowTempAlarm);
        for (const int index : changed)
            FRun->JournalEpisode(view->Notes()->Notes().Episodes()[index], row);
    }
    // Readings from the thermometer's memory carry the time of the download only: on the time
    // axis they are shown by reading number.
    if (qobject_cast<TImportRun*>(FRun.get()))
        FDataView->Chart()->SetUntimedGroup(FDataView->DataSet()->GroupCount() - 1);
    ReadingAppended(reading.Formatted().Text);
}

void TfrmDeviceDataView::ShowJournalError(const QString& text)
{
    // The table keeps every reading; the run says once that the copy on disk is missing.
    const QString message = FormatLanguages(
        QStringLiteral("Message.JournalFailed"),
        QStringLiteral("The readings are kept in the table but cannot be written to the journal: %s"), {text});
    // Told after the reading's own work; the measurement goes on meanwhile.
    QTimer::singleShot(0, this, [this, message] {
        TPublicHelper::MessageBox(Dialogs(), message, TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
    });
}

void TfrmDeviceDataView::UpdateFootText()
{
    if (!FDataView)
        return;
    // No readings, no figures: an empty table has no maximum of 0.
    const QString text = FDataView->IsEmpty() ? QString()
                                              : LiveReadings::FootText(*this, FDataView->Max(), FDataView->Min(),
                                                                       FDataView->Avg(), FFootDate);
    FDataView->Chart()->SetFootText(text);
}

void TfrmDeviceDataView::ShowStatus(const QString& text)
{
    lblStatus->setText(text);
}

void TfrmDeviceDataView::ShowSilence(bool silent)
{
    if (!silent || !FRun) {
        lblStatus->clear();
        return;
    }
    lblStatus->setText(LiveReadings::NoAnswerText(*this, FRun->Link()));
}

// --- data view contract ---------------------------------------------------------------------

bool TfrmDeviceDataView::ReadBusy() const
{
    return TfrmBaseDataView::ReadBusy() || Running() || (FDataView && FDataView->Busy());
}

bool TfrmDeviceDataView::ReadIsEmpty() const
{
    return FDataView ? FDataView->IsEmpty() : true;
}

bool TfrmDeviceDataView::ReadConnected() const
{
    return FRun && FRun->Connected();
}

bool TfrmDeviceDataView::CheckBusy()
{
    TfrmBaseDataView::CheckBusy();
    const bool busy = Busy();
    if (busy) {
        if (Running())
            TPublicHelper::MessageBox(Dialogs(), RunningText(), TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
        else if (FDataView)
            FDataView->CheckBusy();
    }
    return busy;
}

QString TfrmDeviceDataView::SaveData()
{
    TfrmBaseDataView::SaveData();
    QString file = FDataView ? FDataView->SaveData() : QString();
    ActionList1Update();
    return file;
}

QString TfrmDeviceDataView::ExportData()
{
    TfrmBaseDataView::ExportData();
    QString file = FDataView ? FDataView->ExportData() : QString();
    ActionList1Update();
    return file;
}

void TfrmDeviceDataView::ClearData()
{
    TfrmBaseDataView::ClearData();
    // Cleared on purpose: the data set's announcement removes the journals too.
    if (FDataView)
        FDataView->ClearData();
    ActionList1Update();
}

void TfrmDeviceDataView::PrintChart()
{
    TfrmBaseDataView::PrintChart();
    if (FDataView)
        FDataView->PrintChart();
}

void TfrmDeviceDataView::PrintData()
{
    TfrmBaseDataView::PrintData();
    if (FDataView)
        FDataView->PrintData();
}

void TfrmDeviceDataView::ChangeTempUnit()
{
    TfrmBaseDataView::ChangeTempUnit();
    if (FDataView)
        FDataView->ChangeTempUnit();
}

void TfrmDeviceDataView::LanguageLoaded()
{
    TfrmBaseDataView::LanguageLoaded();
    if (FDataView)
        FDataView->LoadLanguage();
    UpdateFootText(); // its labels are the form's texts
}

void TfrmDeviceDataView::FormCloseQuery(bool& CanClose)
{
    TfrmBaseDataView::FormCloseQuery(CanClose);
    if (Busy())
        CanClose = TPublicHelper::MessageBox(Dialogs(), BusyCloseText(),
                                             TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONWARNING)
                   == TPublicHelper::IDYES;
}
