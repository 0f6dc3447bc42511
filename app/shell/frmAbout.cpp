#include "app/shell/frmAbout.h"

#include "app/shell/HelpAddresses.h"
#include "app/shell/frmHelp.h"
#include "common/Notation.h"
#include "localization/core/TextUtils.h"
#include "localization/ui/UserDialogs.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {

// The product picture along the left edge of the About dialog: a hand-held infrared
// thermometer aiming its beam at a warm spot, on a dark gradient.
class TProductPicture : public QWidget
{
public:
    explicit TProductPicture(QWidget* parent) : QWidget(parent) {}
    QSize sizeHint() const override { return {120, 240}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QLinearGradient back(r.topLeft(), r.bottomLeft());
        back.setColorAt(0.0, QColor(0x12, 0x2b, 0x4a));
        back.setColorAt(1.0, QColor(0x1f, 0x7a, 0x8c));
        p.fillRect(r, back);

        // Scale a 120 x 240 drawing into the panel.
        const qreal scale = qMin(r.width() / 120.0, r.height() / 240.0);
        // The drawing is centred in the panel at the largest scale that fits: a 120 x 480 panel
        // gives scale 1 and a downward shift of 120.
        p.translate((r.width() - 120 * scale) / 2, (r.height() - 240 * scale) / 2);
        p.scale(scale, scale);

        // The warm spot and the beam.
        QRadialGradient spot(QPointF(30, 40), 22);
        spot.setColorAt(0.0, QColor(0xff, 0xe0, 0x60));
        spot.setColorAt(0.6, QColor(0xff, 0x70, 0x20));
        spot.setColorAt(1.0, QColor(0xff, 0x40, 0x20, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(spot);
        p.drawEllipse(QPointF(30, 40), 22, 22);
        p.setPen(QPen(QColor(0xff, 0x30, 0x30, 200), 1.5, Qt::DashLine));
        p.drawLine(QPointF(34, 46), QPointF(62, 96));
        p.drawLine(QPointF(26, 48), QPointF(56, 100));

        // The thermometer: a barrel, a body with a display and a grip.
        QPainterPath body;
        body.addRoundedRect(QRectF(52, 92, 56, 38), 8, 8);
        QPainterPath grip;
        grip.moveTo(78, 126);
        grip.lineTo(104, 126);
        grip.lineTo(96, 200);
        grip.lineTo(74, 200);
        grip.closeSubpath();
        QPainterPath barrel;
        barrel.addRoundedRect(QRectF(40, 98, 20, 18), 4, 4);
        QLinearGradient shell(QPointF(0, 92), QPointF(0, 200));
        shell.setColorAt(0.0, QColor(0xf2, 0xf2, 0xf2));
        shell.setColorAt(1.0, QColor(0xb8, 0xc0, 0xc8));
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
        p.setBrush(shell);
        // The grip, body and barrel are united into one path, so one outline is drawn around them
        // with no edges where they overlap.
        p.drawPath(grip.united(body).united(barrel));
        p.setBrush(QColor(0x10, 0x30, 0x20));
        p.drawRoundedRect(QRectF(62, 99, 38, 16), 3, 3);
        p.setPen(QColor(0x40, 0xff, 0x80));
        QFont digits(QStringLiteral("DejaVu Sans Mono"));
        digits.setPixelSize(11);
        digits.setBold(true);
        p.setFont(digits);
        p.drawText(QRectF(62, 99, 38, 16), Qt::AlignCenter, QStringLiteral("36.6"));
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
        p.setBrush(QColor(0xe0, 0x40, 0x30));
        p.drawRoundedRect(QRectF(70, 134, 8, 16), 3, 3);
    }
};

// The Help dialog's picture: a letter in an envelope with a question mark.
class THelpPicture : public QWidget
{
public:
    // The fixed size matches the 128 x 128 coordinates that paintEvent draws in.
    explicit THelpPicture(QWidget* parent) : QWidget(parent) { setFixedSize(128, 128); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient disc(QPointF(64, 54), 70);
        disc.setColorAt(0.0, QColor(0x4f, 0xa8, 0xe0));
        disc.setColorAt(1.0, QColor(0x1a, 0x5a, 0x96));
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(QRectF(4, 4, 120, 120));
        const QRectF envelope(26, 40, 76, 50);
        p.setBrush(QColor(0xfa, 0xfa, 0xf5));
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
        p.drawRect(envelope);
        QPainterPath flap;
        flap.moveTo(envelope.topLeft());
        flap.lineTo(envelope.center().x(), envelope.top() + 30);
        flap.lineTo(envelope.topRight());
        p.drawPath(flap);
        p.setPen(QPen(QColor(0xff, 0xd0, 0x40), 3));
        p.setBrush(QColor(0xe0, 0x50, 0x30));
        p.drawEllipse(QPointF(96, 36), 16, 16);
        QFont mark = font();
        mark.setPixelSize(22);
        mark.setBold(true);
        p.setFont(mark);
        p.setPen(Qt::white);
        p.drawText(QRectF(80, 20, 32, 32), Qt::AlignCenter, QStringLiteral("?"));
    }
};

QLabel* NewAboutLabel(QWidget* parent, const char* name, const QString& caption)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

void MakeLink(QLabel* label, QObject* filter)
{
    label->setCursor(Qt::PointingHandCursor);
    // A label sends no click signal, so the filter object gets its events; that object's
    // eventFilter must pass them on to LinkEvent.
    label->installEventFilter(filter);
}

QString OsReleaseValue(const QString& text, const QString& key)
{
    // The first line whose trimmed text starts with the key and "=" wins; for the key "NAME" a
    // line "PRETTY_NAME=..." does not match, since the comparison is at the line's start.
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.startsWith(key + QLatin1Char('=')))
            continue;
        QString value = line.mid(key.size() + 1).trimmed();
        // Matching single or double quotes around the value are stripped, so "\"Foo Linux\"" gives
        // Foo Linux; an opening quote without a matching closing one is kept as it is.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return {};
}

} // namespace

