#include "app/shell/frmConfig.h"

#include "common/Notation.h"
#include "common/Temperature.h"
#include "device/core/ComPortMap.h"
#include "forms/FormColors.h"
#include "localization/core/LanguageOptionAccess.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/IniFile.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

TfrmConfig::TColorChooser& ColorChooser()
{
    static TfrmConfig::TColorChooser chooser;
    return chooser;
}

TfrmConfig::TUnitChangeGuard& UnitChangeGuard()
{
    static TfrmConfig::TUnitChangeGuard guard;
    return guard;
}

template <class T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption)
{
    return Named(new QLabel(caption, parent), name);
}

QLineEdit* NewEdit(QWidget* parent, const char* name, bool digitsOnly)
{
    auto* edit = Named(new QLineEdit(parent), name);
    if (digitsOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QSpinBox* NewNumberEdit(QWidget* parent, const char* name, int minimum, int maximum)
{
    auto* edit = Named(new QSpinBox(parent), name);
    edit->setRange(minimum, maximum);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return edit;
}

// A signed decimal number in the user's notation, as typed.
QValidator* NewNumberValidator(QObject* parent)
{
    const QString dec = QRegularExpression::escape(Notation::EffectiveDecimal());
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]*(%1[0-9]*)?").arg(dec)),
                                           parent);
}

// An integer edit's value, or Fallback when its text is not an integer.
int ReadInteger(const QLineEdit* edit, int fallback)
{
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok, 10);
    return ok ? value : fallback;
}

// A number in a message: fixed point, two decimals, the user's decimal separator.
QString MessageNumber(double value)
{
    QString text = QString::number(value, 'f', 2);
    text.replace(QLatin1Char('.'), Notation::EffectiveDecimal());
    return text;
}

// The options SaveControls writes, to put them back when Config.ini refuses the save.
struct TSavedOptions
{
    explicit TSavedOptions(const TOption* o)
        : SerialPort(o->SerialPort()),
          BaudRate(o->BaudRate()),
          DataBit(o->DataBit()),
          StopBit(o->StopBit()),
          ParityBit(o->ParityBit()),
          KeepInterval(o->KeepInterval()),
          IdleTimes(o->IdleTimes()),
          LowTempAlarm(o->LowTempAlarm()),
          HighTempAlarm(o->HighTempAlarm()),
          LowTempColor(o->LowTempColor()),
          HighTempColor(o->HighTempColor()),
          TempUnit(o->TempUnit()),
          AlarmSound(o->AlarmSound()),
          DontAta(o->DontAta()),
          CompanyName(o->CompanyName())
    {
    }

    void Restore(TOption* o) const
    {
        o->SetSerialPort(SerialPort);
        o->SetBaudRate(BaudRate);
        o->SetDataBit(DataBit);
        o->SetStopBit(StopBit);
        o->SetParityBit(ParityBit);
        o->SetKeepInterval(KeepInterval);
        o->SetIdleTimes(IdleTimes);
        o->SetLowTempAlarm(LowTempAlarm);
        o->SetHighTempAlarm(HighTempAlarm);
        o->SetLowTempColor(LowTempColor);
        o->SetHighTempColor(HighTempColor);
        o->SetTempUnit(TempUnit);
        o->SetAlarmSound(AlarmSound);
        o->SetDontAta(DontAta);
        o->SetCompanyName(CompanyName);
    }

    int SerialPort, BaudRate, DataBit, StopBit, ParityBit, KeepInterval, IdleTimes;
    double LowTempAlarm, HighTempAlarm;
    TColor LowTempColor, HighTempColor;
    std::uint8_t TempUnit;
    bool AlarmSound, DontAta;
    QString CompanyName;
};

} // namespace

void TfrmConfig::SetColorChooser(TColorChooser chooser)
{
    ColorChooser() = std::move(chooser);
}

void TfrmConfig::SetUnitChangeGuard(TUnitChangeGuard guard)
{
    UnitChangeGuard() = std::move(guard);
}

QString TfrmConfig::NumberText(double value)
{
    return Notation::ToLocal(Notation::FormatGeneral(value));
}

