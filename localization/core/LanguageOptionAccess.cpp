#include "localization/core/LanguageOptionAccess.h"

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
    try {
        Option->Release();
    } catch (const std::exception&) {
        // Giving the options back saves Config.ini; the callers are destructors, which have
        // nobody to tell. The options stay in memory and the next release saves them again.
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