QString AboutLinks::SupportCaption(const QString& ManualCaption)
{
    const QString address = HelpAddresses::Support();
    if (address.isEmpty())
        return ManualCaption;
    const QUrl url(address);
    // For a mailto address the caption is the URL's path, the part after the scheme; the scheme is
    // compared without case, so MAILTO also matches. Any other address is shown in full.
    return url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0 ? url.path() : address;
}

bool AboutLinks::OpenSupport(TUserDialogs& Dialogs)
{
    const QString address = HelpAddresses::Support();
    // Without a support address, the manual's section on support is opened in its place.
    if (address.isEmpty())
        return UserManual::Open(Dialogs, UserManual::TTopic::Support);
    return OpenUrl(Dialogs, QUrl(address));
}

QString AboutLinks::WebSite()
{
    return HelpAddresses::HomePage();
}

bool AboutLinks::OpenUrl(TUserDialogs& Dialogs, const QUrl& Url)
{
    // Dialogs.OpenUrl is called only when IsOpenableUrl accepts the URL; otherwise false is
    // returned without opening anything.
    return TUserDialogs::IsOpenableUrl(Url) && Dialogs.OpenUrl(Url);
}

bool AboutLinks::OpenMail(TUserDialogs& Dialogs, const QString& Address)
{
    return OpenUrl(Dialogs, QUrl(QStringLiteral("mailto:") + Address.trimmed()));
}

void AboutLinks::SetLinkHover(QLabel* Label, bool Hover)
{
    QPalette colours = Label->palette();
    colours.setColor(QPalette::WindowText,
                     Hover ? QColor(Qt::blue) : QApplication::palette(Label).color(QPalette::WindowText));
    Label->setPalette(colours);
    QFont font = Label->font();
    font.setUnderline(Hover);
    Label->setFont(font);
}

bool AboutLinks::LinkEvent(QLabel* Label, QEvent* Event, const std::function<void()>& Click)
{
    switch (Event->type()) {
    case QEvent::Enter:
        SetLinkHover(Label, true);
        break;
    case QEvent::Leave:
        SetLinkHover(Label, false);
        break;
    case QEvent::MouseButtonRelease:
        // Only a left button release is consumed; other buttons fall through and return false.
        if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
            Click();
            return true;
        }
        break;
    default:
        break;
    }
    // Enter and Leave also return false, so the watched label still gets its usual handling.
    return false;
}

