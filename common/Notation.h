#pragma once

#include <QString>

// Number notation. "Standard" notation ("." decimal separator, "," thousands separator) is
// used in data files and device replies; "local" notation (the user's separators) for display
// and typed input.
//
// The user's separators are read from the locale on first use, unless start-up or a test has
// set them. An empty decimal separator stands for "." in every conversion (dropping the decimal
// mark would turn 23.5 into 235); an empty thousands separator means the local notation has no
// grouping.
namespace Notation {

// The user's separators as set (possibly empty).
QString Decimal();
QString Thousand();
// The decimal separator conversions use: Decimal(), or "." when that is empty.
QString EffectiveDecimal();
void SetSeparators(const QString& decimalSep, const QString& thousandSep);
// Reads the separators from the user's locale.
void InitFromLocale();

// Standard notation to the user's notation and back; the separators are exchanged in one
// pass, so a separator written by one step is never taken for one of the other kind.
QString ToLocal(const QString& number);
QString ToStandard(const QString& number);

// The general number format: shortest form with up to 15 significant digits, "." as decimal
// separator, an exponent written "E" with its sign only when negative and without leading
// zeros (1e-05 -> "1E-5", 1e20 -> "1E20"); 0 is "0"; non-finite values are "NAN", "INF", "-INF".
QString FormatGeneral(double value);

} // namespace Notation
