/*
 * Shows and edits the program's options on tab pages for the serial port, the device's settings
 * (read only), the alarm thresholds, other values and publishing. It works on an options draft:
 * FormCreate loads the COM-port assignments from the configuration file, fills the port list and
 * the device list, and copies the draft's values into the controls. Saving checks every control,
 * stores a newly typed password in the key store (or, if the user agrees, in a file), then writes
 * the COM mapping and commits the draft, undoing the mapping when the commit fails. The connection
 * test runs on a thread of its own and reports back through the event loop; the port list and the
 * device list are refilled together after every assignment change.
 */
#include "app/shell/frmConfig.h"

#include "common/AppPaths.h"
#include "common/Notation.h"
#include "common/Temperature.h"
#include "device/core/ComPortMap.h"
#include "forms/FormColors.h"
#include "localization/ui/PublicHelper.h"
#include "localization/ui/UserDialogs.h"
#include "publish/core/MqttClient.h"
#include "publish/ui/PublishKeychain.h"
#include "settings/core/IniFile.h"
#include "settings/core/Option.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSysInfo>
#include <QTabWidget>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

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
    // With "," as decimal the pattern becomes [+-]?[0-9]*(,[0-9]*)?, which accepts "-12,5", "+"
    // and "" but not "12.5". The separator is escaped because a bare "." would match any
    // character.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]*(%1[0-9]*)?").arg(dec)),
                                           parent);
}

// An integer edit's value, or Fallback when its text is not an integer.
int ReadInteger(const QLineEdit* edit, int fallback)
{
    bool ok = false;
    // Blanks around the number are dropped; an empty text, "12a" or a number too large for int all
    // fail and give the fallback.
    const int value = edit->text().trimmed().toInt(&ok, 10);
    return ok ? value : fallback;
}

// A number in a message: fixed point, two decimals, the user's decimal separator.
QString MessageNumber(double value)
{
    // For example 36.6 becomes "36.60", or "36,60" when the user's decimal is a comma.
    QString text = QString::number(value, 'f', 2);
    text.replace(QLatin1Char('.'), Notation::EffectiveDecimal());
    return text;
}

} // namespace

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
        // When the user's decimal is not a point, a point in the text is refused rather than
        // guessed at: with a comma notation "1.5" gives Fallback, while "1,5" becomes "1.5" and
        // reads as 1.5.
        if (text.contains(QLatin1Char('.')))
            return Fallback;
        text.replace(dec, QStringLiteral("."));
    }
    QLocale c = QLocale::c();
    // The C locale with group separators refused means that, with a point decimal, "1,000" fails
    // and gives Fallback instead of 1000.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text, &ok);
    // Text that parses to an infinite or NaN value also gives Fallback, so callers only receive
    // finite numbers or their own fallback.
    return ok && std::isfinite(value) ? value : Fallback;
}

namespace {

// Without a draft: the shared options, committed as they are.
TOptionsDraft SharedOptionsDraft()
{
    // The commit callback writes the edited values into the shared options and always reports
    // success.
    return TOptionsDraft(TOption::Shared()->Value(), [](const TOptionValues& edited) {
        TOption::Shared()->Commit(edited);
        return true;
    });
}

} // namespace

TfrmConfig::TfrmConfig(QWidget* AOwner, QWidget* ADockParent)
    : TfrmBusiness(AOwner, ADockParent),
      FDraft(SharedOptionsDraft()),
      FEdited(FDraft.Current()),
      FConnectionTest([](const TPublishSettings& settings, const QString& password) {
          // The default test connects to the broker with the given settings and password, waiting
          // at most ConnectionTestMs; an empty answer means success.
          return MqttClient::TestConnection(settings, password, ConnectionTestMs);
      })
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    SetCaption(QStringLiteral("System config"));

    auto* main = new QVBoxLayout(this);
    main->setSizeConstraint(QLayout::SetFixedSize);
    pcOption = Named(new QTabWidget(this), "pcOption");
    // Every page's tab in sight: the dialog is as wide as its tab row.
    pcOption->setUsesScrollButtons(false);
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
    // The four line settings are shown but disabled; SaveControls still reads them back, so they
    // keep their loaded values.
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
    BuildPortSetup(tabSerialPort, serial, 7);
    serial->setRowStretch(8, 1);

    // Infrared thermometer: display only.
    auto* tabInfraredThermometer = Named(new QWidget(pcOption), "tabInfraredThermometer");
    pcOption->addTab(tabInfraredThermometer, QStringLiteral("Infrared Thermometer"));
    auto* machine = new QGridLayout(tabInfraredThermometer);
    cboMachineMode = Named(new QComboBox(tabInfraredThermometer), "cboMachineMode");
    cboMachineMeasureMode = Named(new QComboBox(tabInfraredThermometer), "cboMachineMeasureMode");
    cboMachineMeasureMode->addItems({QStringLiteral("EMS"), QStringLiteral("MAX"), QStringLiteral("MIN"),
                                     QStringLiteral("DIF"), QStringLiteral("AVG"), QStringLiteral("HAL"),
                                     QStringLiteral("LAL"), QStringLiteral("STO")});
    // The spin boxes clamp what they are set to: alarms to -200 to 18000 and emissivity to 10 to
    // 100.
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
    // The whole page is disabled, so these values are shown only; SaveControls does not read them
    // back.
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
        // A left click on either panel opens the colour chooser through eventFilter.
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
    // Each threshold with the unit it is in, which follows the unit chosen below.
    auto withUnit = [tabPCSoftware](QLineEdit* edit, const char* name) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(edit, 1);
        QLabel* unit = NewLabel(tabPCSoftware, name, Temperature::Symbol(TTempUnit::Celsius));
        row->addWidget(unit);
        return row;
    };
    pc->addLayout(withUnit(edtLowTempAlarm, "lblLowTempUnit"), 0, 1);
    pc->addWidget(pnlLowTempFontColor, 0, 2);
    pc->addWidget(NewLabel(tabPCSoftware, "lblHighTempAlarm", QStringLiteral("High Temp. Alarm")), 1, 0);
    pc->addLayout(withUnit(edtHighTempAlarm, "lblHighTempUnit"), 1, 1);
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
            // toggled fires for both radios when the choice changes; only the one turning checked
            // acts, so the labels are set and the conversion runs once per change.
            if (checked) {
                const QString unit = Temperature::Symbol(rbtnTempUnit0->isChecked() ? TTempUnit::Celsius
                                                                                    : TTempUnit::Fahrenheit);
                for (const char* name : {"lblLowTempUnit", "lblHighTempUnit"})
                    if (auto* label = findChild<QLabel*>(QLatin1String(name)))
                        label->setText(unit);
            }
            // While LoadControls sets the stored unit, FUnitClickAttached is false, so the labels
            // follow the unit but the stored thresholds are not converted.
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

    BuildPublishPage();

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