double TfrmConfig::ReadNumber(const QString& Text, double Fallback)
{
    QString text = Text.trimmed();
    if (text.isEmpty())
        return Fallback;
    const QString dec = Notation::EffectiveDecimal();
    if (dec != QLatin1String(".")) {
        if (text.contains(QLatin1Char('.')))
            return Fallback;
        text.replace(dec, QStringLiteral("."));
    }
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text, &ok);
    return ok && std::isfinite(value) ? value : Fallback;
}

TfrmConfig::TfrmConfig(QWidget* AOwner, QWidget* ADockParent) : TfrmBusiness(AOwner, ADockParent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    SetCaption(QStringLiteral("System config"));

    auto* main = new QVBoxLayout(this);
    main->setSizeConstraint(QLayout::SetFixedSize);
    pcOption = Named(new QTabWidget(this), "pcOption");
    main->addWidget(pcOption);

    // Serial port.
    auto* tabSerialPort = Named(new QWidget(pcOption), "tabSerialPort");
    pcOption->addTab(tabSerialPort, QStringLiteral("Serial Port"));
    auto* serial = new QGridLayout(tabSerialPort);
    cboSerialPort = Named(new QComboBox(tabSerialPort), "cboSerialPort");
    cboSerialPort->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cboSerialPort->setMinimumContentsLength(24);
    edtBaudRate = NewEdit(tabSerialPort, "edtBaudRate", true);
    edtDataBit = NewEdit(tabSerialPort, "edtDataBit", true);
    edtStopBit = NewEdit(tabSerialPort, "edtStopBit", false);
    edtParityBit = NewEdit(tabSerialPort, "edtParityBit", true);
    edtKeepInterval = NewEdit(tabSerialPort, "edtKeepInterval", true);
    edtIdleTimes = NewEdit(tabSerialPort, "edtIdleTimes", true);
    for (QLineEdit* edit : {edtBaudRate, edtDataBit, edtStopBit, edtParityBit})
        edit->setEnabled(false);
    serial->addWidget(NewLabel(tabSerialPort, "lblSerialPort", QStringLiteral("Serial Port")), 0, 0);
    serial->addWidget(cboSerialPort, 0, 1, 1, 2);
    serial->addWidget(NewLabel(tabSerialPort, "lblBaudRate", QStringLiteral("Baud Rate")), 1, 0);
    serial->addWidget(edtBaudRate, 1, 1);
    serial->addWidget(NewLabel(tabSerialPort, "lblDataBit", QStringLiteral("Data Bit")), 2, 0);
    serial->addWidget(edtDataBit, 2, 1);
    serial->addWidget(NewLabel(tabSerialPort, "lblStopBit", QStringLiteral("Stop Bit")), 3, 0);
    serial->addWidget(edtStopBit, 3, 1);
    serial->addWidget(NewLabel(tabSerialPort, "lblParityBit", QStringLiteral("Parity Bit")), 4, 0);
    serial->addWidget(edtParityBit, 4, 1);
    serial->addWidget(NewLabel(tabSerialPort, "lblKeepInterval", QStringLiteral("Keep Interval")), 5, 0);
    serial->addWidget(edtKeepInterval, 5, 1);
    serial->addWidget(NewLabel(tabSerialPort, "lblKeepIntervalUnit", QStringLiteral("ms")), 5, 2);
    serial->addWidget(NewLabel(tabSerialPort, "lblIdleTimes", QStringLiteral("Idle Times")), 6, 0);
    serial->addWidget(edtIdleTimes, 6, 1);
    serial->setRowStretch(7, 1);

    // Infrared thermometer: display only.
    auto* tabInfraredThermometer = Named(new QWidget(pcOption), "tabInfraredThermometer");
    pcOption->addTab(tabInfraredThermometer, QStringLiteral("Infrared Thermometer"));
    auto* machine = new QGridLayout(tabInfraredThermometer);
    cboMachineMode = Named(new QComboBox(tabInfraredThermometer), "cboMachineMode");
    cboMachineMeasureMode = Named(new QComboBox(tabInfraredThermometer), "cboMachineMeasureMode");
    cboMachineMeasureMode->addItems({QStringLiteral("EMS"), QStringLiteral("MAX"), QStringLiteral("MIN"),
                                     QStringLiteral("DIF"), QStringLiteral("AVG"), QStringLiteral("HAL"),
                                     QStringLiteral("LAL"), QStringLiteral("STO")});
    edtMachineLowTempAlarm = NewNumberEdit(tabInfraredThermometer, "edtMachineLowTempAlarm", -200, 18000);
    edtMachineHighTempAlarm = NewNumberEdit(tabInfraredThermometer, "edtMachineHighTempAlarm", -200, 18000);
    edtMachineEmissivity = NewNumberEdit(tabInfraredThermometer, "edtMachineEmissivity", 10, 100);
    machine->addWidget(NewLabel(tabInfraredThermometer, "lblITModel", QStringLiteral("Model")), 0, 0);
    machine->addWidget(cboMachineMode, 0, 1);
    machine->addWidget(NewLabel(tabInfraredThermometer, "lblITWorkMode", QStringLiteral("Work Mode")), 1, 0);
    machine->addWidget(cboMachineMeasureMode, 1, 1);
    machine->addWidget(NewLabel(tabInfraredThermometer, "lblITLowTempAlarm", QStringLiteral("Low Temp. Alarm")), 2, 0);
    machine->addWidget(edtMachineLowTempAlarm, 2, 1);
    machine->addWidget(NewLabel(tabInfraredThermometer, "lblITHighTempAlarm", QStringLiteral("High Temp. Alarm")), 3,
                       0);
    machine->addWidget(edtMachineHighTempAlarm, 3, 1);
    machine->addWidget(NewLabel(tabInfraredThermometer, "lblITEmissivity", QStringLiteral("Emissivity")), 4, 0);
    machine->addWidget(edtMachineEmissivity, 4, 1);
    machine->setRowStretch(5, 1);
    tabInfraredThermometer->setEnabled(false);

    // The program's own alarm settings.
    auto* tabPCSoftware = Named(new QWidget(pcOption), "tabPCSoftware");
    pcOption->addTab(tabPCSoftware, QStringLiteral("PC Software"));
    auto* pc = new QGridLayout(tabPCSoftware);
    edtLowTempAlarm = NewEdit(tabPCSoftware, "edtLowTempAlarm", false);
    edtHighTempAlarm = NewEdit(tabPCSoftware, "edtHighTempAlarm", false);
    edtLowTempAlarm->setValidator(NewNumberValidator(edtLowTempAlarm));
    edtHighTempAlarm->setValidator(NewNumberValidator(edtHighTempAlarm));
    pnlLowTempFontColor = NewLabel(tabPCSoftware, "pnlLowTempFontColor", QStringLiteral("Low Temp. font color"));
    pnlHighTempFontColor = NewLabel(tabPCSoftware, "pnlHighTempFontColor", QStringLiteral("High Temp. font color"));
    for (QLabel* panel : {pnlLowTempFontColor, pnlHighTempFontColor}) {
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setAlignment(Qt::AlignCenter);
        panel->setAutoFillBackground(true);
        panel->setMinimumWidth(140);
        panel->setCursor(Qt::PointingHandCursor);
        panel->installEventFilter(this);
    }
    auto* Panel1 = Named(new QWidget(tabPCSoftware), "Panel1");
    auto* unitLayout = new QHBoxLayout(Panel1);
    unitLayout->setContentsMargins(0, 0, 0, 0);
    rbtnTempUnit0 = Named(new QRadioButton(QStringLiteral("C"), Panel1), "rbtnTempUnit0");
    rbtnTempUnit1 = Named(new QRadioButton(QStringLiteral("F"), Panel1), "rbtnTempUnit1");
    unitLayout->addWidget(rbtnTempUnit0);
    unitLayout->addWidget(rbtnTempUnit1);
    unitLayout->addStretch();
    auto* Panel2 = Named(new QWidget(tabPCSoftware), "Panel2");
    auto* soundLayout = new QHBoxLayout(Panel2);
    soundLayout->setContentsMargins(0, 0, 0, 0);
    rbtnAlarmSoundOn = Named(new QRadioButton(QStringLiteral("On"), Panel2), "rbtnAlarmSoundOn");
    rbtnAlarmSoundOff = Named(new QRadioButton(QStringLiteral("Off"), Panel2), "rbtnAlarmSoundOff");
    soundLayout->addWidget(rbtnAlarmSoundOn);
    soundLayout->addWidget(rbtnAlarmSoundOff);
    soundLayout->addStretch();
    chkDontAta = Named(new QCheckBox(QStringLiteral("Don't send ATA command"), tabPCSoftware), "chkDontAta");
    pc->addWidget(NewLabel(tabPCSoftware, "lblLowTempAlarm", QStringLiteral("Low Temp. Alarm")), 0, 0);
    pc->addWidget(edtLowTempAlarm, 0, 1);
    pc->addWidget(pnlLowTempFontColor, 0, 2);
    pc->addWidget(NewLabel(tabPCSoftware, "lblHighTempAlarm", QStringLiteral("High Temp. Alarm")), 1, 0);
    pc->addWidget(edtHighTempAlarm, 1, 1);
    pc->addWidget(pnlHighTempFontColor, 1, 2);
    pc->addWidget(NewLabel(tabPCSoftware, "lblTempUnit", QStringLiteral("Unit")), 2, 0);
    pc->addWidget(Panel1, 2, 1, 1, 2);
    pc->addWidget(NewLabel(tabPCSoftware, "lblAlarmSound", QStringLiteral("Alarm Sound")), 3, 0);
    pc->addWidget(Panel2, 3, 1, 1, 2);
    pc->addWidget(NewLabel(tabPCSoftware, "lblAta", QStringLiteral("ATA")), 4, 0);
    pc->addWidget(chkDontAta, 4, 1, 1, 2);
    pc->setRowStretch(5, 1);
    // Either radio that becomes checked converts the thresholds.
    for (QRadioButton* radio : {rbtnTempUnit0, rbtnTempUnit1})
        connect(radio, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked && FUnitClickAttached)
                rbtnTempUnit0Click();
        });

    // Other.
    auto* tabOther = Named(new QWidget(pcOption), "tabOther");
    pcOption->addTab(tabOther, QStringLiteral("Other"));
    auto* other = new QGridLayout(tabOther);
    edtCompanyName = NewEdit(tabOther, "edtCompanyName", false);
    edtNumberDecimal = NewEdit(tabOther, "edtNumberDecimal", false);
    edtNumberThousand = NewEdit(tabOther, "edtNumberThousand", false);
    edtNumberDecimal->setEnabled(false);
    edtNumberThousand->setEnabled(false);
    other->addWidget(NewLabel(tabOther, "lblCompanyName", QStringLiteral("Company's Name")), 0, 0);
    other->addWidget(edtCompanyName, 0, 1);
    other->addWidget(NewLabel(tabOther, "lblNumberDecimal", QStringLiteral("Number decimal")), 1, 0);
    other->addWidget(edtNumberDecimal, 1, 1);
    other->addWidget(NewLabel(tabOther, "lblNumberThousand", QStringLiteral("Number thousand")), 2, 0);
    other->addWidget(edtNumberThousand, 2, 1);
    other->setRowStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSave = Named(new QPushButton(QStringLiteral("&Ok"), this), "btnSave");
    btnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    btnSave->setDefault(true);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

