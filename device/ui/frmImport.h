#pragma once

#include "device/ui/frmDeviceDataView.h"

#include <QString>

#include <memory>

class QAction;
class QFrame;
class QTimer;
class QToolButton;
class TImportRun;

// "Import data": asks the thermometer for the readings stored in its memory ("ATP"), waits for
// the whole block without holding up the window, appends one row per stored reading behind the
// rows already in the embedded data view and closes the port. The import itself is a live run
// (TImportRun: the session, its look timer, the link and the journal); this form starts and
// stops it with the options' values and shows what it takes.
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
    QTimer* LookTimer() const;
    TImportRun* Run() const { return FRun; }

protected:
    bool Running() const override;
    QString RunningText() const override;
    QString BusyCloseText() const override;
    void DataViewCreated(TfrmDataView& view) override;
    void FormCreate() override;

private:
    void BuildLayout();
    // An import cut short (Stop, the line lost) kept the stored readings that arrived whole:
    // the status line says how many they are.
    void CutShort(int arrived);

    TImportRun* FRun = nullptr; // owned by the base

    // Components, named as the language files address them.
    QFrame* Panel3 = nullptr;
    QToolButton* btnStart = nullptr;
    QToolButton* btnStop = nullptr;
    QAction* actStart = nullptr;
    QAction* actStop = nullptr;
};
