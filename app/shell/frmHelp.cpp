#include "app/shell/frmHelp.h"

#include "app/shell/frmAbout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmHelp::TfrmHelp(QWidget* AOwner, QWidget* ADockParent) : TfrmBusiness(AOwner, ADockParent)
{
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
    lblEMail = new QLabel(AboutLinks::SupportMail(), this);
    lblEMail->setObjectName(QStringLiteral("lblEMail"));
    lblEMail->setCursor(Qt::PointingHandCursor);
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

bool TfrmHelp::eventFilter(QObject* watched, QEvent* event)
{
    // Enter and leave (lblEMailMouseEnter, lblEMailMouseLeave) give the link its look; a click mails.
    if (watched == lblEMail && AboutLinks::LinkEvent(lblEMail, event, [this] { lblEMailClick(); }))
        return true;
    return TfrmBusiness::eventFilter(watched, event);
}

void TfrmHelp::btnCloseClick()
{
    SetModalResult(mrCancel);
    if (!IsShowModal())
        close();
}

void TfrmHelp::lblEMailClick()
{
    AboutLinks::OpenMail(Dialogs(), lblEMail->text());
}
