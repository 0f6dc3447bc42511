#pragma once

#include "forms/frmBusiness.h"

class QLabel;
class QPushButton;

// "Help": asks the user to send problems and suggestions to the support address, which opens
// the mail program when clicked.
class TfrmHelp : public TfrmBusiness
{
    Q_OBJECT

public:
    explicit TfrmHelp(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void btnCloseClick();
    void lblEMailClick();

    QLabel* lblPrompt = nullptr;
    QLabel* lblEMail = nullptr;
    QPushButton* btnClose = nullptr;
};