TfrmConfig::~TfrmConfig() = default;

// --- the port set-up ------------------------------------------------------------------------

namespace {

// The columns of the device list.
enum { colDevice, colPort, colAbout };
// Each device row keeps its device path in this role of its first column.
constexpr int DeviceRole = Qt::UserRole;
// The starting number handed to TComPortMap::FreeNumber when a device needs a free COM number.
constexpr int FirstOtherPort = 20;

} // namespace

void TfrmConfig::BuildPortSetup(QWidget* page, QGridLayout* grid, int row)
{
    grpPortSetup = Named(new QGroupBox(QStringLiteral("Devices on this computer"), page), "grpPortSetup");
    auto* box = new QGridLayout(grpPortSetup);
    lvDevices = Named(new QTreeWidget(grpPortSetup), "lvDevices");
    lvDevices->setColumnCount(3);
    lvDevices->setRootIsDecorated(false);
    lvDevices->setAllColumnsShowFocus(true);
    lvDevices->setUniformRowHeights(true);
    lvDevices->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDevices->setMinimumSize(560, 130);
    lvDevices->header()->setStretchLastSection(true);
    // The spin box shows the number with the COM prefix, such as "COM5", within 1 to 9999.
    edtAssignPort = NewNumberEdit(grpPortSetup, "edtAssignPort", 1, 9999);
    edtAssignPort->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    edtAssignPort->setPrefix(QStringLiteral("COM"));
    btnAssignPort = Named(new QPushButton(QStringLiteral("Assign"), grpPortSetup), "btnAssignPort");
    btnUnassignPort = Named(new QPushButton(QStringLiteral("Unassign"), grpPortSetup), "btnUnassignPort");
    btnOtherDevice = Named(new QPushButton(QStringLiteral("Other device\u2026"), grpPortSetup), "btnOtherDevice");
    for (QPushButton* button : {btnAssignPort, btnUnassignPort, btnOtherDevice})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(NewLabel(grpPortSetup, "lblAssignPort", QStringLiteral("Port")));
    buttons->addWidget(edtAssignPort);
    buttons->addWidget(btnAssignPort);
    buttons->addWidget(btnUnassignPort);
    buttons->addStretch();
    buttons->addWidget(btnOtherDevice);
    box->addWidget(lvDevices, 0, 0);
    box->addLayout(buttons, 1, 0);
    grid->addWidget(grpPortSetup, row, 0, 1, 3);

    // A new current row refreshes the enabled buttons and the proposed port number.
    connect(lvDevices, &QTreeWidget::currentItemChanged, this, [this] { DeviceSelected(); });
    connect(btnAssignPort, &QPushButton::clicked, this, [this] { btnAssignPortClick(); });
    connect(btnUnassignPort, &QPushButton::clicked, this, [this] { btnUnassignPortClick(); });
    connect(btnOtherDevice, &QPushButton::clicked, this, [this] { btnOtherDeviceClick(); });
}

