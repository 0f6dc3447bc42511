#pragma once

#include "device/ui/frmDeviceDataView.h"

#include <QString>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QSpinBox;
class QTimer;
class QToolButton;
class TLEDFontNum;
class TLivePublishing;
class TMeasureRun;

// The live form's choice kept in section "Config" of Config.ini:
//   ResumeAfterUnplug=1   a measurement whose line dies waits for the thermometer and goes on
// Off when missing or unreadable. fileName empty: the program's Config.ini.
namespace RealTimeMeasureConfig {

bool ReadResumeAfterUnplug(const QString& fileName = QString());
// Keeps the rest of the file; false (and a queued error report) when it cannot be written.
bool WriteResumeAfterUnplug(bool value, const QString& fileName = QString());

} // namespace RealTimeMeasureConfig

// "Real time measure": polls the thermometer once a second, takes a reading every sample
// interval, shows it in seven-segment digits, sounds the alarms and appends every reading to
// an embedded data view. The measurement itself is a live run (TMeasureRun: the session, its
// timer, the link and the journal); this form starts and stops it with the options' values and
// shows what it takes in the data view, the display and the sounds.
//
// With "Resume when the thermometer is back" ticked, a line that dies while measuring does not
// end the measurement: the port is gone, the status line says the form waits for the
// thermometer, and every RetryIntervalMs the form tries to open the port again; once it opens,
// "ATQ" goes out and the readings go on into the same table. Stop while waiting ends the
// measurement with every reading kept (no "ATU": there is no line to send it on).
class TfrmRealTimeMeasure : public TfrmDeviceDataView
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
    // Measuring, with the line gone: waiting for the thermometer to come back.
    bool WaitingForDevice() const;

    static constexpr int RetryIntervalMs = 2000;

    // --- the port --------------------------------------------------------------------------
    // The port this form measures on: 0 (the default) follows the options' SerialPort, any
    // other number keeps the form on COM<port> whatever the options say. Label names the
    // thermometer for the user ("Oven"); it is shown, never sent.
    void SetPort(int port, const QString& label = QString());
    // COM<n> the next Start opens: the form's own port, else the options' SerialPort.
    int Port() const;
    bool HasOwnPort() const { return FPort > 0; }
    QString Label() const { return FLabel; }
    // "COM4 Oven": the port and the label, as the tab and the overview name the thermometer.
    QString PortName() const;
    // Asked at Start with the port about to be opened: the name of another place measuring on
    // it (a tab's title), or empty when it is free. A port in use is refused with a message
    // naming both. The owner of several measuring forms sets it; none: never refused.
    using TPortGuard = std::function<QString(int port)>;
    void SetPortGuard(TPortGuard guard) { FPortGuard = std::move(guard); }

    void ChangeTempUnit() override;

    void ActionList1Update() override;

    // --- parts, for the main window and tests -------------------------------------------
    TLEDFontNum* LedTemp() const { return ledTemp; }
    QLabel* TempLabel() const { return lblTemp; }
    QLabel* TempUnitLabel() const { return lblTempUnit; }
    QSpinBox* SampleRateEdit() const { return edtSampleRate; }
    QTimer* MeasureTimer() const;
    QTimer* RetryTimer() const;
    TMeasureRun* Run() const { return FRun; }
    QCheckBox* ResumeCheck() const { return chkResume; }
    // "Mark...": a note on the latest reading (Ctrl+M).
    QAction* MarkAction() const { return actMark; }
    // The alarm limits as the options hold them, with their unit, above the list of alarms.
    QLabel* LimitsLabel() const { return lblLimits; }
    // The digits' background and lit colour now: the alarm colour of the options while the
    // last reading is in alarm, readable on a light and on a dark desktop.
    QColor DigitsBackground() const;
    QColor DigitsColor() const;
    // The publishing of the readings: made while section "Publish" of the options names a
    // broker (see TLivePublishing), else null.
    TLivePublishing* Publishing() const { return FPublishing; }

protected:
    bool Running() const override;
    QString RunningText() const override;
    QString BusyCloseText() const override;
    void LineLost() override;
    void DataViewCreated(TfrmDataView& view) override;
    void ReadingAppended(const QString& text) override;
    void FormCreate() override;
    void changeEvent(QEvent* event) override;
    void LanguageLoaded() override;

private:
    void BuildLayout();
    void InitTempDisplay();
    // The line died and the run waits for it; it is back.
    void WaitingForResume();
    void Resumed();
    QString WaitingText() const;
    // The digits (or the plain text) show the last reading dimmed while it is no longer
    // current: from the loss of the line until the next reading.
    void ShowReadingCurrent(bool current);
    // The digits' colours for the last reading's alarms and the desktop's palette.
    void ApplyDigitColours();
    // The limits line: "High > 30.0 ℃   Low < 10.0 ℃".
    void ShowLimits();
    // A note on the latest reading, its text asked for.
    void MarkLatest();

    // Follows section "Publish" of the options: with a host, the run gets a publisher.
    void FollowPublishing(const TOptionValues& options);
    QString PublishStatusWords(const QString& text) const;

    TMeasureRun* FRun = nullptr; // owned by the base
    TLivePublishing* FPublishing = nullptr;
    bool FStopping = false;
    int FPort = 0;
    QString FLabel;
    TPortGuard FPortGuard;

    // Components, named as the language files address them.
    QFrame* pnlBottom = nullptr;
    QToolButton* btnStart = nullptr;
    QToolButton* btnStop = nullptr;
    QLabel* lblSampleRate = nullptr;
    QSpinBox* edtSampleRate = nullptr;
    QLabel* lblSecond = nullptr;
    QCheckBox* chkResume = nullptr;
    QFrame* pnlTempLED = nullptr;
    TLEDFontNum* ledTemp = nullptr;
    QLabel* lblTemp = nullptr;
    QLabel* lblTempUnit = nullptr;
    QAction* actStart = nullptr;
    QAction* actStop = nullptr;
    QAction* actMark = nullptr;
    QToolButton* btnMark = nullptr;
    QLabel* lblLimits = nullptr;
};
