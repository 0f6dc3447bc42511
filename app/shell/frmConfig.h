#pragma once

#include "forms/frmBusiness.h"
#include "settings/core/OptionsDraft.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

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

    TOptionsDraft FDraft;
    TOptionValues FEdited;
    QString FLastSaveError;
    bool FUnitClickAttached = true;

    QTabWidget* pcOption = nullptr;
    QComboBox* cboSerialPort = nullptr;
    QLineEdit* edtBaudRate = nullptr;
    QLineEdit* edtDataBit = nullptr;
    QLineEdit* edtStopBit = nullptr;
    QLineEdit* edtParityBit = nullptr;
    QLineEdit* edtKeepInterval = nullptr;
    QLineEdit* edtIdleTimes = nullptr;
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
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
};