void TfrmConfig::FillDevices()
{
    lvDevices->setHeaderLabels({GetLanguages(QStringLiteral("String.DeviceColumn"), QStringLiteral("Device")),
                                GetLanguages(QStringLiteral("String.PortColumn"), QStringLiteral("Port")),
                                GetLanguages(QStringLiteral("String.AboutColumn"), QStringLiteral("About"))});
    const QString absent = GetLanguages(QStringLiteral("String.PortAbsent"), QStringLiteral("(not connected)"));
    // "%s" in this text is replaced by the COM name chosen by rule.
    const QString byRule = GetLanguages(QStringLiteral("String.PortByRule"), QStringLiteral("%s (automatic)"));
    lvDevices->clear();
    QStringList listed;
    const auto add = [&](const QString& path, const QString& name, const QString& about, bool present) {
        auto* item = new QTreeWidgetItem(lvDevices);
        item->setData(colDevice, DeviceRole, path);
        item->setText(colDevice, name);
        item->setToolTip(colDevice, path);
        const int mapped = FAssignments.NumberOf(path);
        // A device with an assignment shows its COM name; otherwise a number found by rule is
        // shown greyed as "<name> (automatic)", and a device with neither leaves the Port column
        // empty.
        if (mapped > 0) {
            item->setText(colPort, TComPortMap::ComName(mapped));
        } else if (const int rule = TComPortMap::NumberForDevice(path, FAssignments.Mapping()); rule > 0) {
            item->setText(colPort, QString(byRule).replace(QStringLiteral("%s"), TComPortMap::ComName(rule)));
            item->setForeground(colPort, palette().brush(QPalette::Disabled, QPalette::Text));
        }
        // Present devices show their about text; absent ones add the "not connected" text,
        // standing alone when there is no about text.
        item->setText(colAbout, present ? about : (about.isEmpty() ? absent : about + QLatin1Char(' ') + absent));
        item->setToolTip(colAbout, item->text(colAbout));
        listed << path;
    };
    // A scan set through SetDeviceScan replaces the system scan.
    for (const TSerialDevice& device : FDeviceScan ? FDeviceScan() : TSerialDevices::Scan()) {
        QStringList about;
        if (device.IsLink())
            about << device.Target;
        if (!device.Description.isEmpty())
            about << device.Description;
        add(device.Path, device.Name(), about.join(QStringLiteral(" - ")), true);
    }
    // Mapped devices the scan did not find (a simulator's link, an adapter unplugged), and the
    // ones named here.
    QStringList others;
    // The mapped paths come first, then the devices added by hand during this dialog.
    for (const QString& path : FAssignments.Mapping())
        others << path;
    others += FOtherDevices;
    for (const QString& path : others) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        bool known = listed.contains(path);
        // A path is skipped when it is listed as it is or when its canonical path equals a listed
        // row's, so a link to a device already shown is not listed twice. A path that does not
        // exist has no canonical path and only matches exactly.
        for (int i = 0; !known && !canonical.isEmpty() && i < lvDevices->topLevelItemCount(); ++i)
            known = QFileInfo(lvDevices->topLevelItem(i)->data(colDevice, DeviceRole).toString()).canonicalFilePath()
                    == canonical;
        if (known)
            continue;
        // An extra row counts as present when its path exists, and shows the link's target when
        // the canonical path differs from the path.
        add(path, path, canonical.isEmpty() || canonical == path ? QString() : canonical, QFileInfo::exists(path));
    }
    lvDevices->resizeColumnToContents(colDevice);
    lvDevices->resizeColumnToContents(colPort);
    // Clearing removed the current row, so the buttons and the proposed number are refreshed here.
    DeviceSelected();
}

void TfrmConfig::SetDeviceScan(std::function<QList<TSerialDevice>()> scan)
{
    FDeviceScan = std::move(scan);
    // Before FormCreate the lists are not filled yet; FormCreate fills them, so only a created
    // form is refreshed here.
    if (Created())
        PortsChanged(SelectedDevice());
}

void TfrmConfig::SetSessionPorts(const TComPortMap::TMapping& ports)
{
    FSessionPorts = ports;
    if (Created())
        DeviceSelected();
}

QString TfrmConfig::SelectedDevice() const
{
    const QTreeWidgetItem* item = lvDevices->currentItem();
    return item ? item->data(colDevice, DeviceRole).toString() : QString();
}

void TfrmConfig::DeviceSelected()
{
    const QString device = SelectedDevice();
    const int mapped = FAssignments.NumberOf(device);
    btnAssignPort->setEnabled(!device.isEmpty());
    btnUnassignPort->setEnabled(mapped > 0);
    if (device.isEmpty())
        return;
    // The proposed number is the assigned one, else the one found by rule, else a free number from
    // FirstOtherPort that avoids the mapping and the ports of the session.
    int number = mapped > 0 ? mapped : TComPortMap::NumberForDevice(device, FAssignments.Mapping());
    if (number <= 0)
        number = TComPortMap::FreeNumber(FAssignments.Mapping(), {}, FSessionPorts.keys(), FirstOtherPort);
    // When no number is found, the spin box keeps its previous value.
    if (number > 0)
        edtAssignPort->setValue(number);
}

void TfrmConfig::PortsChanged(const QString& select)
{
    FillSerialPorts();
    FillDevices();
    // After the refill the row with the given path is selected again; when none matches, no row is
    // current.
    for (int i = 0; i < lvDevices->topLevelItemCount(); ++i)
        if (lvDevices->topLevelItem(i)->data(colDevice, DeviceRole).toString() == select)
            lvDevices->setCurrentItem(lvDevices->topLevelItem(i));
}

void TfrmConfig::btnAssignPortClick()
{
    const QString device = SelectedDevice();
    // When Assign refuses, the lists stay as they are.
    if (device.isEmpty() || !FAssignments.Assign(edtAssignPort->value(), device))
        return;
    PortsChanged(device);
}

void TfrmConfig::btnUnassignPortClick()
{
    const QString device = SelectedDevice();
    const int number = FAssignments.NumberOf(device);
    if (number <= 0)
        return;
    FAssignments.Unassign(number);
    PortsChanged(device);
}

void TfrmConfig::btnOtherDeviceClick()
{
    // A chooser set from outside replaces the prompt dialog; blanks around the answer are dropped
    // and an empty answer does nothing.
    const QString device = (FOtherDeviceChooser ? FOtherDeviceChooser() : AskOtherDevice()).trimmed();
    if (device.isEmpty())
        return;
    // A device without a number gets the first free one; when there is none or Assign refuses, the
    // device is not added. A device already mapped keeps its number.
    if (FAssignments.NumberOf(device) <= 0) {
        const int number = TComPortMap::FreeNumber(FAssignments.Mapping(), {}, FSessionPorts.keys(), FirstOtherPort);
        if (number <= 0 || !FAssignments.Assign(number, device))
            return;
    }
    // The path is kept for this dialog's lifetime, so the device stays listed even after it is
    // unassigned.
    if (!FOtherDevices.contains(device))
        FOtherDevices << device;
    PortsChanged(device);
}

