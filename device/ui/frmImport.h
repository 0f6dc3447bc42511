#pragma once

#include "device/ui/frmDeviceDataView.h"

#include <QString>

#include <memory>

class QAction;
class QFrame;
class QTimer;
class QToolButton;
class TImportSession;

// "Import data": asks the thermometer for the readings stored in its memory ("ATP"), waits for
// the whole block without holding up the window, appends one row per stored reading behind the
// rows already in the embedded data view and closes the port. The block rules live in
// TImportSession; this form wires the session to the serial link, a single-shot timer, the data
// view and the sounds.
class TfrmImport : public TfrmDeviceDataView
{
    Q_OBJECT

public:
    explicit TfrmImport(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmImport() override;

    // Opens the port of the options' SerialPort and sends "ATP". True when importing (also
    // when it already was); false with a message when the port cannot be opened or the form is
    // busy with something else.
    bool Start();
    // Leaves a running import and closes the port. The stored readings that arrived whole go
    // into the table, and the status line says how many of them there were.
    void Stop();
    bool Importing() const;

    void ActionList1Update() override;

    // --- parts, for the main window and tests -------------------------------------------
    // The timer that makes the session look at the buffer again.
    QTimer* LookTimer() const { return FLookTimer; }

protected:
    bool Running() const override;
    QString RunningText() const override;
    QString BusyCloseText() const override;
    void ReceiveText(const QString& text) override;
    void LeaveOnDeviceLost() override;
    void DataViewCreated(TfrmDataView& view) override;
    void SerialPortAccessCreated(TSerialPortAccess& link) override;
    void FormCreate() override;

private:
    void BuildLayout();
    void SerialPortAfterKeepConnected(QObject* Sender);
    void Finished();
    // An import cut short (Stop, the line lost): ends the session keeping the stored readings
    // that arrived whole, ends their journal and says how many they are.
    void KeepCompleteReadings(bool deviceLost);

    std::unique_ptr<TImportSession> FSession;
    QTimer* FLookTimer = nullptr;

    // Components, named as the language files address them.
    QFrame* Panel3 = nullptr;
    QToolButton* btnStart = nullptr;
    QToolButton* btnStop = nullptr;
    QAction* actStart = nullptr;
    QAction* actStop = nullptr;
};
