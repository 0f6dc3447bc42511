/*
 * Hands out no options: Release does nothing, and fonts read as size 9 with no face.
 */
#include "localization/LanguageOptionAccess.h"

namespace LanguageOptionAccess {

TOption* Acquire() { return nullptr; }
void Release(TOption*) {}
int FontSize(const TOption*) { return 9; }
QString FontName(const TOption*) { return QString(); }

} // namespace LanguageOptionAccess