QString TfrmConfig::AskOtherDevice()
{
    // The dialog lives on the stack and owns every widget created in it; exec runs it modally.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgOtherDevice"));
    dialog.setWindowTitle(GetLanguages(QStringLiteral("String.OtherDeviceTitle"), QStringLiteral("Other device")));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(GetLanguages(QStringLiteral("String.OtherDevicePrompt"),
                                              QStringLiteral("The path of a serial device or of a simulator's link:")),
                                 &dialog));
    auto* row = new QHBoxLayout;
    auto* path = new QLineEdit(&dialog);
    path->setMinimumWidth(360);
    path->setPlaceholderText(QStringLiteral("/tmp/irthermo-sim"));
    auto* browse = new QPushButton(
        GetLanguages(QStringLiteral("String.OtherDeviceBrowse"), QStringLiteral("Browse\u2026")), &dialog);
    browse->setAutoDefault(false);
    row->addWidget(path);
    row->addWidget(browse);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // The OK and Cancel texts are copied from the form's own buttons, so they follow the loaded
    // language.
    buttons->button(QDialogButtonBox::Ok)->setText(btnSave->text());
    buttons->button(QDialogButtonBox::Cancel)->setText(btnCancel->text());
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(browse, &QPushButton::clicked, &dialog, [this, path, &dialog] {
        TUserDialogs::TFileRequest request;
        // The file dialog starts in the temporary folder when the field is empty, otherwise in the
        // folder of the typed path.
        request.Folder = path->text().trimmed().isEmpty() ? QDir::tempPath()
                                                          : QFileInfo(path->text().trimmed()).absolutePath();
        const QString chosen = Dialogs().ChooseFile(&dialog, request);
        if (!chosen.isEmpty())
            path->setText(chosen);
    });
    // Cancel gives an empty path, which the caller treats as nothing chosen.
    return dialog.exec() == QDialog::Accepted ? path->text().trimmed() : QString();
}

void TfrmConfig::BuildPublishPage()
{
    auto* tabPublish = Named(new QWidget(pcOption), "tabPublish");
    pcOption->addTab(tabPublish, QStringLiteral("Publish"));
    auto* grid = new QGridLayout(tabPublish);
    edtPublishHost = NewEdit(tabPublish, "edtPublishHost", false);
    edtPublishPort = NewEdit(tabPublish, "edtPublishPort", true);
    chkPublishTls = Named(new QCheckBox(QStringLiteral("Use TLS"), tabPublish), "chkPublishTls");
    edtPublishCaFile = NewEdit(tabPublish, "edtPublishCaFile", false);
    edtPublishCertFile = NewEdit(tabPublish, "edtPublishCertFile", false);
    edtPublishKeyFile = NewEdit(tabPublish, "edtPublishKeyFile", false);
    edtPublishUser = NewEdit(tabPublish, "edtPublishUser", false);
    edtPublishPassword = NewEdit(tabPublish, "edtPublishPassword", false);
    edtPublishPassword->setEchoMode(QLineEdit::Password);
    edtPublishStation = NewEdit(tabPublish, "edtPublishStation", false);
    edtPublishStation->setPlaceholderText(QSysInfo::machineHostName());
    edtPublishPrefix = NewEdit(tabPublish, "edtPublishPrefix", false);
    edtPublishKeepAlive = NewEdit(tabPublish, "edtPublishKeepAlive", true);
    edtPublishPort->setMaxLength(5);
    edtPublishKeepAlive->setMaxLength(5);
    edtPublishHost->setMinimumWidth(220);

    int row = 0;
    // The field spans columns 1 and 2 unless a widget is given for column 2; each call moves on to
    // the next row.
    const auto line = [&](const char* name, const char* caption, QWidget* field, QWidget* after = nullptr) {
        grid->addWidget(NewLabel(tabPublish, name, QString::fromUtf8(caption)), row, 0);
        grid->addWidget(field, row, 1, 1, after ? 1 : 2);
        if (after)
            grid->addWidget(after, row, 2);
        ++row;
    };
    line("lblPublishHost", "Broker", edtPublishHost);
    line("lblPublishPort", "Port", edtPublishPort);
    grid->addWidget(chkPublishTls, row++, 1, 1, 2);
    const auto chooser = [&](const char* name, QLineEdit* edit) {
        auto* button = Named(new QPushButton(QStringLiteral("..."), tabPublish), name);
        // The button is as wide as its "..." text plus 16 pixels.
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
        connect(button, &QPushButton::clicked, this, [this, edit] { ChoosePublishFile(edit); });
        return button;
    };
    line("lblPublishCaFile", "CA file", edtPublishCaFile, chooser("btnPublishCaFile", edtPublishCaFile));
    line("lblPublishCertFile", "Certificate file", edtPublishCertFile,
         chooser("btnPublishCertFile", edtPublishCertFile));
    line("lblPublishKeyFile", "Key file", edtPublishKeyFile, chooser("btnPublishKeyFile", edtPublishKeyFile));
    line("lblPublishUser", "User", edtPublishUser);
    line("lblPublishPassword", "Password", edtPublishPassword);
    line("lblPublishStation", "Station", edtPublishStation);
    line("lblPublishPrefix", "Topic prefix", edtPublishPrefix);
    line("lblPublishKeepAlive", "Keep-alive", edtPublishKeepAlive,
         NewLabel(tabPublish, "lblPublishKeepAliveUnit", QStringLiteral("s")));
    btnPublishTest = Named(new QPushButton(QStringLiteral("Test connection"), tabPublish), "btnPublishTest");
    lblPublishTestResult = Named(new QLabel(tabPublish), "lblPublishTestResult");
    lblPublishTestResult->setWordWrap(true);
    lblPublishTestResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(btnPublishTest, row, 0);
    grid->addWidget(lblPublishTestResult, row, 1, 1, 2);
    ++row;
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    connect(btnPublishTest, &QPushButton::clicked, this, [this] { btnPublishTestClick(); });
}