TfrmAbout::TfrmAbout(QWidget* AOwner, QWidget* ADockParent) : TfrmBusiness(AOwner, ADockParent)
{
    // A fixed-size dialog frame with a title bar, system menu and close button, and no minimise or
    // maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    SetCaption(QStringLiteral("About IR thermometer"));

    auto* main = new QHBoxLayout(this);
    // With SetFixedSize the dialog's size follows its layout's size hint and the user cannot
    // resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);
    main->setContentsMargins(0, 0, 0, 0);
    auto* pnlLeft = new QFrame(this);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    pnlLeft->setFixedWidth(120);
    auto* leftLayout = new QVBoxLayout(pnlLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* Image1 = new TProductPicture(pnlLeft);
    Image1->setObjectName(QStringLiteral("Image1"));
    leftLayout->addWidget(Image1);
    main->addWidget(pnlLeft);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(16, 14, 16, 12);
    right->setSpacing(6);
    main->addLayout(right);
    lblSystemTitle = NewAboutLabel(this, "lblSystemTitle", QStringLiteral("IR thermometer"));
    right->addWidget(lblSystemTitle);
    auto* versionRow = new QHBoxLayout;
    versionRow->setSpacing(0);
    lblVersion = NewAboutLabel(this, "lblVersion", QStringLiteral("Version: "));
    lblVer = NewAboutLabel(this, "lblVer", QStringLiteral("1.0 (Build 2012.07.14)"));
    versionRow->addWidget(lblVersion);
    versionRow->addWidget(lblVer);
    versionRow->addStretch();
    right->addLayout(versionRow);
    // The support link's text follows the language (LanguageLoaded).
    lblEMail = NewAboutLabel(this, "lblEMail", QString());
    MakeLink(lblEMail, this);
    right->addWidget(lblEMail);
    lblCopyright = NewAboutLabel(this, "lblCopyright", QString());
    right->addWidget(lblCopyright);
    auto* Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    right->addWidget(Bevel1);
    // These placeholder texts are replaced in FormCreate.
    lblOsPlatform = NewAboutLabel(this, "lblOsPlatform", QStringLiteral("lblOsPlatform"));
    lblMemoryInfo = NewAboutLabel(this, "lblMemoryInfo", QStringLiteral("Memory info"));
    right->addWidget(lblOsPlatform);
    right->addWidget(lblMemoryInfo);
    lblWebSite = NewAboutLabel(this, "lblWebSite", QStringLiteral("WebSite:"));
    lblWebSiteAddress = NewAboutLabel(this, "lblWebSiteAddress", AboutLinks::WebSite());
    lblCompanyName = NewAboutLabel(this, "lblCompanyName", QStringLiteral("IR thermometer developers"));
    MakeLink(lblWebSiteAddress, this);
    // The three labels sit in the layout but start hidden; this code never shows lblCompanyName.
    for (QLabel* hidden : {lblWebSite, lblWebSiteAddress, lblCompanyName}) {
        hidden->setVisible(false);
        right->addWidget(hidden);
    }
    // The web site shows when the build names one.
    const bool webSite = !lblWebSiteAddress->text().isEmpty();
    lblWebSite->setVisible(webSite);
    lblWebSiteAddress->setVisible(webSite);
    right->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    buttons->addWidget(btnClose);
    right->addLayout(buttons);
    // With this form as the connection's context, the connection ends when the form is destroyed.
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    setMinimumWidth(460);
}

QString TfrmAbout::VersionLine(const QString& Version, const QDateTime& Stamp)
{
    // The version and the opening parenthesis are joined with no blank between them, and the time
    // is written with a 24-hour clock.
    return Version + QLatin1Char('(') + Stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char(')');
}

QString TfrmAbout::MemoryLine(const QString& Label, quint64 Bytes)
{
    // The value is divided by 1024 at most three times: 3221225472 bytes gives 3145728 KB, then
    // 3072 MB, then 3 GB, shown as "3.00 GB" or, with a comma separator, "3,00 GB". 512 bytes
    // gives "512.00 " with an empty unit, and 2048 GB stays "2048.00 GB".
    long double value = static_cast<long double>(Bytes);
    QString unit;
    const char* const units[] = {"KB", "MB", "GB"};
    for (const char* next : units) {
        if (value < 1024)
            break;
        value /= 1024;
        unit = QLatin1String(next);
    }
    QString number = QString::number(static_cast<double>(value), 'f', 2);
    number.replace(QLatin1Char('.'), Notation::EffectiveDecimal());
    return Label + QStringLiteral(": ") + number + QLatin1Char(' ') + unit;
}

quint64 TfrmAbout::TotalMemory()
{
#if defined(Q_OS_UNIX) && defined(_SC_PHYS_PAGES)
    // sysconf returns -1 when it cannot tell, so the product is used only when both numbers are
    // positive. Builds without these calls return 0.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return quint64(pages) * quint64(pageSize);
#endif
    return 0;
}

QString TfrmAbout::OsLine(const QString& OsRelease, const QString& Kernel, const QString& Fallback)
{
    QString name = OsReleaseValue(OsRelease, QStringLiteral("PRETTY_NAME"));
    if (name.isEmpty()) {
        name = OsReleaseValue(OsRelease, QStringLiteral("NAME"));
        const QString version = OsReleaseValue(OsRelease, QStringLiteral("VERSION_ID"));
        // NAME without VERSION_ID gives NAME alone; VERSION_ID without NAME leaves the name empty,
        // so Fallback is used.
        if (!name.isEmpty() && !version.isEmpty())
            name += QLatin1Char(' ') + version;
    }
    if (name.isEmpty())
        name = Fallback;
    // A blank kernel text adds no parentheses.
    if (!Kernel.trimmed().isEmpty())
        name += QStringLiteral(" ( ") + Kernel + QStringLiteral(" )");
    return name;
}

QString TfrmAbout::SystemOsLine()
{
    QByteArray release;
    // The first file that opens is used, even if it is empty, and at most 64 KiB of it is read.
    // When neither opens, the text stays empty and OsLine falls back to the product name.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            release = file.read(64 * 1024);
            break;
        }
    }
    QString kernelType = QSysInfo::kernelType();
    // Only "linux" is capitalised; other kernel types are shown as QSysInfo gives them.
    if (kernelType == QLatin1String("linux"))
        kernelType = QStringLiteral("Linux");
    // Without a kernel version the kernel text is empty, so OsLine adds nothing after the name.
    const QString kernel = QSysInfo::kernelVersion().isEmpty()
                               ? QString()
                               : kernelType + QLatin1Char(' ') + QSysInfo::kernelVersion();
    return OsLine(QString::fromUtf8(release), kernel, QSysInfo::prettyProductName());
}

