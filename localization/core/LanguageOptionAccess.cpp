#include "localization/core/LanguageOptionAccess.h"

#include "common/AppPaths.h"
#include "common/ErrorReports.h"
#include "settings/core/IniFile.h"
#include "settings/core/Option.h"

#include <exception>

namespace LanguageOptionAccess {

TOption* Acquire()
{
    return TOption::Create();
}

void Release(TOption* Option)
{
    if (!Option)
        return;
    // Giving the options back saves Config.ini. The callers are destructors, which cannot
    // throw: a refused save goes to the general error handler, which shows it later. The
    // options stay in memory and the next release saves them again.
    try {
        Option->Release();
    } catch (const EIniFileException& e) {
        ErrorReports::Post(e.Message());
    } catch (const std::exception& e) {
        ErrorReports::Post(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ErrorReports::Post(QStringLiteral("Unable to write to %1").arg(AppPaths::ConfigFile()));
    }
}

int FontSize(const TOption* Option)
{
    return Option ? Option->FontSize() : 9;
}

QString FontName(const TOption* Option)
{
    return Option ? Option->FontName() : QString();
}

} // namespace LanguageOptionAccess