void TfrmConfig::LoadPublishControls()
{
    const TPublishSettings& p = Current().Publish;
    edtPublishHost->setText(p.Host);
    edtPublishPort->setText(QString::number(p.Port));
    chkPublishTls->setChecked(p.Tls);
    edtPublishCaFile->setText(p.CaFile);
    edtPublishCertFile->setText(p.CertFile);
    edtPublishKeyFile->setText(p.KeyFile);
    edtPublishUser->setText(p.User);
    // The stored password is never loaded into the field; the field starts empty with an
    // "unchanged" hint, and an empty field at save time leaves the stored password alone.
    edtPublishPassword->clear();
    edtPublishPassword->setPlaceholderText(
        GetLanguages(QStringLiteral("String.PublishPasswordUnchanged"), QStringLiteral("(unchanged)")));
    edtPublishStation->setText(p.Station);
    edtPublishPrefix->setText(p.Prefix);
    edtPublishKeepAlive->setText(QString::number(p.KeepAlive));
}

TPublishSettings TfrmConfig::PublishControls() const
{
    // The result starts from the current publish settings, so an unparsable port or keep-alive
    // keeps its current value.
    TPublishSettings p = Current().Publish;
    p.Host = edtPublishHost->text().trimmed();
    p.Port = ReadInteger(edtPublishPort, p.Port);
    p.Tls = chkPublishTls->isChecked();
    p.CaFile = edtPublishCaFile->text().trimmed();
    p.CertFile = edtPublishCertFile->text().trimmed();
    p.KeyFile = edtPublishKeyFile->text().trimmed();
    // The user name is taken as typed, blanks included, unlike the trimmed fields around it.
    p.User = edtPublishUser->text();
    p.Station = edtPublishStation->text().trimmed();
    p.Prefix = edtPublishPrefix->text().trimmed();
    p.KeepAlive = ReadInteger(edtPublishKeepAlive, p.KeepAlive);
    return p;
}

QString TfrmConfig::PublishError() const
{
    const QString host = edtPublishHost->text().trimmed();
    // A host with inner blanks is refused; an empty host passes this check, and the test button
    // reports it separately.
    if (host.contains(QRegularExpression(QStringLiteral("\\s"))))
        return FormatLanguages(QStringLiteral("Message.PublishHostInvalid"),
                               QStringLiteral("Broker \"%s\" invalid: a host name holds no blanks."), {host});
    const auto inRange = [](const QLineEdit* edit, int lowest, int highest) {
        bool ok = false;
        const int value = edit->text().trimmed().toInt(&ok, 10);
        return ok && value >= lowest && value <= highest;
    };
    // An empty or non-numeric port fails the range check as well.
    if (!inRange(edtPublishPort, 1, 65535))
        return FormatLanguages(QStringLiteral("Message.PublishPortInvalid"),
                               QStringLiteral("Broker port \"%s\" invalid: 1 to 65535."),
                               {edtPublishPort->text().trimmed()});
    if (!inRange(edtPublishKeepAlive, OptionsTable::KeepAliveLowest, OptionsTable::KeepAliveHighest))
        return FormatLanguages(QStringLiteral("Message.PublishKeepAliveInvalid"),
                               QStringLiteral("Keep-alive \"%s\" invalid: %d to %d seconds."),
                               {edtPublishKeepAlive->text().trimmed(), QString::number(OptionsTable::KeepAliveLowest),
                                QString::number(OptionsTable::KeepAliveHighest)});
    for (const QLineEdit* edit : {edtPublishCaFile, edtPublishCertFile, edtPublishKeyFile}) {
        const QString path = edit->text().trimmed();
        const QFileInfo file(path);
        // An empty path is allowed; a path given must name a readable regular file.
        if (!path.isEmpty() && !(file.isFile() && file.isReadable()))
            return FormatLanguages(QStringLiteral("Message.PublishFileUnreadable"),
                                   QStringLiteral("The file \"%s\" does not exist or cannot be read."), {path});
    }
    return QString();
}

void TfrmConfig::ChoosePublishFile(QLineEdit* edit)
{
    TUserDialogs::TFileRequest request;
    request.Filter = QStringLiteral("*.pem *.crt *.key");
    request.Folder = QFileInfo(edit->text().trimmed()).absolutePath();
    // An empty field would otherwise resolve to the current directory, so in that case no folder
    // is requested.
    if (edit->text().trimmed().isEmpty())
        request.Folder.clear();
    const QString chosen = Dialogs().ChooseFile(this, request);
    if (!chosen.isEmpty())
        edit->setText(chosen);
}

