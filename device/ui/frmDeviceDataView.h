#pragma once

#include "forms/frmBaseDataView.h"

#include <QString>

#include <memory>
#include <vector>

class QAction;
class QFrame;
class QHBoxLayout;
class QLabel;
class QTimer;
class QToolButton;
class TAlarmSoundPlayer;
class TJournalLock;
class TReadingJournal;
class TfrmDataView;
class TSerialPortAccess;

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

// A work form that talks to the thermometer over the serial link and appends what it gets to an
// embedded data view (live measurement, import). It forwards the data view contract to that
// view, owns the link, the alarm sounds, the status line and the Save and Clear actions, and
// handles a lost device. The forms built on it say what "running" means for them, start and
// stop their own session and word their own warnings (texts are looked up in the section of
// the form's own class).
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

    // The player of the alarm sounds; the form's own one plays the shipped wave files. Tests
    // put a recording one in (the form does not take ownership; null restores its own).
    void SetAlarmPlayer(TAlarmSoundPlayer* player) { FAlarmPlayer = player; }

    // The journals holding the readings of this form that are not saved yet: the one being
    // written first (while the port is open), then those of earlier runs.
    QStringList JournalFiles() const;

protected:
    // True while the form's own work runs (measuring, importing).
    virtual bool Running() const = 0;
    // The warning CheckBusy shows while the form's own work runs.
    virtual QString RunningText() const = 0;
    // The question FormCloseQuery asks while the form is busy.
    virtual QString BusyCloseText() const = 0;
    // Hands text received from the thermometer to the session.
    virtual void ReceiveText(const QString& text) = 0;
    // Leaves the running work after the link lost the device (every reading is kept).
    virtual void LeaveOnDeviceLost() = 0;
    // Asked first when the link lost the device while running: true when the form goes on
    // running and waits for the device to come back (showing so itself), false (the default)
    // to leave through LeaveOnDeviceLost and tell the user.
    virtual bool ResumeOnDeviceLost();
    // Run once when the embedded view, and the link, are made.
    virtual void DataViewCreated(TfrmDataView& view);
    virtual void SerialPortAccessCreated(TSerialPortAccess& link);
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
    TSerialPortAccess* Link() const { return FSerialPortAccess.get(); }
    void ReleaseSerialPortAccess();

    // Opens the port of the options' SerialPort with an empty receive buffer. False, after
    // telling the user, when the form is busy or the port does not open.
    bool OpenPort();
    void ClosePort();
    // Formats a stored reading in the current unit, sounds the alarms, appends it to the
    // embedded view and renews the chart's foot lines.
    void AppendReading(int e, int raw);
    void ShowSilence(bool silent);
    // The chart's foot lines for the readings in the table (nothing while it is empty).
    void UpdateFootText();
    // Puts a text of the form's own in the status line (empty clears it).
    void ShowStatus(const QString& text);

    // --- building the components --------------------------------------------------------
    QAction* MakeAction(const char* name, const QString& caption);
    static QToolButton* MakeButton(QWidget* parent, const char* name, QAction* action);
    // The Save and Clear actions of the embedded view.
    void MakeDataActions();
    // Adds btnSave, btnClear and the status line to the bottom panel's row.
    void AddDataButtons(QFrame* panel, QHBoxLayout* row);
    // Lays the form out: the embedded view (once made) above the bottom panel.
    void PlaceBottomPanel(QFrame* panel);
    // Enables Save and Clear for the current state.
    void UpdateDataActions(bool busy);

private:
    // --- the journal of the readings not saved yet (frmDeviceDataViewJournal.cpp) -------------
    // Every reading that goes into the table also goes into a journal file, written through at
    // once, so a crash, a closed tab or a power loss loses nothing. A journal begins with the
    // first reading after the port opened and ends when the port closes; it stays (held by this
    // form) until the readings are saved or cleared, and stays on disk when the form goes.
    void JournalReading(int row);
    void EndJournal();
    void DiscardJournals();
    void ShowJournalError(const QString& text);

    void SerialPortAfterCommReceive(QObject* Sender);
    void SerialPortAfterCommEvent(QObject* Sender);
    void DeviceLost();
    TAlarmSoundPlayer& AlarmPlayer();

    TfrmDataView* FDataView = nullptr;
    std::unique_ptr<TSerialPortAccess> FSerialPortAccess;
    std::unique_ptr<TAlarmSoundPlayer> FOwnAlarmPlayer;
    TAlarmSoundPlayer* FAlarmPlayer = nullptr;
    QTimer* FActionTimer = nullptr;
    std::unique_ptr<TReadingJournal> FJournal;
    std::vector<std::unique_ptr<TJournalLock>> FEndedJournals;
    QTimer* FJournalTimer = nullptr;
    bool FJournalErrorShown = false;
    QString FFootDate; // the date line under the chart: the day of the last reading

    // Components, named as the language files address them.
    QToolButton* btnSave = nullptr;
    QToolButton* btnClear = nullptr;
    QLabel* lblStatus = nullptr;
    QAction* actClear = nullptr;
    QAction* actSave = nullptr;
};
