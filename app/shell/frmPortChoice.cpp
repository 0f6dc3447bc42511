/*
 * Builds and runs the dialog that picks a port and an optional label for a new measurement. Ask
 * creates the form, fills the combo through SetPorts, runs it modally through the owner's dialogs,
 * and reads Port and Label back only when the dialog ended with OK and a port is chosen. The combo
 * keeps each port's number as item data, so a port is found and chosen by its number, not by its
 * row. FillPorts rebuilds the items when the language changes and keeps the choice.
 */
#include "app/shell/frmPortChoice.h"

#include "localization/ui/UserDialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TfrmPortChoice::TfrmPortChoice(QWidget* AOwner, QWidget* ADockParent) : TfrmBusiness(AOwner, ADockParent)
{
    // A dialog frame with a title, a system menu and a close button only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    SetCaption(QStringLiteral("New measurement on another port"));
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(16, 14, 16, 12);
    auto* grid = new QGridLayout;
    lblPort = new QLabel(QStringLiteral("Serial Port"), this);
    lblPort->setObjectName(QStringLiteral("lblPort"));
    cboPort = new QComboBox(this);
    cboPort->setObjectName(QStringLiteral("cboPort"));
    cboPort->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cboPort->setMinimumContentsLength(24);
    lblLabel = new QLabel(QStringLiteral("Label (optional)"), this);
    lblLabel->setObjectName(QStringLiteral("lblLabel"));
    edtLabel = new QLineEdit(this);
    edtLabel->setObjectName(QStringLiteral("edtLabel"));
    edtLabel->setMaxLength(MaxLabelLength);
    grid->addWidget(lblPort, 0, 0);
    grid->addWidget(cboPort, 0, 1);
    grid->addWidget(lblLabel, 1, 0);
    grid->addWidget(edtLabel, 1, 1);
    main->addLayout(grid);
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
    // Cancel just closes the form. FAccepted stays false, so Ask returns false.
    connect(btnCancel, &QPushButton::clicked, this, [this] { close(); });
}

TfrmPortChoice::~TfrmPortChoice() = default;

void TfrmPortChoice::LanguageLoaded()
{
    TfrmBusiness::LanguageLoaded();
    FillPorts(); // "(not connected)" in the language in force
}

void TfrmPortChoice::SetPorts(const QList<TComPort>& Ports, int Current)
{
    FPorts = Ports;
    FillPorts();
    // When Current is not in the list, the choice stays as FillPorts left it.
    SetPort(Current);
}

void TfrmPortChoice::FillPorts()
{
    // The choice is saved by number before the items are rebuilt. If that number is no longer
    // listed, the first item, which the combo chooses when it is filled, stays chosen.
    const int chosen = Port();
    cboPort->clear();
    const QString absent = GetLanguages(QStringLiteral("String.PortAbsent"), QStringLiteral("(not connected)"));
    for (const TComPort& port : FPorts) {
        QString text = port.Name + QStringLiteral("   ") + port.Detail();
        if (!port.Present)
            text += QLatin1Char(' ') + absent;
        cboPort->addItem(text, port.Number);
    }
    SetPort(chosen);
}

int TfrmPortChoice::PortCount() const
{
    return cboPort->count();
}

QString TfrmPortChoice::PortText(int Index) const
{
    return cboPort->itemText(Index);
}

int TfrmPortChoice::Port() const
{
    // With an empty combo, no item is current and the result is 0.
    return cboPort->currentIndex() >= 0 ? cboPort->currentData().toInt() : 0;
}

void TfrmPortChoice::SetPort(int Port)
{
    const int index = cboPort->findData(Port);
    if (index >= 0)
        cboPort->setCurrentIndex(index);
}

QString TfrmPortChoice::Label() const
{
    QString label = edtLabel->text();
    // A label is shown in captions and file names: no line breaks or other control characters.
    for (QChar& c : label)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    // Runs of whitespace become single spaces and blanks at either end are dropped before the cut,
    // so " Oven\n A " gives "Oven A".
    return label.simplified().left(MaxLabelLength);
}

void TfrmPortChoice::SetLabel(const QString& Label)
{
    edtLabel->setText(Label);
}

void TfrmPortChoice::Accept()
{
    // Kept so that Ask sees the OK even when the dialog runner does not report a modal result.
    FAccepted = true;
    if (IsShowModal())
        SetModalResult(mrOk);
}

bool TfrmPortChoice::Ask(QWidget* Owner, const QList<TComPort>& Ports, int Current, int& Port, QString& Label)
{
    std::unique_ptr<TfrmPortChoice> form(TfrmBase::Create<TfrmPortChoice>(Owner));
    form->SetPorts(Ports, Current);
    form->adjustSize();
    TfrmPortChoice& asked = *form;
    // OK counts when either the runner's result or FAccepted says so.
    const bool ok = form->Dialogs().AskForm(asked, [&asked] { return asked.ShowModal() == mrOk; }) || form->FAccepted;
    // Even after OK, no port chosen means false, and Port and Label are left untouched.
    if (!ok || form->Port() <= 0)
        return false;
    Port = form->Port();
    Label = form->Label();
    return true;
}
