#pragma once

#include "device/ui/frmDeviceDataView.h"

#include <QString>

#include <memory>

class QAction;
class QFrame;
class QLabel;
class QSpinBox;
class QTimer;
class QToolButton;
class TLEDFontNum;
class TMeasureSession;

// "Real time measure": polls the thermometer once a second, takes a reading every sample
// interval, shows it in seven-segment digits, sounds the alarms and appends every reading to
// an embedded data view. The tick and framing rules live in TMeasureSession; this form wires
// the session to the timer, the serial link, the data view, the display and the sounds.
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

    void ChangeTempUnit() override;

    void ActionList1Update() override;

    // --- parts, for the main window and tests -------------------------------------------
    TLEDFontNum* LedTemp() const { return ledTemp; }
    QLabel* TempLabel() const { return lblTemp; }
    QLabel* TempUnitLabel() const { return lblTempUnit; }
    QSpinBox* SampleRateEdit() const { return edtSampleRate; }
    QTimer* MeasureTimer() const { return FMeasureTimer; }

protected:
    bool Running() const override;
    QString RunningText() const override;
    QString BusyCloseText() const override;
    void ReceiveText(const QString& text) override;
    void LeaveOnDeviceLost() override;
    void DataViewCreated(TfrmDataView& view) override;
    void ReadingAppended(const QString& text) override;
    void FormCreate() override;

private:
    void BuildLayout();
    void InitTempDisplay();
    void MeasureTimerTimer();
    void StopDevice();

    std::unique_ptr<TMeasureSession> FSession;
    QTimer* FMeasureTimer = nullptr;
    bool FStopping = false;

    // Components, named as the language files address them.
    QFrame* pnlBottom = nullptr;
    QToolButton* btnStart = nullptr;
    QToolButton* btnStop = nullptr;
    QLabel* lblSampleRate = nullptr;
    QSpinBox* edtSampleRate = nullptr;
    QLabel* lblSecond = nullptr;
    QFrame* pnlTempLED = nullptr;
    TLEDFontNum* ledTemp = nullptr;
    QLabel* lblTemp = nullptr;
    QLabel* lblTempUnit = nullptr;
    QAction* actStart = nullptr;
    QAction* actStop = nullptr;
};
