/*
 * Turns exceptions and queued reports into error message boxes so the program keeps running. Guard
 * and TShellApplication::notify catch whatever escapes a piece of work or an event handler and
 * call ShowCurrentException, which rethrows the exception in flight to sort it by type, builds its
 * text and hands it to ShowError. The overloads without dialogs pass TUserDialogs::System().
 * InstallReportHandler connects the report notifier so that each posted report empties the whole
 * queue into one box.
 */
#include "app/shell/ErrorHandler.h"

#include "common/ErrorReports.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/PublicHelper.h"
#include "localization/ui/UserDialogs.h"
#include "settings/core/IniFile.h"

namespace ErrorHandler {

QString ExceptionText(const std::exception& Error)
{
    // An ini-file exception keeps message and reason apart; any other exception gives only what(),
    // read in the local 8-bit encoding.
    if (const auto* ini = dynamic_cast<const EIniFileException*>(&Error)) {
        QString text = ini->Message();
        if (!ini->Reason().isEmpty())
            text += QLatin1Char('\n') + ini->Reason();
        return text;
    }
    return QString::fromLocal8Bit(Error.what());
}

void ShowError(const QString& Text, TUserDialogs& Dialogs)
{
    // An empty text shows no box at all.
    if (!Text.isEmpty())
        TPublicHelper::MessageBox(Dialogs, Text, TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
}

void ShowError(const QString& Text)
{
    ShowError(Text, *TUserDialogs::System());
}

void ShowCurrentException(TUserDialogs& Dialogs)
{
    try {
        // A bare rethrow reaches the exception being handled so that the clauses below can sort it
        // by type.
        throw;
    } catch (const std::exception& error) {
        ShowError(ExceptionText(error), Dialogs);
    } catch (...) {
        // Anything not derived from std::exception gets the PUBLIC/Message.UnknownError text of
        // the language in force, with the English text as fallback.
        const TAbstractResource& texts = LanguageState::GetLanguageResource();
        ShowError(texts.GetValue(QStringLiteral("PUBLIC"), QStringLiteral("Message.UnknownError"),
                                 QStringLiteral("An unknown error occurred.")),
                  Dialogs);
    }
}

void ShowCurrentException()
{
    ShowCurrentException(*TUserDialogs::System());
}

bool Guard(const std::function<void()>& Work, TUserDialogs& Dialogs)
{
    try {
        Work();
        return true;
    } catch (...) {
        // Called inside the catch block, so the bare rethrow in ShowCurrentException still finds
        // the exception.
        ShowCurrentException(Dialogs);
        return false;
    }
}

bool Guard(const std::function<void()>& Work)
{
    return Guard(Work, *TUserDialogs::System());
}

void ShowQueuedReports(TUserDialogs& Dialogs)
{
    const QStringList reports = ErrorReports::TakeAll();
    if (!reports.isEmpty())
        ShowError(reports.join(QLatin1Char('\n')), Dialogs);
}

void ShowQueuedReports()
{
    ShowQueuedReports(*TUserDialogs::System());
}

void InstallReportHandler()
{
    // A second connection would run ShowQueuedReports twice for each report posted.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QObject::connect(TErrorReportNotifier::Instance(), &TErrorReportNotifier::reported,
                     TErrorReportNotifier::Instance(), [] { ShowQueuedReports(); });
}

} // namespace ErrorHandler

TShellApplication::TShellApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TShellApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        // Whatever escapes any event handler stops here; false tells Qt that the event was not
        // handled.
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorHandler::ShowCurrentException();
        return false;
    }
}
