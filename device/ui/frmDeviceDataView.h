#pragma once

#include "common/ReadingAlarms.h"
#include "device/core/ComPortMap.h"
#include "forms/frmBaseDataView.h"

#include <QString>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QTimer;
class QToolButton;
class TAlarmSoundPlayer;
class TfrmDataView;
class TLiveRun;
class TSerialPortAccess;
struct TLiveReading;
struct TLiveSettings;

// What both thermometer forms do with a reading once it is in the table: the alarm sounds and
// the two foot lines of the chart.
namespace LiveReadings {

// Plays the high sound when value > high (or the two cannot be compared) and the low sound
// when value >= low does not hold. Thresholds are in the current unit, as the options hold them.
void PlayAlarms(TAlarmSoundPlayer& player, double value, double high, double low);

// The chart's foot lines: "    MAX: 25.0    MIN: 20.0    AVG: 22.5" and "    DATE: yyyy-mm-dd",
// numbers with one decimal in the user's notation. Labels and the date line's format come
// from the form's language section.
QString FootText(const TfrmBaseDataView& form, double max, double min, double avg, const QString& date);

// The message for a port that did not open: the form's "Message.SerialPortBusy" with the port
// number, followed by the link's reason when it knows one.
QString PortBusyText(const TfrmBaseDataView& form, int port, const TSerialPortAccess& link);
// The status line while the thermometer is silent: "No answer from the thermometer on COM3
// (/dev/ttyUSB0)".
QString NoAnswerText(const TfrmBaseDataView& form, const TSerialPortAccess& link);
// Why the link lost its line, in the form's language: "the device /dev/ttyUSB0 was removed",
// or the system's words.
QString LineLossText(const TfrmBaseDataView& form, const TSerialPortAccess& link);
// Tells the user, once the link has finished its event, that the line was lost and why; the
// readings already in the table stay.
void ReportDeviceLost(TfrmBaseDataView* form, const TSerialPortAccess& link);

} // namespace LiveReadings

