#pragma once

#include "forms/frmBusiness.h"
#include "settings/core/Option.h"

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
// The main window shows it with ShowModalForm and reacts to the result:
//  - OK (mrOk) only when every edit passed the checks and the options were changed and
//    written to Config.ini. The caller then compares TempUnit with the unit it saw before
//    and converts its views.
//  - Cancel, the close button or Escape (mrCancel) touch nothing: the options keep every value,
//    also when the unit radios converted the threshold edits.
//  - A check that fails shows its message and keeps the dialog open with the user's input.
//  - A Config.ini that cannot be written: the options get all their previous values back (in
//    memory nothing is left half changed), the message "Unable to write to <path>" is shown
//    and the dialog stays open, so the user may try again or cancel. The result is never OK
//    after such a failure, so the caller converts nothing. LastSaveError() holds the message.
//
// The port list shows "COM<n>" with the device behind it; OK stores the number n. When no
// port is selected (the stored port's adapter is unplugged, so it is not listed), OK keeps the
// stored SerialPort.
class TfrmConfig : public TfrmBusiness
{
    Q_OBJECT

public:
    explicit TfrmConfig(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmConfig() override;

    // The message of the last failed write of Config.ini by OK; empty when none failed.
    QString LastSaveError() const { return FLastSaveError; }

    // Asked by OK when the unit radios show another unit than the options hold, before
    // anything is stored: false (say, a view is busy and cannot convert its table; the guard
    // tells the user why) keeps the dialog open with nothing changed, so thresholds and unit
    // never go apart. Without a guard the change is allowed; an empty function removes it. The
    // main window gives the dialog it runs its guard.
    using TUnitChangeGuard = std::function<bool()>;
    void SetUnitChangeGuard(TUnitChangeGuard guard) { FUnitChangeGuard = std::move(guard); }

    // Texts of numbers as the dialog shows and reads them (the user's decimal separator).
    static QString NumberText(double value);
    // The number in Text, or Fallback when Text is empty or no number.
    static double ReadNumber(const QString& Text, double Fallback);

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TOption* AcquireOption();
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

    TOption* FOption = nullptr;
    QString FLastSaveError;
    TUnitChangeGuard FUnitChangeGuard;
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
