#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QUrl;
class QWidget;

// What the program asks the user through the system's dialogs: a file to open or save, a
// message box question, a colour, an address to open, and the question a filled form puts
// (the recovery dialog). Every form asks through the dialogs it was handed (TfrmBase::Dialogs);
// the main window hands the program's instance to the forms it creates, and tests hand a fake
// to the form or window under test. System() is the program's default: the real dialogs.
class TUserDialogs
{
public:
    virtual ~TUserDialogs();

    struct TFileRequest
    {
        bool Save = false;     // a name to save under (any file), else an existing file to open
        QString Filter;        // name filter, "*.lab"
        QString Folder;        // folder to start in; empty: the dialog's own choice
        QString DefaultSuffix; // added by the dialog to a name typed without one; empty: none
    };
    // A file name for Request; empty when the user cancelled. The dialog never asks about
    // replacing a file: that question is the caller's.
    virtual QString ChooseFile(QWidget* Parent, const TFileRequest& Request) = 0;

    // A modal message box with this caption (TPublicHelper::MessageBox fills an empty one) and
    // the buttons, icon and default button of Flags (TPublicHelper::MB_...). Returns the
    // button pressed (TPublicHelper::IDOK, IDYES...).
    virtual int MessageBox(const QString& Text, const QString& Caption, int Flags) = 0;

    // A colour, starting at Current; nothing when the user cancelled.
    virtual std::optional<QColor> ChooseColor(const QColor& Current, QWidget* Parent) = 0;

    // Opens Url with the desktop's browser or mail program: http, https and mailto, and the
    // pages of the program's own manual (IsManualPage); anything else is refused. False when
    // refused or when the desktop could not open it.
    virtual bool OpenUrl(const QUrl& Url) = 0;

    // The question Form puts, filled in by its caller: ShowModal shows it on the screen and
    // returns true for OK. A fake answers the form itself (sets its controls) instead and
    // returns true for OK.
    virtual bool AskForm(QWidget& Form, const std::function<bool()>& ShowModal) = 0;

    // The real dialogs of the platform; one instance for the program, without state.
    static std::shared_ptr<TUserDialogs> System();

    // True for the addresses OpenUrl may hand to the desktop: valid, http, https or mailto.
    static bool IsOpenableUrl(const QUrl& Url);
    // True for a page of the manual that ships with the program: a local ".html" file that
    // exists inside the "manual" folder of one of AppPaths::DataDirs() (an anchor may follow).
    static bool IsManualPage(const QUrl& Url);
};
