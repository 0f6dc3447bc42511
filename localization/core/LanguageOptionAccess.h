#pragma once

#include <QString>

class TOption;

// The few things the language support needs of the shared options object: taking and giving
// back a reference, and the font size and face that override the language's font.
namespace LanguageOptionAccess {

// Takes a reference to the shared options object (made on first use).
TOption* Acquire();
// Gives a reference back, which saves Config.ini. Never throws: a refused save ("Unable to
// write to <path>") is queued for the general error handler (common/ErrorReports.h).
void Release(TOption* Option);

// Font size in points (default 9); 0 or less leaves the size alone. A null option reads the defaults.
int FontSize(const TOption* Option);
// Font face overriding the language's face; empty unless set.
QString FontName(const TOption* Option);

} // namespace LanguageOptionAccess
