#pragma once

#include "forms/frmBusiness.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>

class QEvent;
class QLabel;
class QPushButton;
class TUserDialogs;

// The links of the About and Help dialogs: where problems and suggestions go and the maker's
// web address, both as the build names them (HelpAddresses), opened by the desktop's mail
// program and browser; without a support address the manual's section on problems stands
// for it.
namespace AboutLinks {

// The text of the support link: the mail address of a mailto address, a web address as it
// is, ManualCaption when the build names no support address.
QString SupportCaption(const QString& ManualCaption);
// Opens the support address through Dialogs, else the manual's section on problems.
bool OpenSupport(TUserDialogs& Dialogs);
// The maker's web address; empty when the build names none (the About dialog then hides it).
QString WebSite();

// Opens Url through Dialogs (a form's) with the desktop (mailto, http and https only;
// anything else is refused and false returned).
bool OpenUrl(TUserDialogs& Dialogs, const QUrl& Url);
// Opens a new mail to Address (blanks around it dropped) with the desktop's mail program.
bool OpenMail(TUserDialogs& Dialogs, const QString& Address);

// The link look of a label: blue and underlined while the mouse is over it, the window text
// colour and no underline otherwise; the other font styles stay.
void SetLinkHover(QLabel* Label, bool Hover);
// Gives a link label its look on enter and leave and runs Click on a left click. True when
// the event was that click (the caller's event filter then stops it).
bool LinkEvent(QLabel* Label, QEvent* Event, const std::function<void()>& Click);

// The Help dialog's picture (128 x 128).
QWidget* NewHelpPicture(QWidget* Parent);

} // namespace AboutLinks

// "About": the program's title, version and build time, the rights notice, the support
// address, the operating system and the machine's memory.
class TfrmAbout : public TfrmBusiness
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);

    // "<version>(<yyyy-MM-dd hh:mm:ss>)": the version and the executable's last write, with no
    // blank between them.
    static QString VersionLine(const QString& Version, const QDateTime& Stamp);
    // "<Label>: <value> <unit>": Bytes divided by 1024 as long as it is at least 1024, at most
    // three times (KB, MB, GB), with two decimals and the user's decimal separator. Below
    // 1024 bytes the unit stays empty.
    static QString MemoryLine(const QString& Label, quint64 Bytes);
    // The machine's total physical memory in bytes; 0 when the system does not tell.
    static quint64 TotalMemory();
    // "<distribution>" followed by " ( <kernel> )" when the kernel text is not blank. The
    // distribution is PRETTY_NAME of an os-release text, else NAME and VERSION_ID, else
    // Fallback.
    static QString OsLine(const QString& OsRelease, const QString& Kernel, const QString& Fallback);
    // OsLine of this machine (/etc/os-release, else /usr/lib/os-release; the running kernel).
    static QString SystemOsLine();

protected:
    void FormCreate() override;
    void LanguageLoaded() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void btnCloseClick();
    void lblEMailClick();
    void lblWebSiteAddressClick();

    QLabel* lblSystemTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblVer = nullptr;
    QLabel* lblEMail = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblOsPlatform = nullptr;
    QLabel* lblMemoryInfo = nullptr;
    QLabel* lblWebSite = nullptr;
    QLabel* lblWebSiteAddress = nullptr;
    QLabel* lblCompanyName = nullptr;
    QPushButton* btnClose = nullptr;
};
