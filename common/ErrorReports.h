#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Errors that happen where nobody can be told at once: a destructor that saves Config.ini, a
// release from a form's destroy handler. They are queued here; the program's general error
// handler shows them later ("Unable to write to <path>").
//
//   ErrorReports::Post(QStringLiteral("Unable to write to %1").arg(path)); // from anywhere
//   ...
//   for (const QString& text : ErrorReports::TakeAll()) show(text);      // the shell
//
// Post never throws and never shows anything itself; it may be called from any thread.
namespace ErrorReports {

// Queues a report (an empty text is ignored) and announces it through Notifier().
void Post(const QString& text);
// The reports queued so far, oldest first; the queue is empty afterwards.
QStringList TakeAll();
// Number of reports waiting.
int Count();

} // namespace ErrorReports

// Announces queued reports. The signal arrives through the event loop of the main thread,
// never inside Post: a report posted from a destructor is shown once that destructor is long
// done. A handler takes the reports with ErrorReports::TakeAll(), so several posts in a row
// are shown together and a second signal finds nothing left.
class TErrorReportNotifier : public QObject
{
    Q_OBJECT

public:
    // The one notifier of the process (made on first use, living in the main thread).
    static TErrorReportNotifier* Instance();

signals:
    void reported(const QString& text);

private:
    TErrorReportNotifier() = default;
};