void TfrmAbout::LanguageLoaded()
{
    TfrmBusiness::LanguageLoaded();
    // The check skips the update while the label is still null.
    if (lblEMail)
        lblEMail->setText(AboutLinks::SupportCaption(
            GetLanguages(QStringLiteral("String.SupportManual"), QStringLiteral("Problems and suggestions"))));
}

void TfrmAbout::FormCreate()
{
    TfrmBusiness::FormCreate();
    // The memory line pairs the translated label with this machine's total physical memory; a 0
    // from TotalMemory shows as "0.00 ".
    lblMemoryInfo->setText(MemoryLine(
        GetLanguages(QStringLiteral("Message.AvailableMemory"), QStringLiteral("Physical Memory")), TotalMemory()));
    lblOsPlatform->setText(SystemOsLine());

    lblSystemTitle->setText(GetLanguages(QStringLiteral("String.SystemTitle"), QStringLiteral("IR thermometer")));
    QFont title = lblSystemTitle->font();
    title.setPointSize(20);
    title.setBold(true);
    lblSystemTitle->setFont(title);

    // FormatLanguages fills the "%d" in the notice with the current year.
    lblCopyright->setText(
        FormatLanguages(QStringLiteral("String.Copyright"),
                        QString::fromUtf8("Copyright © 2012-%d IR thermometer developers. All rights reserved."),
                        {QString::number(QDate::currentDate().year())}));

    const QString program = TextUtils::GetAppFileName();
    // The version comes from the executable file, and the time in brackets is that file's last
    // modification time.
    lblVer->setText(VersionLine(TextUtils::GetFileVersionText(program), QFileInfo(program).lastModified()));
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // Each link label's events go to its own click handler; LinkEvent returns true only for a left
    // click, which is then consumed here. Events of every other object go to the base class.
    if (watched == lblEMail && AboutLinks::LinkEvent(lblEMail, event, [this] { lblEMailClick(); }))
        return true;
    if (watched == lblWebSiteAddress
        && AboutLinks::LinkEvent(lblWebSiteAddress, event, [this] { lblWebSiteAddressClick(); }))
        return true;
    return TfrmBusiness::eventFilter(watched, event);
}

void TfrmAbout::btnCloseClick()
{
    // The result is set to mrCancel either way; only a form not shown modally is closed here.
    SetModalResult(mrCancel);
    if (!IsShowModal())
        close();
}

void TfrmAbout::lblEMailClick()
{
    AboutLinks::OpenSupport(Dialogs());
}

void TfrmAbout::lblWebSiteAddressClick()
{
    // The address opened is the label's own text, the same text that WebSite() returned.
    AboutLinks::OpenUrl(Dialogs(), QUrl(lblWebSiteAddress->text().trimmed()));
}

QWidget* AboutLinks::NewHelpPicture(QWidget* Parent)
{
    return new THelpPicture(Parent);
}
