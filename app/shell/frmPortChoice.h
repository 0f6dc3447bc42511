#pragma once

#include "device/core/ComPortMap.h"
#include "forms/frmBusiness.h"

#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "New measurement on another port": the serial ports as the configuration dialog lists them
// (COM<n>, the device behind it, "(not connected)" for a mapped device that is absent) and an
// optional label naming the thermometer ("Oven"). OK opens a measurement on the port chosen.
class TfrmPortChoice : public TfrmBusiness
{
    Q_OBJECT

public:
    // The longest label kept; longer ones are cut.
    static constexpr int MaxLabelLength = 40;

    explicit TfrmPortChoice(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmPortChoice() override;

    // The ports offered, Current chosen when it is among them.
    void SetPorts(const QList<TComPort>& Ports, int Current);
    int PortCount() const;
    QString PortText(int Index) const;
    // The number of the port chosen; 0 when none is.
    int Port() const;
    void SetPort(int Port);
    // The label as typed, without blanks around it and control characters.
    QString Label() const;
    void SetLabel(const QString& Label);
    // Presses OK: a modal run ends with OK.
    void Accept();

    // Asks through Owner's dialogs (TUserDialogs::AskForm) for a port among Ports (Current
    // chosen first) and a label. False when cancelled or no port was chosen.
    static bool Ask(QWidget* Owner, const QList<TComPort>& Ports, int Current, int& Port, QString& Label);

protected:
    void LanguageLoaded() override;

private:
    void FillPorts();

    QList<TComPort> FPorts;
    bool FAccepted = false;

    // Components, named as the language files address them.
    QLabel* lblPort = nullptr;
    QComboBox* cboPort = nullptr;
    QLabel* lblLabel = nullptr;
    QLineEdit* edtLabel = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
