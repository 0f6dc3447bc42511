#pragma once

#include "app/forms/frmBaseDataView.h"

#include <QString>

#include <memory>

class QAction;
class QFrame;
class QLabel;
class QTimer;
class QToolButton;
class TAlarmSoundPlayer;
class TfrmDataView;
class TImportSession;
class TSerialPortAccess;

// "Import data": asks the thermometer for the readings stored in its memory ("ATP"), waits for
// the whole block without holding up the window, appends one row per stored reading behind the
// rows already in the embedded data view and closes the port. The block rules live in
// TImportSession; this form wires the session to the serial link, a single-shot timer, the data
// view and the sounds.
class TfrmImport : public TfrmBaseDataView
{
    Q_OBJECT

public:
    explicit TfrmImport(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmImport() override;

    // Opens the port of the options' SerialPort and sends "ATP". True when importing (also
    // when it already was); false with a message when the port cannot be opened or the form is
    // busy with something else.
    bool Start();
    // Leaves a running import without rows and closes the port.
    void Stop();
    bool Importing() const;

    bool CheckBusy() override;
    QString SaveData() override;
    QString ExportData() override;
    void ClearData() override;
    void PrintChart() override;
    void PrintData() override;
    void ChangeTempUnit() override;

    void ActionList1Update();

    // --- parts, for the main window and tests -------------------------------------------
    TfrmDataView* GetDataView();
    TSerialPortAccess* GetSerialPortAccess();
    // The timer that makes the session look at the buffer again.
    QTimer* LookTimer() const { return FLookTimer; }
    // The status line: "No answer from the thermometer on COM3 (/dev/ttyUSB0)" while the
    // thermometer stays silent, else empty.
    QString StatusText() const;

    // The player of the alarm sounds (see TfrmRealTimeMeasure::SetAlarmPlayer).
    void SetAlarmPlayer(TAlarmSoundPlayer* player) { FAlarmPlayer = player; }

protected:
    bool ReadBusy() const override;
    bool ReadIsEmpty() const override;
    bool ReadConnected() const override;
    void FormCreate() override;
    void FormCloseQuery(bool& CanClose) override;

private:
    void BuildLayout();
    void SerialPortAfterCommReceive(QObject* Sender);
    void SerialPortAfterCommEvent(QObject* Sender);
    void SerialPortAfterKeepConnected(QObject* Sender);
    void DeviceLost();
    void Finished();
    void AppendReading(int e, int raw);
    void ShowSilence(bool silent);
    void ShowPortBusy();
    TAlarmSoundPlayer& AlarmPlayer();

    TfrmDataView* FDataView = nullptr;
    std::unique_ptr<TSerialPortAccess> FSerialPortAccess;
    std::unique_ptr<TImportSession> FSession;
    std::unique_ptr<TAlarmSoundPlayer> FOwnAlarmPlayer;
    TAlarmSoundPlayer* FAlarmPlayer = nullptr;
    QTimer* FLookTimer = nullptr;
    QTimer* FActionTimer = nullptr;

    // Components, named as the language files address them.
    QFrame* Panel3 = nullptr;
    QToolButton* btnStart = nullptr;
    QToolButton* btnStop = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnClear = nullptr;
    QLabel* lblStatus = nullptr;
    QAction* actStart = nullptr;
    QAction* actStop = nullptr;
    QAction* actClear = nullptr;
    QAction* actSave = nullptr;
};
