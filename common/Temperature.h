#pragma once

#include <QString>

// Celsius and Fahrenheit: the unit codes the options store, their symbols, and the one
// conversion every part of the program uses (rounded to one decimal).
namespace Temperature {

// Temperature units as the options store them (TempUnit).
constexpr int Celsius = 0;
constexpr int Fahrenheit = 1;

QString CelsiusSymbol();          // "℃"
QString FahrenheitSymbol();       // "℉"
QString UnitSymbol(int tempUnit); // "℉" for Fahrenheit, else "℃"

// Rounds v to one decimal, half away from zero, on its decimal digits rather than on its
// binary value: 36.5 * 1.8 + 32 is 97.65 in decimal but a hair below it in binary, and
// rounds to 97.7. Never returns -0. Non-finite values come back as they are.
double RoundTenth(long double v);

// Celsius <-> Fahrenheit, rounded with RoundTenth.
double C2F(double c);
double F2C(double f);
// Converts a value into tempUnit (C2F for Fahrenheit, F2C for Celsius).
double ConvertTo(int tempUnit, double value);

} // namespace Temperature
