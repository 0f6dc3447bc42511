#pragma once

#include "app/forms/frmBaseDataView.h"

#include <QString>

#include <memory>

class QAction;
class QFrame;
class QLabel;
class QSpinBox;
class QTimer;
class QToolButton;
class TAlarmSoundPlayer;
class TfrmDataView;
class TLEDFontNum;
class TMeasureSession;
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
// Tells the user, once the link has finished its event, that the line was lost and why; the
// readings already in the table stay.
void ReportDeviceLost(TfrmBaseDataView* form, const TSerialPortAccess& link);

} // namespace LiveReadings

// "Real time measure": polls the thermometer once a second, takes a reading every sample
// interval, shows it in seven-segment digits, sounds the alarms and appends every reading to
// an embedded data view. The tick and framing rules live in TMeasureSession; this form wires
// the session to the timer, the serial link, the data view, the display and the sounds.
class TfrmRealTimeMeasure : public TfrmBaseDataView
{
    Q_OBJECT

public:
    explicit TfrmRealTimeMeasure(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmRealTimeMeasure() override;

    // Opens the port of the options' SerialPort, sends "ATQ" and starts the measuring timer.
    // True when measuring (also when it already was); false with a message when the port
    // cannot be opened or the form is busy with something else.
    bool Start();
    // Stops a running measurement: keeps a complete reading still waiting, sends "ATU" and
    // closes the port.
    void Stop();
    bool Measuring() const;

    bool CheckBusy() override;
    QString SaveData() override;
    QString ExportData() override;
    void ClearData() override;
    void PrintChart() override;
    void PrintData() override;
    void ChangeTempUnit() override;

    // Enables and shows the actions for the current state (also run after every change).
    void ActionList1Update();

    // --- parts, for the main window and tests -------------------------------------------
    TfrmDataView* GetDataView();
    TSerialPortAccess* GetSerialPortAccess();
    TLEDFontNum* LedTemp() const { return ledTemp; }
    QLabel* TempLabel() const { return lblTemp; }
    QLabel* TempUnitLabel() const { return lblTempUnit; }
    QSpinBox* SampleRateEdit() const { return edtSampleRate; }
    QTimer* MeasureTimer() const { return FMeasureTimer; }
    // The status line: "No answer from the thermometer on COM3 (/dev/ttyUSB0)" while the
    // thermometer stays silent, else empty.
    QString StatusText() const;

    // The player of the alarm sounds; the form's own one plays the shipped wave files. Tests
    // put a recording one in (the form does not take ownership; null restores its own).
    void SetAlarmPlayer(TAlarmSoundPlayer* player) { FAlarmPlayer = player; }

protected:
    bool ReadBusy() const override;
    bool ReadIsEmpty() const override;
    bool ReadConnected() const override;
    void FormCreate() override;
    void FormCloseQuery(bool& CanClose) override;

private:
    void BuildLayout();
    void InitTempDisplay();
    void MeasureTimerTimer();
    void SerialPortAfterCommReceive(QObject* Sender);
    void SerialPortAfterCommEvent(QObject* Sender);
    void StopDevice();
    void DeviceLost();
    void AppendReading(int e, int raw);
    void ShowSilence(bool silent);
    TAlarmSoundPlayer& AlarmPlayer();

    TfrmDataView* FDataView = nullptr;
    std::unique_ptr<TSerialPortAccess> FSerialPortAccess;
    std::unique_ptr<TMeasureSession> FSession;
    std::unique_ptr<TAlarmSoundPlayer> FOwnAlarmPlayer;
    TAlarmSoundPlayer* FAlarmPlayer = nullptr;
    QTimer* FMeasureTimer = nullptr;
    QTimer* FActionTimer = nullptr;
    bool FStopping = false;

    // Components, named as the language files address them.
    QFrame* pnlBottom = nullptr;
    QToolButton* btnStart = nullptr;
    QToolButton* btnStop = nullptr;
    QLabel* lblSampleRate = nullptr;
    QSpinBox* edtSampleRate = nullptr;
    QLabel* lblSecond = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnClear = nullptr;
    QLabel* lblStatus = nullptr;
    QFrame* pnlTempLED = nullptr;
    TLEDFontNum* ledTemp = nullptr;
    QLabel* lblTemp = nullptr;
    QLabel* lblTempUnit = nullptr;
    QAction* actStart = nullptr;
    QAction* actStop = nullptr;
    QAction* actClear = nullptr;
    QAction* actSave = nullptr;
};