TfrmConfig::~TfrmConfig()
{
    // FormDestroy: the release writes Config.ini once more; a refused write is queued for the
    // general error handler, never thrown from here.
    if (FOption) {
        LanguageOptionAccess::Release(FOption);
        FOption = nullptr;
    }
}

TOption* TfrmConfig::AcquireOption()
{
    if (!FOption)
        FOption = LanguageOptionAccess::Acquire();
    return FOption;
}

void TfrmConfig::FormCreate()
{
    TfrmBusiness::FormCreate();
    edtNumberDecimal->setText(Notation::Decimal());
    edtNumberThousand->setText(Notation::Thousand());
    FillSerialPorts();
    LoadControls();
    pcOption->setCurrentIndex(0);
}

void TfrmConfig::FillSerialPorts()
{
    cboSerialPort->clear();
    const QString absent = GetLanguages(QStringLiteral("String.PortAbsent"), QStringLiteral("(not connected)"));
    for (const TComPort& port : TComPortMap::AvailablePorts()) {
        QString text = port.Name + QStringLiteral("   ") + port.Detail();
        if (!port.Present)
            text += QLatin1Char(' ') + absent;
        cboSerialPort->addItem(text, port.Number);
    }
}

void TfrmConfig::LoadControls()
{
    TOption* o = AcquireOption();
    cboSerialPort->setCurrentIndex(cboSerialPort->findData(o->SerialPort()));

    edtBaudRate->setText(QString::number(o->BaudRate()));
    edtDataBit->setText(QString::number(o->DataBit()));
    edtStopBit->setText(QString::number(o->StopBit()));
    edtParityBit->setText(QString::number(o->ParityBit()));
    edtKeepInterval->setText(QString::number(o->KeepInterval()));
    edtIdleTimes->setText(QString::number(o->IdleTimes()));

    edtMachineEmissivity->setValue(o->MachineEmissivity());
    edtMachineHighTempAlarm->setValue(o->MachineHighTempAlarm());
    edtMachineLowTempAlarm->setValue(o->MachineLowTempAlarm());
    const auto selectIndex = [](QComboBox* combo, int index) {
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    };
    selectIndex(cboMachineMode, o->MachineMode());
    selectIndex(cboMachineMeasureMode, o->MachineMeasureMode());

    // The radios are set without converting the thresholds.
    FUnitClickAttached = false;
    if (o->TempUnit() == Temperature::Celsius)
        rbtnTempUnit0->setChecked(true);
    else
        rbtnTempUnit1->setChecked(true);
    FUnitClickAttached = true;

    edtLowTempAlarm->setText(NumberText(o->LowTempAlarm()));
    SetPanelColor(pnlLowTempFontColor, FormColors::ToQColor(o->LowTempColor()));
    edtHighTempAlarm->setText(NumberText(o->HighTempAlarm()));
    SetPanelColor(pnlHighTempFontColor, FormColors::ToQColor(o->HighTempColor()));

    if (o->AlarmSound())
        rbtnAlarmSoundOn->setChecked(true);
    else
        rbtnAlarmSoundOff->setChecked(true);
    chkDontAta->setChecked(o->DontAta());
    edtCompanyName->setText(o->CompanyName());
}

