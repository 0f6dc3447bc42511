/*
 * Runs a live thermometer measurement in a tab and shows its readings. The constructor creates a
 * TMeasureRun, hands its ownership to the base through AttachRun and keeps a raw pointer to drive
 * it. FormCreate places the digit panel and the limits line in the embedded data view's left panel
 * and reacts to option changes. Start gathers its settings from the controls and the options, asks
 * the port guard, opens the port and starts the run. The run's signals, ReadingAppended and
 * LineLost then update the digits, their colours, the status line and the actions through
 * ActionList1Update.
 */
#include "device/ui/frmRealTimeMeasure.h"

#include "data/ui/ChartNotes.h"
#include "data/ui/frmDataView.h"
#include "device/core/MeasureSession.h"
#include "device/core/SerialPortAccess.h"
#include "device/core/ThermoProtocol.h"
#include "device/ui/LEDFontNum.h"
#include "device/ui/LivePublishing.h"
#include "forms/FormColors.h"
#include "live/core/MeasureRun.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/ConfigSection.h"
#include "settings/core/Option.h"
#include "settings/core/OptionsModel.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The digits' colours on a light desktop; BuildLayout starts with these, and ApplyDigitColours
// switches between them and the dark pair below.
const QColor LedGreen(0, 128, 0);
const QColor LedWhite(255, 255, 255);
// On a dark desktop: a dim green that does not glare, with light grey segments.
const QColor LedDarkGreen(0, 56, 0);
const QColor LedDarkWhite(225, 225, 225);

// Dark when the window colour's HSL lightness is below the middle of 0..255; a window of (40, 40,
// 40) has lightness 40 and counts as dark.
bool DarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

// WCAG contrast ratio of two colours (1 .. 21).
double Contrast(const QColor& a, const QColor& b)
{
    // Relative luminance: each sRGB channel is linearised, then weighted with green heaviest.
    // White gives 1 and black 0, so white against black is (1 + 0.05) / (0 + 0.05) = 21, and any
    // colour against itself gives 1.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The one key behind both the read and the write below, so the check box and the config file
// agree.
const QString ResumeKey = QStringLiteral("ResumeAfterUnplug");

} // namespace

namespace RealTimeMeasureConfig {

// Both functions hand the key to ConfigSection; the write passes a single key/value pair and
// returns its result unchanged.
bool ReadResumeAfterUnplug(const QString& fileName)
{
    return ConfigSection::ReadFlag(ResumeKey, fileName);
}

bool WriteResumeAfterUnplug(bool value, const QString& fileName)
{
    return ConfigSection::WriteFlags({{ResumeKey, value}}, fileName);
}

} // namespace RealTimeMeasureConfig

// The run's pointer is taken before AttachRun moves the unique_ptr away: after the move, run is
// empty. MeasureTimer and RetryTimer reach the timers through FRun, so they come after it is set.
TfrmRealTimeMeasure::TfrmRealTimeMeasure(QWidget* AOwner, QWidget* ADockParent)
    : TfrmDeviceDataView(AOwner, ADockParent)
{
    setWindowTitle(QStringLiteral("Real time measure"));
    auto run = std::make_unique<TMeasureRun>(TLiveSettings());
    FRun = run.get();
    AttachRun(std::move(run));
    MeasureTimer()->setObjectName(QStringLiteral("MeasureTimer"));
    RetryTimer()->setObjectName(QStringLiteral("RetryTimer"));
    RetryTimer()->setInterval(RetryIntervalMs);
    BuildLayout();

    // Settings the thermometer reports are copied into the shared options.
    connect(FRun, &TMeasureRun::settingsReceived, this, [this](const ThermoProtocol::TThermoSettings& settings) {
        ThermoProtocol::ApplyThermoSettings(settings, *GetSharedOption());
    });
    connect(FRun, &TMeasureRun::waitingForResume, this, [this] { WaitingForResume(); });
    connect(FRun, &TMeasureRun::resumed, this, [this] { Resumed(); });
    // When the run ends by itself, the silence mark is cleared and the actions are recomputed so
    // that Start shows again.
    connect(FRun, &TMeasureRun::ended, this, [this] {
        ShowSilence(false);
        ActionList1Update();
    });
}

