/*
 * Maps each manual topic to an HTML page and an anchor, picks a topic for a form from its class
 * name, and finds that page on disk: Address searches the language's folder and then "en" under
 * each given directory, and Open passes the first page it finds, with its anchor, to the dialogs'
 * URL opener. The help dialog is a fixed-size box with a wrapped prompt, a support link and a
 * Close button. The link's caption is set each time a language loads, and its clicks arrive
 * through an event filter installed on the label.
 */
#include "app/shell/frmHelp.h"

#include "app/shell/frmAbout.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/QtTranslations.h"
#include "localization/ui/UserDialogs.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// --- The manual ------------------------------------------------------------------------------

QList<UserManual::TTopic> UserManual::Topics()
{
    return {TTopic::Start,    TTopic::Connect, TTopic::Measure, TTopic::Several,     TTopic::Import, TTopic::Files,
            TTopic::Recovery, TTopic::Config,  TTopic::Publish, TTopic::CommandLine, TTopic::Support};
}

QString UserManual::PageOf(TTopic Topic)
{
    // Topics that share a page (Measure and Several, Files and Recovery) are told apart only by
    // their anchors. Start and Support fall through to index.html.
    switch (Topic) {
    case TTopic::Connect:
        return QStringLiteral("connect.html");
    case TTopic::Measure:
    case TTopic::Several:
        return QStringLiteral("measure.html");
    case TTopic::Import:
        return QStringLiteral("import.html");
    case TTopic::Files:
    case TTopic::Recovery:
        return QStringLiteral("files.html");
    case TTopic::Config:
        return QStringLiteral("config.html");
    case TTopic::Publish:
        return QStringLiteral("publish.html");
    case TTopic::CommandLine:
        return QStringLiteral("cli.html");
    case TTopic::Start:
    case TTopic::Support:
        break;
    }
    return QStringLiteral("index.html");
}

QString UserManual::AnchorOf(TTopic Topic)
{
    switch (Topic) {
    case TTopic::Connect:
        return QStringLiteral("connect");
    case TTopic::Measure:
        return QStringLiteral("measure");
    case TTopic::Several:
        return QStringLiteral("several");
    case TTopic::Import:
        return QStringLiteral("import");
    case TTopic::Files:
        return QStringLiteral("files");
    case TTopic::Recovery:
        return QStringLiteral("recovery");
    case TTopic::Config:
        return QStringLiteral("config");
    case TTopic::Publish:
        return QStringLiteral("publish");
    case TTopic::CommandLine:
        return QStringLiteral("cli");
    case TTopic::Support:
        return QStringLiteral("support");
    // Start is handled after the switch and gets the anchor "start".
    case TTopic::Start:
        break;
    }
    return QStringLiteral("start");
}

UserManual::TTopic UserManual::TopicOfForm(const QString& FormClass)
{
    // Only an exact class-name match selects a topic. Any other name, including an empty one, gets
    // the start topic.
    if (FormClass == QLatin1String("TfrmRealTimeMeasure"))
        return TTopic::Measure;
    if (FormClass == QLatin1String("TfrmOverview"))
        return TTopic::Several;
    if (FormClass == QLatin1String("TfrmDataView"))
        return TTopic::Files;
    if (FormClass == QLatin1String("TfrmConfig"))
        return TTopic::Config;
    if (FormClass == QLatin1String("TfrmImport"))
        return TTopic::Import;
    if (FormClass == QLatin1String("TfrmRecovery"))
        return TTopic::Recovery;
    return TTopic::Start;
}

QString UserManual::FolderOfLanguage(const QString& LanguageName)
{
    // An empty locale, from a language name the translations don't know, means the English folder.
    const QString locale = TQtTranslations::LocaleOfLanguage(LanguageName);
    return locale.isEmpty() ? QStringLiteral("en") : locale;
}

