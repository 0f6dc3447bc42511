#include "common/Temperature.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace Temperature {

QString CelsiusSymbol()
{
    return QString(QChar(0x2103));
}
QString FahrenheitSymbol()
{
    return QString(QChar(0x2109));
}
QString Symbol(TTempUnit unit)
{
    return unit == TTempUnit::Fahrenheit ? FahrenheitSymbol() : CelsiusSymbol();
}

namespace {

// The rounding on decimal text, for magnitudes too large for the integer path: the value is
// written with nine decimals, which removes the representation noise of the inputs and of the
// arithmetic, and then rounded on that text.
double RoundTenthByText(long double v)
{
    char buf[80];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 9);
    if (res.ec != std::errc())
        return static_cast<double>(v);
    const std::string text(buf, res.ptr); // [-]d...d.ddddddddd
    const bool negative = text[0] == '-';
    const std::size_t point = text.find('.');
    std::string tenths = text.substr(negative ? 1 : 0, point - (negative ? 1 : 0)) + text[point + 1];
    if (text[point + 2] >= '5') {
        int i = static_cast<int>(tenths.size()) - 1;
        while (i >= 0 && tenths[static_cast<std::size_t>(i)] == '9')
            tenths[static_cast<std::size_t>(i--)] = '0';
        if (i < 0)
            tenths.insert(tenths.begin(), '1');
        else
            ++tenths[static_cast<std::size_t>(i)];
    }
    const std::string number = tenths.substr(0, tenths.size() - 1) + "." + tenths.substr(tenths.size() - 1);
    double out = 0;
    std::from_chars(number.data(), number.data() + number.size(), out);
    return negative && out != 0 ? -out : out;
}

} // namespace

double RoundTenth(long double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= 1e15L)
        return static_cast<double>(v); // tenths are below the precision of a double here
    const long double a = std::fabs(v);
    double out = 0;
    if (a < 1e9L) {
        // The same decision as on the text with nine decimals, in integers: the magnitude in
        // billionths, rounded, then to tenths with a half going up.
        const auto billionths = static_cast<std::int64_t>(std::llround(a * 1e9L));
        const std::int64_t tenths = (billionths + 50'000'000) / 100'000'000;
        out = static_cast<double>(tenths) / 10.0;
    } else {
        out = RoundTenthByText(a);
    }
    return (v < 0 && out != 0) ? -out : out; // never -0.0
}

namespace {

// RoundTenth for the common case, in plain doubles: a value whose tenths are plainly away from a
// half (by a millionth of a tenth, far beyond the few billionths that double arithmetic and the
// billionths rounding can move it) rounds the same without the exact decision. False sends
// the value to RoundTenth. Unit changes convert a million readings at a time.
inline bool QuickTenth(double v, double& out)
{
    const double a = std::fabs(v);
    if (!(a < 1e6))
        return false;
    const double t = a * 10.0 + 0.5;
    const double k = static_cast<double>(static_cast<std::int64_t>(t)); // floor, t >= 0
    const double d = t - k;
    if (d < 1e-6 || d > 1.0 - 1e-6)
        return false;
    out = k / 10.0;
    if (v < 0 && out != 0)
        out = -out;
    return true;
}

} // namespace

double C2F(double c)
{
    double out;
    if (QuickTenth(c * 1.8 + 32.0, out))
        return out;
    return RoundTenth(static_cast<long double>(c) * 1.8L + 32.0L);
}

double F2C(double f)
{
    double out;
    if (QuickTenth((f - 32.0) / 1.8, out))
        return out;
    return RoundTenth((static_cast<long double>(f) - 32.0L) / 1.8L);
}
double ConvertTo(TTempUnit unit, double value)
{
    return unit == TTempUnit::Fahrenheit ? C2F(value) : F2C(value);
}

} // namespace Temperature
