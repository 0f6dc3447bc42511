#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

class TUserDialogs;

// The general error handler: an error that escapes a command (a refused save of Config.ini,
// "Unable to write to <path>", a file error) and the reports queued where nobody could be told
// at once (common/ErrorReports.h) are shown in an error message box, and the program goes on.
namespace ErrorHandler {

// The text shown for an exception: its message, and the system's reason on a line of its own
// when the exception carries one.
QString ExceptionText(const std::exception& Error);
// Each of these tells through Dialogs (the window's); without, through the program's default
// dialogs.
// Shows Text in an error message box.
void ShowError(const QString& Text, TUserDialogs& Dialogs);
void ShowError(const QString& Text);
// Shows the exception currently being handled (call inside a catch block).
void ShowCurrentException(TUserDialogs& Dialogs);
void ShowCurrentException();
// Runs Work; an exception escaping it is shown instead of ending the program. True when Work
// ran through.
bool Guard(const std::function<void()>& Work, TUserDialogs& Dialogs);
bool Guard(const std::function<void()>& Work);
// Shows the queued reports together in one message box; nothing when none waits.
void ShowQueuedReports(TUserDialogs& Dialogs);
void ShowQueuedReports();
// Shows queued reports from now on whenever one is posted (once per process; later calls do
// nothing).
void InstallReportHandler();

} // namespace ErrorHandler

// The program's application object: an exception that escapes an event handler is shown by
// the general error handler instead of unwinding through the event loop.
class TShellApplication : public QApplication
{
    Q_OBJECT

public:
    TShellApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
