#pragma once

#include <QString>

// Celsius and Fahrenheit: the unit type, the codes the options store, their symbols, and the
// one conversion every part of the program uses (rounded to one decimal).

// The temperature unit of a reading, a table or the options. Its value is the code Config.ini
// stores as TempUnit; the conversions to and from that code are at the edges (ini, .lab files,
// the protocol) only.
enum class TTempUnit : int { Celsius = 0, Fahrenheit = 1 };

namespace Temperature {

// The unit a stored code names: 1 is Fahrenheit, every other code Celsius.
constexpr TTempUnit UnitFromCode(int code)
{
    return code == 1 ? TTempUnit::Fahrenheit : TTempUnit::Celsius;
}
constexpr int UnitCode(TTempUnit unit)
{
    return static_cast<int>(unit);
}
// "℃" or "℉".
QString Symbol(TTempUnit unit);
// Converts a value into unit (C2F for Fahrenheit, F2C for Celsius).
double ConvertTo(TTempUnit unit, double value);

QString CelsiusSymbol();    // "℃"
QString FahrenheitSymbol(); // "℉"

// Rounds v to one decimal, half away from zero, on its decimal digits rather than on its
// binary value: 36.5 * 1.8 + 32 is 97.65 in decimal but a hair below it in binary, and
// rounds to 97.7. Never returns -0. Non-finite values come back as they are.
double RoundTenth(long double v);

// Celsius <-> Fahrenheit, rounded with RoundTenth.
double C2F(double c);
double F2C(double f);

} // namespace Temperature