// A work form that shows what a live run (live/core: the link, the session, its timers and the
// journal) takes from the thermometer: it connects the run's readings to the embedded data
// view, the alarm sounds and the status line, and tells the user of a lost line. It forwards
// the data view contract to that view and owns the Save and Clear actions. The forms built on
// it make their own run, say what "running" means for them, start and stop it and word their
// own warnings (texts are looked up in the section of the form's own class). The forms read the
// options through the form's Options() only, and hand the run what it needs as its settings.
class TfrmDeviceDataView : public TfrmBaseDataView
{
    Q_OBJECT

public:
    explicit TfrmDeviceDataView(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmDeviceDataView() override;

    bool CheckBusy() override;
    QString SaveData() override;
    QString ExportData() override;
    void ClearData() override;
    void PrintChart() override;
    void PrintData() override;
    void ChangeTempUnit() override;

    // Enables and shows the actions for the current state (also run after every change).
    virtual void ActionList1Update() = 0;

    // --- parts, for the main window and tests -------------------------------------------
    TfrmDataView* GetDataView();
    TSerialPortAccess* GetSerialPortAccess();
    // The status line: "No answer from the thermometer on COM3 (/dev/ttyUSB0)" while the
    // thermometer stays silent, else empty.
    QString StatusText() const;
    // Beside it, while the readings are published: "Publishing", or "Broker unreachable, N
    // readings waiting"; empty (and no label at all) while nothing is published.
    QString PublishStatusText() const;

    // The player of the alarm sounds; the form's own one plays the shipped wave files. Tests
    // put a recording one in (the form does not take ownership; null restores its own).
    void SetAlarmPlayer(TAlarmSoundPlayer* player) { FAlarmPlayer = player; }

    // The journals holding the readings of this form that are not saved yet: the one being
    // written first (while the port is open), then those of earlier runs.
    QStringList JournalFiles() const;
    // The form's live run.
    TLiveRun* LiveRun() const { return FRun.get(); }
    // The alarms of the last reading taken (ReadingAlarms::Check against the options' limits).
    ReadingAlarms::TAlarms LastAlarms() const { return FLastAlarms; }

    // The COM numbers of this session only (the demo thermometer), over Config.ini's, as the
    // owner holds them; asked each time the port is opened. None set: Config.ini's alone.
    using TSessionPorts = std::function<TComPortMap::TMapping()>;
    void SetSessionPorts(TSessionPorts ports) { FSessionPorts = std::move(ports); }

protected:
    // True while the form's own work runs (measuring, importing).
    virtual bool Running() const = 0;
    // The warning CheckBusy shows while the form's own work runs.
    virtual QString RunningText() const = 0;
    // The question FormCloseQuery asks while the form is busy.
    virtual QString BusyCloseText() const = 0;
    // The run ended after its line was lost (every reading is kept): the status line is
    // cleared and the user told.
    virtual void LineLost();
    // Run once when the embedded view is made.
    virtual void DataViewCreated(TfrmDataView& view);
    // Run after a reading went into the table, with the reading as shown.
    virtual void ReadingAppended(const QString& text);

    bool ReadBusy() const override;
    bool ReadIsEmpty() const override;
    bool ReadConnected() const override;
    void FormCloseQuery(bool& CanClose) override;
    // The embedded data view is a form of its own: a language switch reaches it from here.
    void LanguageLoaded() override;

    // The embedded view and the link when they exist (else null).
    TfrmDataView* DataView() const { return FDataView; }
    TSerialPortAccess* Link() const;
    // Takes the form's run (once, from the constructor) and connects it to the form.
    void AttachRun(std::unique_ptr<TLiveRun> run);
    // The run goes (its own end: see the forms); the form hears nothing of it any more.
    void ReleaseRun();

    // The run's settings as the options hold them: port, unit, sample interval, "ATA" polling,
    // keep-alive.
    TLiveSettings LiveSettings();
    // Gives the run `settings` and opens its port with an empty receive buffer. False, after
    // telling the user, when the form is busy or the port does not open.
    bool OpenPort(const TLiveSettings& settings);
    void ClosePort();
    // A stored reading as the session gives it, taken now: through the run into the table.
    void AppendReading(int e, int raw);
    void ShowSilence(bool silent);
    // The chart's foot lines for the readings in the table (nothing while it is empty).
    void UpdateFootText();
    // Puts a text of the form's own in the status line (empty clears it).
    void ShowStatus(const QString& text);
    // The publishing status beside the status line; its label is made with the first text.
    void ShowPublishStatus(const QString& text);

    // --- building the components --------------------------------------------------------
    QAction* MakeAction(const char* name, const QString& caption);
    static QToolButton* MakeButton(QWidget* parent, const char* name, QAction* action);
    // The Save and Clear actions of the embedded view.
    void MakeDataActions();
    // Adds btnSave, btnClear and the status line to the bottom panel's row.
    void AddDataButtons(QFrame* panel, QHBoxLayout* row);
    // Adds the live chart's following to the row: btnFollow (keep the last N minutes in view,
    // remembered as the view choices FollowLive and FollowMinutes), cbxFollowMinutes and
    // btnPause (freezes the view while readings keep coming in).
    void AddFollowControls(QFrame* panel, QHBoxLayout* row);
    // Lays the form out: the embedded view (once made) above the bottom panel.
    void PlaceBottomPanel(QFrame* panel);
    // Enables Save and Clear for the current state.
    void UpdateDataActions(bool busy);

private:
    // A reading of the run: the alarms for its value, a row of the embedded view with the
    // reading's own time, the form's own display (ReadingAppended).
    void ReadingTaken(const TLiveReading& reading);
    // The run's journal (every reading on disk at once, until saved or cleared) cannot be
    // written: the user is told once, the readings go on.
    void ShowJournalError(const QString& text);
    TAlarmSoundPlayer& AlarmPlayer();
    // The chart follows as the follow controls say; they show its pause.
    void ApplyFollow();
    void ShowFollowState();

    TfrmDataView* FDataView = nullptr;
    std::unique_ptr<TLiveRun> FRun;
    TSessionPorts FSessionPorts;
    std::unique_ptr<TAlarmSoundPlayer> FOwnAlarmPlayer;
    TAlarmSoundPlayer* FAlarmPlayer = nullptr;
    QTimer* FActionTimer = nullptr;
    QString FFootDate; // the date line under the chart: the day of the last reading
    ReadingAlarms::TAlarms FLastAlarms;

    // Components, named as the language files address them.
    QToolButton* btnSave = nullptr;
    QToolButton* btnClear = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblPublishStatus = nullptr;
    QAction* actClear = nullptr;
    QAction* actSave = nullptr;
    QAction* actFollow = nullptr;
    QAction* actPause = nullptr;
    QComboBox* cbxFollowMinutes = nullptr;
};