// FStopping keeps Stop from repainting btnStop while the form is being torn down. The publisher
// was built on *FRun, so it is deleted before ReleaseRun lets the run go.
TfrmRealTimeMeasure::~TfrmRealTimeMeasure()
{
    // Closing the tab destroys the form without asking: a running measurement ends as the Stop
    // action ends it ("ATU", port closed), then the run goes.
    FStopping = true;
    Stop();
    delete FPublishing; // says "offline" while the run is still there
    FPublishing = nullptr;
    ReleaseRun();
}

// The run's tick timer is taken to be a TQtLiveTimer to reach the QTimer inside it, which the
// constructor names and configures.
QTimer* TfrmRealTimeMeasure::MeasureTimer() const
{
    return static_cast<TQtLiveTimer&>(FRun->TickTimer()).Timer();
}

QTimer* TfrmRealTimeMeasure::RetryTimer() const
{
    return static_cast<TQtLiveTimer&>(FRun->RetryTimer()).Timer();
}

void TfrmRealTimeMeasure::BuildLayout()
{
    // The actions come first: MakeButton binds each button to its action.
    actStart = MakeAction("actStart", QStringLiteral("Start to Measure"));
    actStop = MakeAction("actStop", QStringLiteral("Stop Measure"));
    actMark = MakeAction("actMark", QStringLiteral("Mark\u2026"));
    actMark->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    // Ctrl+M fires only while the focus is inside this form, so each tab marks its own readings.
    actMark->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    MakeDataActions();
    connect(actStart, &QAction::triggered, this, [this] { Start(); });
    connect(actStop, &QAction::triggered, this, [this] { Stop(); });
    connect(actMark, &QAction::triggered, this, [this] { MarkLatest(); });

    // The reading display; InitTempDisplay moves it into the data view's left panel.
    pnlTempLED = new QFrame(this);
    pnlTempLED->setObjectName(QStringLiteral("pnlTempLED"));
    pnlTempLED->setAutoFillBackground(true);
    // The starting green and white; ApplyDigitColours repaints the panel, the digits and the unit
    // once the desktop palette and the alarms are known.
    QPalette green = pnlTempLED->palette();
    green.setColor(QPalette::Window, LedGreen);
    green.setColor(QPalette::WindowText, LedWhite);
    pnlTempLED->setPalette(green);
    auto* ledLayout = new QHBoxLayout(pnlTempLED);
    ledLayout->setContentsMargins(6, 4, 6, 4);
    ledTemp = new TLEDFontNum(pnlTempLED);
    ledTemp->setObjectName(QStringLiteral("ledTemp"));
    ledTemp->SetBGColor(LedGreen);
    ledTemp->SetLightColor(LedWhite);
    ledTemp->SetDrawDarkColor(false);
    ledTemp->SetSpace(4);
    ledLayout->addWidget(ledTemp, 0, Qt::AlignVCenter);
    // The plain-text reading stays hidden unless FormCreate finds non-standard separators and
    // swaps it in for the digits.
    lblTemp = new QLabel(pnlTempLED);
    lblTemp->setObjectName(QStringLiteral("lblTemp"));
    QFont big = lblTemp->font();
    big.setPixelSize(53);
    big.setBold(true);
    lblTemp->setFont(big);
    lblTemp->hide();
    ledLayout->addWidget(lblTemp, 0, Qt::AlignVCenter);
    ledLayout->addStretch(1);
    lblTempUnit = new QLabel(pnlTempLED);
    lblTempUnit->setObjectName(QStringLiteral("lblTempUnit"));
    ledLayout->addWidget(lblTempUnit, 0, Qt::AlignTop | Qt::AlignRight);

    pnlBottom = new QFrame(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(4, 2, 4, 2);
    btnStart = MakeButton(pnlBottom, "btnStart", actStart);
    btnStop = MakeButton(pnlBottom, "btnStop", actStop);
    bottom->addWidget(btnStart);
    bottom->addWidget(btnStop);
    lblSampleRate = new QLabel(QStringLiteral("Sample Rate"), pnlBottom);
    lblSampleRate->setObjectName(QStringLiteral("lblSampleRate"));
    bottom->addWidget(lblSampleRate);
    // The rate: digits only, changed with the arrows (the text itself is read-only).
    edtSampleRate = new QSpinBox(pnlBottom);
    edtSampleRate->setObjectName(QStringLiteral("edtSampleRate"));
    // The range comes from the session's limits. The 3 is only a starting value that
    // InitTempDisplay replaces with the options' interval.
    edtSampleRate->setRange(TMeasureSession::MinSampleInterval, TMeasureSession::MaxSampleInterval);
    edtSampleRate->setValue(3);
    // The spin box's inner line edit is made read-only so the value changes only through the
    // arrows; at most 4 characters are shown.
    if (auto* text = edtSampleRate->findChild<QLineEdit*>()) {
        text->setReadOnly(true);
        text->setMaxLength(4);
    }
    bottom->addWidget(edtSampleRate);
    lblSecond = new QLabel(QStringLiteral("sec"), pnlBottom);
    lblSecond->setObjectName(QStringLiteral("lblSecond"));
    bottom->addWidget(lblSecond);
    chkResume = new QCheckBox(QStringLiteral("Resume when the thermometer is back"), pnlBottom);
    chkResume->setObjectName(QStringLiteral("chkResume"));
    // The check box starts from the stored flag.
    chkResume->setChecked(RealTimeMeasureConfig::ReadResumeAfterUnplug());
    // Stored as soon as the user changes it: it is read when a line dies, maybe hours later.
    connect(chkResume, &QCheckBox::toggled, this, [this](bool checked) {
        RealTimeMeasureConfig::WriteResumeAfterUnplug(checked);
        FRun->SetResumeAfterUnplug(checked);
    });
    bottom->addWidget(chkResume);
    btnMark = MakeButton(pnlBottom, "btnMark", actMark);
    bottom->addWidget(btnMark);
    AddFollowControls(pnlBottom, bottom);
    AddDataButtons(pnlBottom, bottom);
    PlaceBottomPanel(pnlBottom);
}

// The base's FormCreate runs first. The choice between digits and plain text is made here, before
// InitTempDisplay writes the starting text into both.
void TfrmRealTimeMeasure::FormCreate()
{
    TfrmDeviceDataView::FormCreate();
    // The digits are drawn in standard notation; a user with other separators reads the
    // reading as plain text in their own notation instead.
    if (TPublicHelper::NumberDecimal() != QLatin1String(".") || TPublicHelper::NumberThousand() != QLatin1String(",")) {
        ledTemp->hide();
        lblTemp->show();
    }
    InitTempDisplay();
    ActionList1Update();
    FollowPublishing(Options());
    // Every option change re-applies publishing with the new values, not the old ones.
    connect(OptionsModel(), &TOptionsModel::changed, this, [this](const TOptionValues&, const TOptionValues& after) {
        FollowPublishing(after);
        // New limits or alarm colours are shown at once.
        ShowLimits();
        ApplyDigitColours();
    });
}

// Only the two fixed English texts are translated. The regular expression is built once, and for
// "Broker unreachable, 12 readings waiting" it captures "12" and passes it to the translated
// pattern. Any other text is returned unchanged.
QString TfrmRealTimeMeasure::PublishStatusWords(const QString& text) const
{
    // The publisher's two texts, in the form's language.
    if (text == QLatin1String("Publishing"))
        return GetLanguages(QStringLiteral("String.Publishing"), QStringLiteral("Publishing"));
    static const QRegularExpression waiting(QStringLiteral("^Broker unreachable, (\\d+) readings waiting$"));
    const QRegularExpressionMatch match = waiting.match(text);
    if (match.hasMatch())
        return FormatLanguages(QStringLiteral("String.BrokerUnreachable"),
                               QStringLiteral("Broker unreachable, %d readings waiting"), {match.captured(1)});
    return text;
}

// The publisher is created only when publishing is enabled. Once it exists, it is not deleted
// here, and every later call passes the options to Apply, whether enabled or not.
void TfrmRealTimeMeasure::FollowPublishing(const TOptionValues& options)
{
    if (!FPublishing) {
        if (!options.Publish.Enabled())
            return;
        FPublishing = new TLivePublishing(*FRun, this);
        connect(FPublishing, &TLivePublishing::statusChanged, this,
                [this](const QString& text) { ShowPublishStatus(PublishStatusWords(text)); });
        connect(FPublishing, &TLivePublishing::passwordRefused, this, [this](const QString& why) {
            TPublicHelper::MessageBox(Dialogs(), why, QString(), TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
        });
    }
    // A tab of its own is published under its label, or its port; the first tab under the port
    // the options name.
    const int port = FPort > 0 ? FPort : options.SerialPort;
    FPublishing->Apply(options, FLabel.isEmpty() ? QStringLiteral("COM%1").arg(port) : FLabel);
}

// When the left panel's layout is not a QVBoxLayout, the digit panel is not moved and no limits
// label is created.
void TfrmRealTimeMeasure::InitTempDisplay()
{
    const TOptionValues& option = Options();
    edtSampleRate->setValue(TMeasureSession::SampleIntervalFromOption(option.SampleInterval));

    TfrmDataView* view = GetDataView();
    if (auto* left = qobject_cast<QVBoxLayout*>(view->LeftPanel()->layout()))
        left->insertWidget(0, pnlTempLED);
    view->show();

    ledTemp->SetWordWidth(28);
    ledTemp->SetWordHeight(48);
    ledTemp->SetThick(6);
    const bool fahrenheit = option.TempUnit == TTempUnit::Fahrenheit;
    // The starting reading is zero in the options' unit: "00.0" in Celsius, and its Fahrenheit
    // equivalent "32.0".
    const QString zero = fahrenheit ? QStringLiteral("32.0") : QStringLiteral("00.0");
    ledTemp->SetText(zero);
    lblTemp->setText(TPublicHelper::ConvertNumberLocal(zero));
    lblTempUnit->setText(Temperature::Symbol(option.TempUnit));
    QFont unitFont = lblTempUnit->font();
    unitFont.setPointSize(15);
    unitFont.setBold(true);
    lblTempUnit->setFont(unitFont);
    QPalette unitColor = lblTempUnit->palette();
    // The unit symbol takes the digits' lit colour, so it matches them before the first reading.
    unitColor.setColor(QPalette::WindowText, ledTemp->LightColor());
    lblTempUnit->setPalette(unitColor);

    // Under the digits: the limits, then the alarms and notes of the readings.
    view->NotesList(true); // the last widget of the panel
    if (auto* left = qobject_cast<QVBoxLayout*>(view->LeftPanel()->layout())) {
        lblLimits = new QLabel(view->LeftPanel());
        lblLimits->setObjectName(QStringLiteral("lblLimits"));
        lblLimits->setContentsMargins(4, 2, 4, 0);
        left->insertWidget(left->count() - 1, lblLimits);
    }
    ShowLimits();
    ApplyDigitColours();
}

void TfrmRealTimeMeasure::ShowLimits()
{
    // lblLimits is null until InitTempDisplay creates it, and an options change or a language load
    // may arrive before then.
    if (!lblLimits)
        return;
    const TOptionValues& option = Options();
    const QString unit = Temperature::Symbol(option.TempUnit);
    // One decimal, local separators and the unit: 30 becomes "30.0 ℃", with the local decimal
    // sign.
    const auto number = [&unit](double v) {
        return TPublicHelper::ConvertNumberLocal(QString::number(v, 'f', 1)) + QLatin1Char(' ') + unit;
    };
    lblLimits->setText(FormatLanguages(QStringLiteral("String.Limits"), QStringLiteral("Alarm: high > %s   low < %s"),
                                       {number(option.HighTempAlarm), number(option.LowTempAlarm)}));
}

QColor TfrmRealTimeMeasure::DigitsBackground() const
{
    return ledTemp->BGColor();
}

QColor TfrmRealTimeMeasure::DigitsColor() const
{
    return ledTemp->LightColor();
}

void TfrmRealTimeMeasure::ApplyDigitColours()
{
    const bool dark = DarkPalette(palette());
    QColor background = dark ? LedDarkGreen : LedGreen;
    QColor light = dark ? LedDarkWhite : LedWhite;
    const ReadingAlarms::TAlarms alarms = LastAlarms();
    if (alarms.High || alarms.Low) {
        const TOptionValues& option = Options();
        light = FormColors::ToQColor(alarms.High ? option.HighTempColor : option.LowTempColor);
        // The alarm colour on a background it stands out from: the usual one when it does,
        // else black (white for a colour too dark for black).
        if (Contrast(light, background) < 3.0)
            background = Contrast(light, Qt::black) >= 3.0 ? QColor(Qt::black) : QColor(Qt::white);
    }
    // A reading in the same state as the last: nothing to change (the common case).
    if (background == ledTemp->BGColor() && light == ledTemp->LightColor()
        && pnlTempLED->palette().color(QPalette::Window) == background
        && lblTempUnit->palette().color(QPalette::WindowText) == light)
        return;
    // The early return compares all four colours. If a palette was changed anywhere else, the
    // whole set is written again.
    QPalette panel = pnlTempLED->palette();
    panel.setColor(QPalette::Window, background);
    panel.setColor(QPalette::WindowText, light);
    pnlTempLED->setPalette(panel);
    ledTemp->SetBGColor(background);
    ledTemp->SetLightColor(light);
    QPalette unitColor = lblTempUnit->palette();
    unitColor.setColor(QPalette::WindowText, light);
    lblTempUnit->setPalette(unitColor);
    QPalette textColor = lblTemp->palette();
    // While the digits are dimmed, the plain text keeps the dimmed colour, so a colour change does
    // not make a stale reading look current.
    textColor.setColor(QPalette::WindowText, ledTemp->Dimmed() ? ledTemp->DimmedColor() : light);
    lblTemp->setPalette(textColor);
}

// ledTemp is null until BuildLayout has run, and a palette change can arrive before that.
void TfrmRealTimeMeasure::changeEvent(QEvent* event)
{
    TfrmDeviceDataView::changeEvent(event);
    // A dark desktop (or a light one again): the digits follow.
    if (event->type() == QEvent::PaletteChange && ledTemp)
        ApplyDigitColours();
}

void TfrmRealTimeMeasure::LanguageLoaded()
{
    TfrmDeviceDataView::LanguageLoaded();
    ShowLimits(); // its words are the form's texts
}

// A note is asked for the last row; with no view or no rows, nothing happens.
void TfrmRealTimeMeasure::MarkLatest()
{
    TfrmDataView* view = DataView();
    if (!view || view->IsEmpty())
        return;
    view->AskNote(view->RecordCount() - 1);
}

// Clearing the table recomputes the actions, since Mark depends on there being rows.
void TfrmRealTimeMeasure::DataViewCreated(TfrmDataView& view)
{
    connect(view.DataSet(), &TDataSet::cleared, this, [this] { ActionList1Update(); });
}

bool TfrmRealTimeMeasure::Measuring() const
{
    return FRun->Measuring();
}

bool TfrmRealTimeMeasure::WaitingForDevice() const
{
    return FRun->WaitingForDevice();
}

// Returns true at once when already measuring, without opening the port again. The guard is asked
// only when the owner has set one, and an empty answer means the port is free. The interval goes
// to the shared options in milliseconds: 3 s becomes 3000.
bool TfrmRealTimeMeasure::Start()
{
    if (Measuring())
        return true;
    TLiveSettings settings = LiveSettings();
    settings.Port = Port();
    if (FPortGuard) {
        const QString other = FPortGuard(settings.Port);
        if (!other.isEmpty()) {
            TPublicHelper::MessageBox(Dialogs(),
                                      FormatLanguages(QStringLiteral("Message.PortMeasuredElsewhere"),
                                                      QStringLiteral("COM%d is already measuring in the tab \"%s\"; "
                                                                     "this measurement does not start."),
                                                      {QString::number(settings.Port), other}),
                                      TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
            return false;
        }
    }
    // The spin box value is clamped once more before it reaches the run.
    settings.SampleInterval = TMeasureSession::ClampSampleInterval(edtSampleRate->value());
    settings.ResumeAfterUnplug = chkResume->isChecked();
    settings.RetryIntervalMs = RetryTimer()->interval();
    if (!OpenPort(settings))
        return false;
    FRun->Start();
    GetSharedOption()->SetSampleInterval(settings.SampleInterval * 1000);
    ShowSilence(false);
    ActionList1Update();
    return true;
}

// A zero or negative port becomes 0, which follows the options. The label is trimmed, so "  Oven "
// becomes "Oven". An existing publisher is renamed at once.
void TfrmRealTimeMeasure::SetPort(int port, const QString& label)
{
    FPort = port > 0 ? port : 0;
    FLabel = label.trimmed();
    if (FPublishing)
        FollowPublishing(Options());
}

int TfrmRealTimeMeasure::Port() const
{
    return FPort > 0 ? FPort : Options().SerialPort;
}

// "COM4 Oven" with a label, just "COM4" without one.
QString TfrmRealTimeMeasure::PortName() const
{
    const QString port = QStringLiteral("COM%1").arg(Port());
    return FLabel.isEmpty() ? port : port + QLatin1Char(' ') + FLabel;
}

// Only while connected is the Stop caption changed to "Stoping", and it is restored after
// FRun->Stop returns. The repaint draws the button before the run stops rather than at the next
// event-loop pass, and is skipped during destruction.
void TfrmRealTimeMeasure::Stop()
{
    if (!Measuring())
        return;
    // The run frames what is still waiting (keeping a complete reading) and sends "ATU"; the
    // link writes it out before it closes the port. Without a line nothing is sent.
    const QString caption = actStop->text();
    if (Connected()) {
        actStop->setText(GetLanguages(QStringLiteral("String.Stoping"), QStringLiteral("Stoping")));
        if (!FStopping)
            btnStop->repaint();
    }
    FRun->Stop();
    actStop->setText(caption);
}

bool TfrmRealTimeMeasure::Running() const
{
    return Measuring();
}

// The digits are dimmed before the base handles the loss of the line.
void TfrmRealTimeMeasure::LineLost()
{
    ShowReadingCurrent(false);
    TfrmDeviceDataView::LineLost();
}

void TfrmRealTimeMeasure::WaitingForResume()
{
    // The port is gone; the run tries it again every RetryIntervalMs.
    ShowReadingCurrent(false);
    ShowStatus(WaitingText());
    ActionList1Update();
}

void TfrmRealTimeMeasure::Resumed()
{
    ShowStatus(QString());
    ActionList1Update();
}

// Without a link, the text names COM0.
QString TfrmRealTimeMeasure::WaitingText() const
{
    const int port = Link() ? Link()->Line().PortNumber : 0;
    return FormatLanguages(QStringLiteral("String.WaitingForDevice"),
                           QStringLiteral("Waiting for the thermometer on COM%d\u2026"), {QString::number(port)});
}

// The text goes both to the digits and, in local notation, to the label. The digits are undimmed
// before ApplyDigitColours, so lblTemp gets the lit colour rather than the dimmed one.
void TfrmRealTimeMeasure::ReadingAppended(const QString& text)
{
    ledTemp->SetText(text);
    lblTemp->setText(TPublicHelper::ConvertNumberLocal(text));
    ledTemp->SetDimmed(false);
    ApplyDigitColours();
    ShowReadingCurrent(true);
    ActionList1Update();
}

void TfrmRealTimeMeasure::ShowReadingCurrent(bool current)
{
    ledTemp->SetDimmed(!current);
    QPalette colours = lblTemp->palette();
    colours.setColor(QPalette::WindowText, current ? ledTemp->LightColor() : ledTemp->DimmedColor());
    lblTemp->setPalette(colours);
}

// Start and Stop are never shown together. Stop shows only while measuring with a line or while
// waiting for the device, so a measurement that has lost its line without waiting has no Stop.
// Mark needs a data view with rows that is not busy itself.
void TfrmRealTimeMeasure::ActionList1Update()
{
    const bool busy = Busy();
    const bool measuring = Measuring();
    UpdateDataActions(busy);
    // Start also waits for the embedded view: a save running now would miss the new rows.
    actStart->setVisible(!measuring);
    actStart->setEnabled(!measuring && !busy);
    // While waiting for the thermometer the port is closed, and Stop is the way out.
    const bool canStop = measuring && (Connected() || WaitingForDevice());
    actStop->setVisible(canStop);
    actStop->setEnabled(canStop);
    btnStart->setVisible(!measuring);
    btnStop->setVisible(canStop);
    edtSampleRate->setEnabled(!busy);
    actMark->setEnabled(DataView() && !IsEmpty() && !(DataView()->Busy()));
}

// --- data view contract ---------------------------------------------------------------------

QString TfrmRealTimeMeasure::RunningText() const
{
    return GetLanguages(QStringLiteral("Message.MeasureIsRuning"),
                        QStringLiteral("Read time measure is runing, operate fail!"));
}

// The sequence starts past the forwarding base with TfrmBaseDataView's version. The unit symbol
// and the limits are then updated, and the run is told so that new readings arrive in the new
// unit. The embedded table is converted only when CheckBusy reports nothing running.
void TfrmRealTimeMeasure::ChangeTempUnit()
{
    // Not the inherited forwarding: the embedded view changes only when no measurement runs.
    TfrmBaseDataView::ChangeTempUnit(); // NOLINT(bugprone-parent-virtual-call): past the forwarding on purpose
    // Readings taken from now on come in the new unit: the symbol beside the digits follows.
    const TTempUnit unit = Options().TempUnit;
    lblTempUnit->setText(Temperature::Symbol(unit));
    ShowLimits();
    FRun->SetUnit(unit);
    if (!CheckBusy() && DataView())
        DataView()->ChangeTempUnit();
}

QString TfrmRealTimeMeasure::BusyCloseText() const
{
    return GetLanguages(QStringLiteral("Message.BusyClosePrompt"), QStringLiteral("Real time measuring, close?"));
}
