#pragma once

#include <QString>

// The language of the user's system, as the language files name it.
namespace SystemLanguage {

// 0: other, 1: Chinese (PRC, zh_CN), 2: Chinese (Taiwan, zh_TW). Cached for the run.
int Check();
// Resets the cached answer (tests) and sets the locale name it is taken from (empty: the
// system locale).
void SetLocaleName(const QString& localeName);

} // namespace SystemLanguage
