#pragma once

#include "forms/frmBusiness.h"

#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Save all measurements": where the readings of every live measurement go, either into one
// .lab file (the measurements one after another, in the order of their tabs) or into a folder,
// one .lab file per measurement named after its port and label ("COM4 Oven.lab").
class TfrmSaveAll : public TfrmBusiness
{
    Q_OBJECT

public:
    enum class TTarget { OneFile, Folder };
    // Asked by the Browse button for a file (OneFile) or a folder; empty when cancelled.
    using TBrowse = std::function<QString(TTarget target)>;

    explicit TfrmSaveAll(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmSaveAll() override;

    TTarget Target() const;
    void SetTarget(TTarget Target);
    QString Path() const;
    void SetPath(const QString& Path);
    void SetBrowse(TBrowse Browse) { FBrowse = std::move(Browse); }
    // Presses OK: a modal run ends with OK.
    void Accept();

    // Asks through Owner's dialogs (TUserDialogs::AskForm); false when cancelled or no path
    // was given.
    static bool Ask(QWidget* Owner, const TBrowse& Browse, TTarget& Target, QString& Path);

private:
    TBrowse FBrowse;
    bool FAccepted = false;

    // Components, named as the language files address them.
    QRadioButton* rbtnOneFile = nullptr;
    QRadioButton* rbtnFolder = nullptr;
    QLabel* lblPath = nullptr;
    QLineEdit* edtPath = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
