/*
 * Maps the locale (the system one, or the one named through SetLocaleName) to the language code of
 * the header, and keeps the answer in one function-local state until SetLocaleName clears it.
 */
#include "localization/core/SystemLanguage.h"

#include <QLocale>

namespace SystemLanguage {

namespace {

struct TLanguageState
{
    // -1 means the answer has not been worked out yet; Check stores 0, 1 or 2 here.
    int Cache = -1;
    QString LocaleName; // empty: the system locale
};

TLanguageState& State()
{
    static TLanguageState state;
    return state;
}

} // namespace

int Check()
{
    TLanguageState& state = State();
    if (state.Cache >= 0)
        return state.Cache;
    const QLocale loc = state.LocaleName.isEmpty() ? QLocale::system() : QLocale(state.LocaleName);
    int result = 0;
    if (loc.language() == QLocale::Chinese) {
        if (loc.territory() == QLocale::China)
            result = 1;
        else if (loc.territory() == QLocale::Taiwan)
            result = 2;
    }
    state.Cache = result;
    return result;
}

void SetLocaleName(const QString& localeName)
{
    State().LocaleName = localeName;
    State().Cache = -1;
}

} // namespace SystemLanguage