void TfrmConfig::rbtnTempUnit0Click()
{
    TOption* o = AcquireOption();
    double low = ReadNumber(edtLowTempAlarm->text(), o->LowTempAlarm());
    double high = ReadNumber(edtHighTempAlarm->text(), o->HighTempAlarm());
    if (rbtnTempUnit0->isChecked()) {
        low = Temperature::F2C(low);
        high = Temperature::F2C(high);
    } else {
        low = Temperature::C2F(low);
        high = Temperature::C2F(high);
    }
    edtLowTempAlarm->setText(NumberText(low));
    edtHighTempAlarm->setText(NumberText(high));
}

void TfrmConfig::SetPanelColor(QLabel* Panel, const QColor& Color)
{
    QPalette colours = Panel->palette();
    colours.setColor(QPalette::WindowText, Color);
    Panel->setPalette(colours);
}

QColor TfrmConfig::PanelColor(const QLabel* Panel) const
{
    return Panel->palette().color(QPalette::WindowText);
}

void TfrmConfig::pnlLowTempFontColorClick(QLabel* Panel)
{
    const QColor current = PanelColor(Panel);
    std::optional<QColor> chosen;
    if (ColorChooser()) {
        chosen = ColorChooser()(current, this);
    } else {
        const QColor picked = QColorDialog::getColor(current, this);
        if (picked.isValid())
            chosen = picked;
    }
    if (chosen && chosen->isValid())
        SetPanelColor(Panel, *chosen);
}

