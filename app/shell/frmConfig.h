#pragma once

#include "device/core/ComPortAssignments.h"
#include "device/core/SerialDevices.h"
#include "forms/frmBusiness.h"
#include "settings/core/OptionsDraft.h"
#include "settings/core/PublishSettings.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QTreeWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TPublishKeyStore;

// "System config": the modal dialog in which the user edits the options (serial port,
// keep-alive of the serial link, alarm thresholds and their colours, temperature unit, alarm
// sound, "ATA" command, company name) and sees, read-only, the stored line settings, the
// settings the thermometer reported last and the user's number separators.
//
// The dialog edits a copy of the options (a draft, see EditDraft) and never writes the options
// itself: OK hands the edited copy to the draft's commit. The main window shows it with
// ShowModalForm and a draft whose commit refuses another unit while a view is busy, else
// writes Config.ini and sets the options, whose model announces the change.
//  - OK (mrOk) only when every edit passed the checks and the commit took the edited copy.
//  - Cancel, the close button or Escape (mrCancel) touch nothing: the options keep every value,
//    also when the unit radios converted the threshold edits.
//  - A check that fails shows its message and keeps the dialog open with the user's input.
//  - A commit that refuses keeps the dialog open with the user's input (the commit told why).
//  - A Config.ini that cannot be written: the options keep all their values, the message
//    "Unable to write to <path>" is shown and the dialog stays open, so the user may try again
//    or cancel. The result is never OK after such a failure. LastSaveError() holds the message.
//
// The port list shows "COM<n>" with the device behind it; OK stores the number n. When no
// port is selected (the stored port's adapter is unplugged, so it is not listed), OK keeps the
// stored SerialPort.
//
// Below the port list, the port set-up: every serial device of this computer (the adapters'
// /dev/serial/by-id/ names with the device behind each, and every other serial device the system
// reports), with its COM number and what the system says about it, and the devices mapped in
// Config.ini besides. "Assign" gives the selected device the number of the box beside it (the
// number's earlier device, and another number of the same device, let go); "Unassign" takes its
// own number away; "Other device..." names any path (a simulator's link), typed or chosen, and
// assigns it the first free number. The port list follows at once. OK writes the changes to
// section "SerialPorts" of Config.ini (see TComPortAssignments) before the options; every
// measurement opened afterwards uses them. Cancel writes nothing.
//
// Page "Publish": the MQTT broker the live measurements publish to (section "Publish" of
// Config.ini; nothing is published while the host is empty). Its checks follow those of the
// other pages: a host without blanks, port 1..65535, keep-alive 5..65535 s, and every file named
// (CA, certificate, key) existing and readable. The password field is never filled in and never
// reaches Config.ini: a password typed there goes, on OK and before the options are committed,
// to the key store (the desktop's, through QtKeychain, unless SetKeyStore gave another). When no
// key store answers the user is told why and may keep the password instead in the password file
// (readable by the user only, as the command line's --password-file); declining keeps the dialog
// open. An empty field leaves the stored password as it is. "Test connection" tries the broker
// with the page's values (and the typed password, else the stored one) on a thread of its own and
// shows the answer in words beside the button; the dialog stays responsive meanwhile.
class TfrmConfig : public TfrmBusiness, public TOptionsDraftEditor
{
    Q_OBJECT

public:
    explicit TfrmConfig(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmConfig() override;

    // The message of the last failed write of Config.ini by OK; empty when none failed.
    QString LastSaveError() const { return FLastSaveError; }

    // The options the dialog shows and what its OK does with the edited copy. Without a draft
    // the dialog edits the shared options and OK writes them to Config.ini and sets them.
    void EditDraft(const TOptionsDraft& draft) override;
    // The edited copy the last OK committed; the options the dialog opened with before that.
    const TOptionValues& Edited() const { return FEdited; }

    // Where OK stores a typed password (not owned; null: the desktop's key store).
    void SetKeyStore(TPublishKeyStore* store) { FKeyStore = store; }
    // The file offered when no key store answers (default: PublishKeychain::PasswordFile()).
    void SetPasswordFile(const QString& path) { FPasswordFile = path; }
    // "Test connection": the text of its last answer ("" before the first), and whether one runs.
    QString ConnectionTestText() const;
    bool ConnectionTestRunning() const { return FTestRunning; }
    // How long "Test connection" waits for the broker.
    static constexpr int ConnectionTestMs = 5000;

    // The port set-up's devices (default: TSerialDevices::Scan()) and its "Other device..."
    // question (default: a small dialog to type a path or choose a file; empty: cancelled).
    // A scan given once the dialog is made lists its devices at once.
    void SetDeviceScan(std::function<QList<TSerialDevice>()> scan);
    void SetOtherDeviceChooser(std::function<QString()> chooser) { FOtherDeviceChooser = std::move(chooser); }
    // COM numbers the program uses for this session only (the demo thermometer): the port set-up
    // does not offer them as free numbers.
    void SetSessionPorts(const TComPortMap::TMapping& ports);
    // The COM numbers as the port set-up has them now.
    const TComPortAssignments& PortAssignments() const { return FAssignments; }

    // Texts of numbers as the dialog shows and reads them (the user's decimal separator).
    static QString NumberText(double value);
    // The number in Text, or Fallback when Text is empty or no number.
    static double ReadNumber(const QString& Text, double Fallback);

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const TOptionValues& Current() const { return FDraft.Current(); }
    void FillSerialPorts();
    void LoadControls();
    bool ValidateControls();
    bool SaveControls();
    void btnSaveClick();
    void btnCancelClick();
    void rbtnTempUnit0Click();
    void pnlLowTempFontColorClick(QLabel* Panel);
    void SetPanelColor(QLabel* Panel, const QColor& Color);
    QColor PanelColor(const QLabel* Panel) const;
    void ShowError(const QString& Text);
    // --- port set-up (page "Serial Port") ---
    void BuildPortSetup(QWidget* page, QGridLayout* grid, int row);
    void FillDevices();
    QString SelectedDevice() const;
    void DeviceSelected();
    void btnAssignPortClick();
    void btnUnassignPortClick();
    void btnOtherDeviceClick();
    QString AskOtherDevice();
    // The port list and the devices anew after a change, keeping the selected port and device.
    void PortsChanged(const QString& select);
    // --- page "Publish" ---
    void BuildPublishPage();
    void LoadPublishControls();
    // The broker as the page shows it; a number that is not one keeps the options' value.
    TPublishSettings PublishControls() const;
    // The first failing check of the page, in words; empty when every value is good.
    QString PublishError() const;
    void ChoosePublishFile(QLineEdit* edit);
    // OK with a typed password: it goes to the key store (or the password file) first; Then
    // runs once it is stored.
    void StorePassword(const QString& password, const std::function<void()>& then);
    void SetPublishBusy(const QString& text);
    void btnPublishTestClick();
    void StartConnectionTest(const TPublishSettings& settings, const QString& password);
    void ConnectionTestDone(const QString& reason);
    TPublishKeyStore& KeyStore();

    TComPortAssignments FAssignments;
    std::function<QList<TSerialDevice>()> FDeviceScan;
    std::function<QString()> FOtherDeviceChooser;
    // Devices named by "Other device..." in this dialog: listed while the dialog lasts.
    QStringList FOtherDevices;
    TComPortMap::TMapping FSessionPorts;
    TOptionsDraft FDraft;
    TOptionValues FEdited;
    QString FLastSaveError;
    bool FUnitClickAttached = true;
    std::unique_ptr<TPublishKeyStore> FOwnKeyStore;
    TPublishKeyStore* FKeyStore = nullptr;
    QString FPasswordFile;
    // Numbers the key store's answers: one that comes after Cancel, or for an earlier OK, is
    // dropped.
    int FPasswordRequest = 0;
    bool FTestRunning = false;
    // What "Test connection" runs (on a thread of its own): empty when the broker took the
    // connection, else why not.
    using TConnectionTest = std::function<QString(const TPublishSettings& settings, const QString& password)>;
    TConnectionTest FConnectionTest;

    QTabWidget* pcOption = nullptr;
    QComboBox* cboSerialPort = nullptr;
    QLineEdit* edtBaudRate = nullptr;
    QLineEdit* edtDataBit = nullptr;
    QLineEdit* edtStopBit = nullptr;
    QLineEdit* edtParityBit = nullptr;
    QLineEdit* edtKeepInterval = nullptr;
    QLineEdit* edtIdleTimes = nullptr;
    QGroupBox* grpPortSetup = nullptr;
    QTreeWidget* lvDevices = nullptr;
    QSpinBox* edtAssignPort = nullptr;
    QPushButton* btnAssignPort = nullptr;
    QPushButton* btnUnassignPort = nullptr;
    QPushButton* btnOtherDevice = nullptr;
    QComboBox* cboMachineMode = nullptr;
    QComboBox* cboMachineMeasureMode = nullptr;
    QSpinBox* edtMachineLowTempAlarm = nullptr;
    QSpinBox* edtMachineHighTempAlarm = nullptr;
    QSpinBox* edtMachineEmissivity = nullptr;
    QLineEdit* edtLowTempAlarm = nullptr;
    QLineEdit* edtHighTempAlarm = nullptr;
    QLabel* pnlLowTempFontColor = nullptr;
    QLabel* pnlHighTempFontColor = nullptr;
    QRadioButton* rbtnTempUnit0 = nullptr;
    QRadioButton* rbtnTempUnit1 = nullptr;
    QRadioButton* rbtnAlarmSoundOn = nullptr;
    QRadioButton* rbtnAlarmSoundOff = nullptr;
    QCheckBox* chkDontAta = nullptr;
    QLineEdit* edtCompanyName = nullptr;
    QLineEdit* edtNumberDecimal = nullptr;
    QLineEdit* edtNumberThousand = nullptr;
    QLineEdit* edtPublishHost = nullptr;
    QLineEdit* edtPublishPort = nullptr;
    QCheckBox* chkPublishTls = nullptr;
    QLineEdit* edtPublishCaFile = nullptr;
    QLineEdit* edtPublishCertFile = nullptr;
    QLineEdit* edtPublishKeyFile = nullptr;
    QLineEdit* edtPublishUser = nullptr;
    QLineEdit* edtPublishPassword = nullptr;
    QLineEdit* edtPublishStation = nullptr;
    QLineEdit* edtPublishPrefix = nullptr;
    QLineEdit* edtPublishKeepAlive = nullptr;
    QPushButton* btnPublishTest = nullptr;
    QLabel* lblPublishTestResult = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
};