QUrl UserManual::Address(TTopic Topic, const QString& LanguageName, const QStringList& Dirs)
{
    QStringList folders{FolderOfLanguage(LanguageName)};
    // "en" is added as a fallback only when it isn't already the first folder, so an English
    // user's folder is never searched twice.
    if (folders.constFirst() != QLatin1String("en"))
        folders << QStringLiteral("en");
    // Folders form the outer loop, so a page in the user's language in any directory beats the
    // English page in the first directory. Example: folder "de" with dirs A and B tries
    // A/manual/de, B/manual/de, A/manual/en, then B/manual/en.
    for (const QString& folder : std::as_const(folders)) {
        for (const QString& dir : Dirs) {
            const QFileInfo page(dir + QStringLiteral("/manual/") + folder + QLatin1Char('/') + PageOf(Topic));
            if (!page.isFile())
                continue;
            QUrl url = QUrl::fromLocalFile(page.absoluteFilePath());
            url.setFragment(AnchorOf(Topic));
            return url;
        }
    }
    // When no directory holds the page, the URL is empty, and Open treats that as failure.
    return {};
}

bool UserManual::Open(TUserDialogs& Dialogs, TTopic Topic)
{
    // Address is called without directories, so its default directories are searched.
    const QUrl url = Address(Topic, LanguageState::CurrentLanguage());
    // When no page was found, the result is false and OpenUrl is never called. Otherwise the
    // result is whatever OpenUrl returns.
    return !url.isEmpty() && Dialogs.OpenUrl(url);
}

// --- The dialog ------------------------------------------------------------------------------

TfrmHelp::TfrmHelp(QWidget* AOwner, QWidget* ADockParent) : TfrmBusiness(AOwner, ADockParent)
{
    // A dialog frame with only a title, a system menu and a close button. The fixed-size hint
    // matches SetFixedSize on the layout below, which keeps the box at its content's size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    SetCaption(QStringLiteral("IR thermometer Help"));

    auto* main = new QVBoxLayout(this);
    main->setSizeConstraint(QLayout::SetFixedSize);
    main->setContentsMargins(16, 16, 16, 12);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    QWidget* imgHelp = AboutLinks::NewHelpPicture(this);
    imgHelp->setObjectName(QStringLiteral("imgHelp"));
    row->addWidget(imgHelp, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    lblPrompt = new QLabel(
        QString::fromUtf8("    If you use this software found BUG，Or have any suggestions, Please send E-MAIL to:"),
        this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setWordWrap(true);
    lblPrompt->setFixedWidth(260);
    // The support link's text follows the language (LanguageLoaded).
    lblEMail = new QLabel(this);
    lblEMail->setObjectName(QStringLiteral("lblEMail"));
    lblEMail->setCursor(Qt::PointingHandCursor);
    // This filter is what makes the plain label act as a link. Without it, a click on the label
    // does nothing.
    lblEMail->installEventFilter(this);
    texts->addWidget(lblPrompt);
    texts->addSpacing(8);
    texts->addWidget(lblEMail);
    texts->addStretch();
    row->addLayout(texts);
    main->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    buttons->addWidget(btnClose);
    main->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

void TfrmHelp::LanguageLoaded()
{
    TfrmBusiness::LanguageLoaded();
    // Skips the caption while the label doesn't exist yet. Otherwise the text is looked up under
    // String.SupportManual, with the English text as the fallback.
    if (lblEMail)
        lblEMail->setText(AboutLinks::SupportCaption(
            GetLanguages(QStringLiteral("String.SupportManual"), QStringLiteral("Problems and suggestions"))));
}

bool TfrmHelp::eventFilter(QObject* watched, QEvent* event)
{
    // Enter and leave (lblEMailMouseEnter, lblEMailMouseLeave) give the link its look; a click opens it.
    if (watched == lblEMail && AboutLinks::LinkEvent(lblEMail, event, [this] { lblEMailClick(); }))
        return true;
    // Events LinkEvent did not consume, and any event for another object, go to the base filter.
    return TfrmBusiness::eventFilter(watched, event);
}

void TfrmHelp::btnCloseClick()
{
    // Close always reports mrCancel. When the dialog isn't shown modally, the window is closed
    // here as well.
    SetModalResult(mrCancel);
    if (!IsShowModal())
        close();
}

void TfrmHelp::lblEMailClick()
{
    // Opening the support address goes through the form's user dialogs.
    AboutLinks::OpenSupport(Dialogs());
}