TPublishKeyStore& TfrmConfig::KeyStore()
{
    // A key store set from outside is used first; otherwise the form creates its own keychain
    // store once and keeps it for its lifetime.
    if (FKeyStore)
        return *FKeyStore;
    if (!FOwnKeyStore)
        FOwnKeyStore = std::make_unique<TQtKeychainStore>();
    return *FOwnKeyStore;
}

void TfrmConfig::SetPublishBusy(const QString& text)
{
    const bool busy = !text.isEmpty();
    // A non-empty text marks the form busy: Save is disabled, the text shown and the busy cursor
    // set; an empty text undoes all three.
    btnSave->setEnabled(!busy);
    lblPublishTestResult->setText(text);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

QString TfrmConfig::ConnectionTestText() const
{
    // While a test runs the text is the progress message, so callers get an empty text until a
    // result arrives.
    return FTestRunning ? QString() : lblPublishTestResult->text();
}

void TfrmConfig::btnPublishTestClick()
{
    // Only one test runs at a time; clicks during a test are ignored.
    if (FTestRunning)
        return;
    if (edtPublishHost->text().trimmed().isEmpty()) {
        lblPublishTestResult->setText(GetLanguages(QStringLiteral("String.PublishNoHost"),
                                                   QStringLiteral("Enter the broker's host name first.")));
        return;
    }
    const QString error = PublishError();
    if (!error.isEmpty()) {
        lblPublishTestResult->setText(error);
        return;
    }
    const TPublishSettings settings = PublishControls();
    FTestRunning = true;
    btnPublishTest->setEnabled(false);
    btnPublishTest->parentWidget()->setCursor(Qt::BusyCursor);
    lblPublishTestResult->setText(FormatLanguages(QStringLiteral("String.PublishTesting"),
                                                  QStringLiteral("Connecting to %s:%d..."),
                                                  {settings.Host, QString::number(settings.Port)}));
    // A typed password is tested as it is; otherwise the stored one is read asynchronously, and
    // the test starts from the read's callback, whose second argument is not used here.
    const QString typed = edtPublishPassword->text();
    if (!typed.isEmpty()) {
        StartConnectionTest(settings, typed);
        return;
    }
    // A password file set on the form replaces the default password file.
    const QString file = FPasswordFile.isEmpty() ? PublishKeychain::PasswordFile() : FPasswordFile;
    PublishKeychain::ReadPassword(
        KeyStore(), settings, file, this,
        [this, settings](const QString& stored, const QString&) { StartConnectionTest(settings, stored); });
}

void TfrmConfig::StartConnectionTest(const TPublishSettings& settings, const QString& password)
{
    // The test waits for the broker (at most its limit) on a thread of its own; its answer comes
    // back through the event loop, and is dropped when the dialog is gone by then.
    QPointer<TfrmConfig> self(this);
    // The test function is copied into the thread, so the thread never touches the form; the
    // answer is posted to the application object and runs in the GUI thread, where the QPointer
    // tells whether the form still exists.
    TConnectionTest test = FConnectionTest;
    QThread* thread = QThread::create([self, test, settings, password] {
        const QString reason = test(settings, password);
        QMetaObject::invokeMethod(
            qApp,
            [self, reason] {
                if (self)
                    self->ConnectionTestDone(reason);
            },
            Qt::QueuedConnection);
    });
    // The thread deletes itself once it finishes, so the form does not keep it.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TfrmConfig::ConnectionTestDone(const QString& reason)
{
    // An empty reason means the broker accepted the connection.
    FTestRunning = false;
    btnPublishTest->setEnabled(true);
    btnPublishTest->parentWidget()->unsetCursor();
    lblPublishTestResult->setText(reason.isEmpty()
                                      ? GetLanguages(QStringLiteral("String.PublishTestOk"),
                                                     QStringLiteral("Connected: the broker took the connection."))
                                      : FormatLanguages(QStringLiteral("String.PublishTestFailed"),
                                                        QStringLiteral("No connection: %s"), {reason}));
}

void TfrmConfig::StorePassword(const QString& password, const std::function<void()>& then)
{
    // Each store request gets a new number, and btnCancelClick also raises the counter, so a late
    // answer is ignored: request 1 is started, Cancel raises the counter to 2, and the answer for
    // 1 then returns at once.
    const int request = ++FPasswordRequest;
    const TPublishSettings publish = PublishControls();
    SetPublishBusy(
        GetLanguages(QStringLiteral("String.PublishStoringPassword"), QStringLiteral("Storing the password...")));
    KeyStore().Write(
        PublishKeychain::Account(publish), password, this, [this, request, password, then](const QString& error) {
            if (request != FPasswordRequest)
                return;
            SetPublishBusy(QString());
            if (error.isEmpty()) {
                then();
                return;
            }
            // When the key store fails, the user is asked whether to keep the password in the file
            // instead; No leaves nothing stored and the dialog open.
            const QString file = FPasswordFile.isEmpty() ? PublishKeychain::PasswordFile() : FPasswordFile;
            const QString question = FormatLanguages(
                QStringLiteral("Message.PublishNoKeyStore"),
                QStringLiteral("No key store of the desktop answered (%s), so the password cannot be kept there.\n\n"
                               "Keep it instead in the file \"%s\", which only you can read (as the command line's "
                               "--password-file)? It is never written to Config.ini."),
                {error, file});
            const int answer = TPublicHelper::MessageBox(Dialogs(), question, QString(),
                                                         TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONWARNING);
            if (answer != TPublicHelper::IDYES)
                return;
            // A failed file write is shown as an error and then is not run, so the options are not
            // saved either.
            const QString failure = PublishKeychain::WritePasswordFile(file, password);
            if (!failure.isEmpty()) {
                ShowError(FormatLanguages(QStringLiteral("Message.PublishPasswordFileFailed"),
                                          QStringLiteral("The password file \"%s\" cannot be written: %s"),
                                          {file, failure}));
                return;
            }
            then();
        });
}

void TfrmConfig::EditDraft(const TOptionsDraft& draft)
{
    // The working copy is reset from the new draft; controls are reloaded only when the form
    // exists, as FormCreate loads them otherwise.
    FDraft = draft;
    FEdited = FDraft.Current();
    if (Created())
        LoadControls();
}

void TfrmConfig::FormCreate()
{
    TfrmBusiness::FormCreate();
    edtNumberDecimal->setText(Notation::Decimal());
    edtNumberThousand->setText(Notation::Thousand());
    // The assignments are read from the file on each creation; changes made in the dialog stay in
    // FAssignments until SaveControls writes them.
    FAssignments = TComPortAssignments::FromFile(AppPaths::ConfigFile());
    // The port list must be filled before LoadControls, which selects the stored port in it.
    FillSerialPorts();
    FillDevices();
    LoadControls();
    pcOption->setCurrentIndex(0);
}

void TfrmConfig::FillSerialPorts()
{
    // A list filled anew keeps the port chosen in it.
    const QVariant chosen = cboSerialPort->currentData();
    cboSerialPort->clear();
    const QString absent = GetLanguages(QStringLiteral("String.PortAbsent"), QStringLiteral("(not connected)"));
    for (const TComPort& port : TComPortMap::BuildPortList(TComPortMap::SystemPorts(), FAssignments.Mapping())) {
        QString text = port.Name + QStringLiteral("   ") + port.Detail();
        if (!port.Present)
            text += QLatin1Char(' ') + absent;
        cboSerialPort->addItem(text, port.Number);
    }
    if (chosen.isValid())
        cboSerialPort->setCurrentIndex(cboSerialPort->findData(chosen));
}

void TfrmConfig::LoadControls()
{
    const TOptionValues& o = Current();
    // A stored port that is not in the list leaves the combo without a selection, and SaveControls
    // then keeps the stored port.
    cboSerialPort->setCurrentIndex(cboSerialPort->findData(o.SerialPort));

    edtBaudRate->setText(QString::number(o.BaudRate));
    edtDataBit->setText(QString::number(o.DataBit));
    edtStopBit->setText(QString::number(o.StopBit));
    edtParityBit->setText(QString::number(o.ParityBit));
    edtKeepInterval->setText(QString::number(o.KeepInterval));
    edtIdleTimes->setText(QString::number(o.IdleTimes));

    edtMachineEmissivity->setValue(o.MachineEmissivity);
    edtMachineHighTempAlarm->setValue(o.MachineHighTempAlarm);
    edtMachineLowTempAlarm->setValue(o.MachineLowTempAlarm);
    const auto selectIndex = [](QComboBox* combo, int index) {
        // An index outside the combo's items clears the selection instead of selecting an item.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    };
    selectIndex(cboMachineMode, o.MachineMode);
    selectIndex(cboMachineMeasureMode, o.MachineMeasureMode);

    // The radios are set without converting the thresholds.
    FUnitClickAttached = false;
    if (o.TempUnit == TTempUnit::Celsius)
        rbtnTempUnit0->setChecked(true);
    else
        rbtnTempUnit1->setChecked(true);
    FUnitClickAttached = true;

    edtLowTempAlarm->setText(NumberText(o.LowTempAlarm));
    SetPanelColor(pnlLowTempFontColor, FormColors::ToQColor(o.LowTempColor));
    edtHighTempAlarm->setText(NumberText(o.HighTempAlarm));
    SetPanelColor(pnlHighTempFontColor, FormColors::ToQColor(o.HighTempColor));

    if (o.AlarmSound)
        rbtnAlarmSoundOn->setChecked(true);
    else
        rbtnAlarmSoundOff->setChecked(true);
    chkDontAta->setChecked(o.DontAta);
    edtCompanyName->setText(o.CompanyName);
    LoadPublishControls();
}

void TfrmConfig::rbtnTempUnit0Click()
{
    // The thresholds are read as typed (the stored values when unreadable) and converted by
    // Temperature::ConvertTo into the unit that is now checked.
    double low = ReadNumber(edtLowTempAlarm->text(), Current().LowTempAlarm);
    double high = ReadNumber(edtHighTempAlarm->text(), Current().HighTempAlarm);
    const TTempUnit unit = rbtnTempUnit0->isChecked() ? TTempUnit::Celsius : TTempUnit::Fahrenheit;
    low = Temperature::ConvertTo(unit, low);
    high = Temperature::ConvertTo(unit, high);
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
    // An empty result, such as from a cancelled chooser, or an invalid colour leaves the panel as
    // it is.
    const std::optional<QColor> chosen = Dialogs().ChooseColor(current, this);
    if (chosen && chosen->isValid())
        SetPanelColor(Panel, *chosen);
}

bool TfrmConfig::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left release on either colour panel is handled, and it is consumed; everything else
    // goes to the base class.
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
    TPublicHelper::MessageBox(Dialogs(), Text, QString(), TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
}

bool TfrmConfig::ValidateControls()
{
    const TOptionValues& o = Current();
    // The thresholds are read the same way SaveControls reads them, so the values checked here are
    // the values that will be saved.
    const double low = ReadNumber(edtLowTempAlarm->text(), o.LowTempAlarm);
    const double high = ReadNumber(edtHighTempAlarm->text(), o.HighTempAlarm);
    // Both thresholds must lie within -200 to 16500, and the low one must be below the high one.
    constexpr double kLowest = -200.0;
    constexpr double kHighest = 16500.0;

    struct TCheck
    {
        bool Failed;
        const char* Key;
        const char* Default;
        QStringList Args;
    };
    // All conditions are evaluated up front and checked in order; the first failure is shown and
    // ends the check. With low 50 and high 40 the range checks pass and the fifth check fails,
    // showing "50.00" and "40.00".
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
        {ReadInteger(edtKeepInterval, o.KeepInterval) <= 0,
         "Message.KeepIntervalInvalid",
         "Keep com port interval invalid.",
         {}},
        {ReadInteger(edtIdleTimes, o.IdleTimes) <= 0,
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
    // The publish fields are checked only after every option check has passed.
    const QString publishError = PublishError();
    if (!publishError.isEmpty()) {
        ShowError(publishError);
        return false;
    }
    return true;
}

bool TfrmConfig::SaveControls()
{
    if (!ValidateControls())
        return false;
    TOptionValues o = Current();
    // No port selected (its adapter is not plugged in): the stored port stays.
    if (cboSerialPort->currentIndex() >= 0) {
        bool ok = false;
        const int port = cboSerialPort->currentData().toInt(&ok);
        if (ok && port > 0)
            o.SerialPort = port;
    }
    // The disabled serial fields hold their loaded values, so they save back unchanged unless
    // their text cannot be read.
    o.BaudRate = ReadInteger(edtBaudRate, o.BaudRate);
    o.DataBit = ReadInteger(edtDataBit, o.DataBit);
    o.StopBit = ReadInteger(edtStopBit, o.StopBit);
    o.ParityBit = ReadInteger(edtParityBit, o.ParityBit);
    o.KeepInterval = ReadInteger(edtKeepInterval, o.KeepInterval);
    o.IdleTimes = ReadInteger(edtIdleTimes, o.IdleTimes);
    o.LowTempAlarm = ReadNumber(edtLowTempAlarm->text(), o.LowTempAlarm);
    o.HighTempAlarm = ReadNumber(edtHighTempAlarm->text(), o.HighTempAlarm);
    o.LowTempColor = FormColors::ToTColor(PanelColor(pnlLowTempFontColor));
    o.HighTempColor = FormColors::ToTColor(PanelColor(pnlHighTempFontColor));
    o.TempUnit = rbtnTempUnit0->isChecked() ? TTempUnit::Celsius : TTempUnit::Fahrenheit;
    o.AlarmSound = rbtnAlarmSoundOn->isChecked();
    o.DontAta = chkDontAta->isChecked();
    o.CompanyName = edtCompanyName->text();
    o.Publish = PublishControls();

    // The COM numbers first, then the options; either refused or failing leaves both as they were.
    const QString config = AppPaths::ConfigFile();
    // mappingSaved becomes true only when the mapping actually changed, so an unchanged mapping is
    // never rewritten on undo.
    bool mappingSaved = false;
    const auto undoMapping = [&] {
        if (!mappingSaved)
            return;
        // The undo writes the reversed mapping back; a failure here is swallowed so the first
        // error stays the one shown.
        try {
            FAssignments.Reversed().Save(config);
        } catch (const EIniFileException&) {
            // The file took the mapping a moment ago; what it holds now is said by the error shown.
        }
    };
    try {
        FAssignments.Save(config);
        mappingSaved = FAssignments.Changed();
        // A refused commit undoes the mapping and returns false without a message from here.
        if (!FDraft.Commit(o)) {
            undoMapping();
            return false;
        }
    } catch (const EIniFileException& error) {
        undoMapping();
        // The message stays in FLastSaveError until a later successful save clears it.
        FLastSaveError = error.Message();
        ShowError(error.Reason().isEmpty() ? FLastSaveError : FLastSaveError + QLatin1Char('\n') + error.Reason());
        return false;
    }
    // The mapping is marked saved and the working copy updated only after the file and the commit
    // both succeed.
    FAssignments.MarkSaved();
    FEdited = o;
    FLastSaveError.clear();
    return true;
}

void TfrmConfig::btnSaveClick()
{
    const QString password = edtPublishPassword->text();
    // Without a typed password the options are saved directly and the dialog closes with mrOk on
    // success.
    if (password.isEmpty()) {
        if (SaveControls())
            SetModalResult(mrOk);
        return;
    }
    // The password is stored before the options: a refusal keeps both as they were.
    if (!ValidateControls())
        return;
    // The controls are checked before the password is stored, so a failed check stores nothing;
    // after a successful store the field is cleared and the options are saved.
    StorePassword(password, [this] {
        edtPublishPassword->clear();
        if (SaveControls())
            SetModalResult(mrOk);
    });
}

void TfrmConfig::btnCancelClick()
{
    // Raising the counter makes any pending password answer return without doing anything.
    ++FPasswordRequest;
    SetModalResult(mrCancel);
    if (!IsShowModal())
        close();
}

void TfrmConfig::keyPressEvent(QKeyEvent* event)
{
    // Escape cancels and Return or Enter saves, but only without modifiers (the keypad's modifier
    // allowed); other keys go to the base class.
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
