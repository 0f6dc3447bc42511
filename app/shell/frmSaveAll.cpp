/*
 * Builds a "save all" dialog: two radio buttons choose between one file and a folder, a line edit
 * holds the path, and Browse asks the TBrowse callback for one. Ask fills the form from Target and
 * Path and runs it through the dialogs' AskForm, with a modal run as the fallback. It writes both
 * values back only when OK was given and the trimmed path is not empty.
 */
#include "app/shell/frmSaveAll.h"

#include "localization/ui/UserDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

TfrmSaveAll::TfrmSaveAll(QWidget* AOwner, QWidget* ADockParent) : TfrmBusiness(AOwner, ADockParent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    SetCaption(QStringLiteral("Save all measurements"));
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(16, 14, 16, 12);
    rbtnOneFile = new QRadioButton(QStringLiteral("One .lab file, the measurements one after another"), this);
    rbtnOneFile->setObjectName(QStringLiteral("rbtnOneFile"));
    rbtnFolder = new QRadioButton(QStringLiteral("One .lab file per measurement, in a folder"), this);
    rbtnFolder->setObjectName(QStringLiteral("rbtnFolder"));
    // Folder is checked at the start and listed first. Ask then overrides it with the caller's
    // target.
    rbtnFolder->setChecked(true);
    main->addWidget(rbtnFolder);
    main->addWidget(rbtnOneFile);
    auto* pathRow = new QHBoxLayout;
    lblPath = new QLabel(QStringLiteral("Save to"), this);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    edtPath->setMinimumWidth(320);
    btnBrowse = new QPushButton(QStringLiteral("Browse"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    pathRow->addWidget(lblPath);
    pathRow->addWidget(edtPath, 1);
    pathRow->addWidget(btnBrowse);
    main->addLayout(pathRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { Accept(); });
    // Cancel closes the form without setting FAccepted, so Ask returns false.
    connect(btnCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        // Without a callback, Browse does nothing.
        if (!FBrowse)
            return;
        // The callback gets the current target, so it knows whether to ask for a file or a folder.
        // An empty answer leaves the path as it was.
        const QString chosen = FBrowse(Target());
        if (!chosen.isEmpty())
            edtPath->setText(chosen);
    });
}

TfrmSaveAll::~TfrmSaveAll() = default;

TfrmSaveAll::TTarget TfrmSaveAll::Target() const
{
    return rbtnOneFile->isChecked() ? TTarget::OneFile : TTarget::Folder;
}

void TfrmSaveAll::SetTarget(TTarget Target)
{
    (Target == TTarget::OneFile ? rbtnOneFile : rbtnFolder)->setChecked(true);
}

QString TfrmSaveAll::Path() const
{
    // The path is trimmed, so a path of only spaces counts as empty in Ask.
    return edtPath->text().trimmed();
}

void TfrmSaveAll::SetPath(const QString& Path)
{
    edtPath->setText(Path);
}

void TfrmSaveAll::Accept()
{
    FAccepted = true;
    if (IsShowModal())
        SetModalResult(mrOk);
}

bool TfrmSaveAll::Ask(QWidget* Owner, const TBrowse& Browse, TTarget& Target, QString& Path)
{
    std::unique_ptr<TfrmSaveAll> form(TfrmBase::Create<TfrmSaveAll>(Owner));
    form->SetBrowse(Browse);
    form->SetTarget(Target);
    form->SetPath(Path);
    form->adjustSize();
    TfrmSaveAll& asked = *form;
    const bool ok = form->Dialogs().AskForm(asked, [&asked] { return asked.ShowModal() == mrOk; }) || form->FAccepted;
    // On false, Target and Path stay exactly as the caller passed them.
    if (!ok || form->Path().isEmpty())
        return false;
    Target = form->Target();
    Path = form->Path();
    return true;
}