bool TfrmConfig::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == pnlLowTempFontColor || watched == pnlHighTempFontColor)
        && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        pnlLowTempFontColorClick(static_cast<QLabel*>(watched));
        return true;
    }
    return TfrmBusiness::eventFilter(watched, event);
}

void TfrmConfig::ShowError(const QString& Text)
{
    TPublicHelper::MessageBox(Text, QString(), TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
}

bool TfrmConfig::ValidateControls()
{
    TOption* o = AcquireOption();
    const double low = ReadNumber(edtLowTempAlarm->text(), o->LowTempAlarm());
    const double high = ReadNumber(edtHighTempAlarm->text(), o->HighTempAlarm());
    constexpr double kLowest = -200.0;
    constexpr double kHighest = 16500.0;

    struct TCheck
    {
        bool Failed;
        const char* Key;
        const char* Default;
        QStringList Args;
    };
    const TCheck checks[] = {
        {std::isnan(low) || low < kLowest,
         "Message.LowTempAlarmTooLow",
         "Low temperature alarm value \"%f\" too low.",
         {MessageNumber(low)}},
        {low > kHighest,
         "Message.LowTempAlarmTooHigh",
         "Low temperature alarm value \"%f\" too high.",
         {MessageNumber(low)}},
        {std::isnan(high) || high < kLowest,
         "Message.HighTempAlarmTooLow",
         "High temperature alarm value \"%f\" too low.",
         {MessageNumber(high)}},
        {high > kHighest,
         "Message.HighTempAlarmTooHigh",
         "High temperature alarm value \"%f\" too high.",
         {MessageNumber(high)}},
        {low >= high,
         "Message.LowTempAlarmEqualOrGreaterHighTempAlarm",
         "Low temperature alarm value \"%f\" greater than or equal to High temperature alarm value \"%f\".",
         {MessageNumber(low), MessageNumber(high)}},
        {ReadInteger(edtKeepInterval, o->KeepInterval()) <= 0,
         "Message.KeepIntervalInvalid",
         "Keep com port interval invalid.",
         {}},
        {ReadInteger(edtIdleTimes, o->IdleTimes()) <= 0,
         "Message.IdleTimesInvalid",
         "Keep com port idle times invalid.",
         {}},
    };
    for (const TCheck& check : checks) {
        if (!check.Failed)
            continue;
        ShowError(FormatLanguages(QLatin1String(check.Key), QString::fromUtf8(check.Default), check.Args));
        return false;
    }
    return true;
}

bool TfrmConfig::SaveControls()
{
    if (!ValidateControls())
        return false;
    TOption* o = AcquireOption();
    const std::uint8_t unit = rbtnTempUnit0->isChecked() ? Temperature::Celsius : Temperature::Fahrenheit;
    if (unit != o->TempUnit() && UnitChangeGuard() && !UnitChangeGuard()())
        return false;
    const TSavedOptions previous(o);

    // No port selected (its adapter is not plugged in): the stored port stays.
    if (cboSerialPort->currentIndex() >= 0) {
        bool ok = false;
        const int port = cboSerialPort->currentData().toInt(&ok);
        if (ok && port > 0)
            o->SetSerialPort(port);
    }
    o->SetBaudRate(ReadInteger(edtBaudRate, o->BaudRate()));
    o->SetDataBit(ReadInteger(edtDataBit, o->DataBit()));
    o->SetStopBit(ReadInteger(edtStopBit, o->StopBit()));
    o->SetParityBit(ReadInteger(edtParityBit, o->ParityBit()));
    o->SetKeepInterval(ReadInteger(edtKeepInterval, o->KeepInterval()));
    o->SetIdleTimes(ReadInteger(edtIdleTimes, o->IdleTimes()));
    o->SetLowTempAlarm(ReadNumber(edtLowTempAlarm->text(), o->LowTempAlarm()));
    o->SetHighTempAlarm(ReadNumber(edtHighTempAlarm->text(), o->HighTempAlarm()));
    o->SetLowTempColor(FormColors::ToTColor(PanelColor(pnlLowTempFontColor)));
    o->SetHighTempColor(FormColors::ToTColor(PanelColor(pnlHighTempFontColor)));
    o->SetTempUnit(unit);
    o->SetAlarmSound(rbtnAlarmSoundOn->isChecked());
    o->SetDontAta(chkDontAta->isChecked());
    o->SetCompanyName(edtCompanyName->text());

    try {
        o->Save();
    } catch (const EIniFileException& error) {
        // The views were never converted: the options must not say otherwise.
        previous.Restore(o);
        FLastSaveError = error.Message();
        ShowError(error.Reason().isEmpty() ? FLastSaveError : FLastSaveError + QLatin1Char('\n') + error.Reason());
        return false;
    }
    FLastSaveError.clear();
    return true;
}

void TfrmConfig::btnSaveClick()
{
    if (SaveControls())
        SetModalResult(mrOk);
}

void TfrmConfig::btnCancelClick()
{
    SetModalResult(mrCancel);
    if (!IsShowModal())
        close();
}

void TfrmConfig::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Escape:
            btnCancel->click();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            btnSave->click();
            return;
        default:
            break;
        }
    }
    TfrmBusiness::keyPressEvent(event);
}
