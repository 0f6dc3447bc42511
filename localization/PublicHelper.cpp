#include "localization/PublicHelper.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

// Conversions half of TPublicHelper (the message boxes live in MessageBox.cpp).

namespace {

// Number separators of the user. They start as the standard ones and are replaced by the
// user's locale on first use, unless start-up or a test has set them explicitly.
struct TNumberState
{
    bool Initialised = false;
    QString Decimal = QStringLiteral(".");
    QString Thousand = QStringLiteral(",");
};

TNumberState& NumberState()
{
    static TNumberState state;
    if (!state.Initialised) {
        state.Initialised = true;
        const QLocale loc = QLocale::system();
        state.Decimal = loc.decimalPoint();
        state.Thousand = loc.groupSeparator();
    }
    return state;
}

struct TLanguageState
{
    int Cache = -1;
    QString LocaleName; // empty: the system locale
};

TLanguageState& LanguageState()
{
    static TLanguageState state;
    return state;
}

// An empty separator (a locale or a test may give one) behaves like this:
// - an empty decimal separator stands for "." in every conversion: dropping the decimal mark
//   would turn 23.5 into 235, so the standard one is kept;
// - an empty thousands separator means the local notation has no grouping: converting to local
//   notation removes the "," group marks, converting to standard notation has none to exchange.
QString EffectiveDecimal()
{
    const QString& d = NumberState().Decimal;
    return d.isEmpty() ? QStringLiteral(".") : d;
}

bool NumberFormatDiffers()
{
    return EffectiveDecimal() != QLatin1String(".") || NumberState().Thousand != QLatin1String(",");
}

// Rounds v to one decimal, half away from zero, on its decimal digits rather than on its
// binary value: -18.25 * 1.8 + 32 is -0.85 in decimal but a hair short of it in binary. The value
// is first written with nine decimals, which removes the representation noise of the inputs
// and of the arithmetic, and then rounded on that text.
double RoundOneDecimal(long double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= 1e15L)
        return static_cast<double>(v); // tenths are below the precision of a double here
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 9);
    if (res.ec != std::errc())
        return static_cast<double>(v);
    const std::string text(buf, res.ptr); // [-]d...d.ddddddddd
    const bool negative = text[0] == '-';
    const std::size_t point = text.find('.');
    // The value in tenths, as decimal digits, and the digit that decides the rounding.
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
    return negative && out != 0 ? -out : out; // never -0.0
}

// Exchanges the separators of a number text in one pass, so that a separator written by one
// step is never taken for a separator of the other kind (the decimal "," of a German locale
// against the "," of the standard notation). Matches at a position are tried in the order given.
QString ExchangeSeparators(const QString& text, const QString& from1, const QString& to1,
                           const QString& from2, const QString& to2)
{
    QString out;
    out.reserve(text.size() + 8);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!from1.isEmpty() && QStringView(text).mid(i).startsWith(from1)) {
            out += to1;
            i += from1.size();
        } else if (!from2.isEmpty() && QStringView(text).mid(i).startsWith(from2)) {
            out += to2;
            i += from2.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace

double TPublicHelper::ConvertTempC2F(double C)
{
    return RoundOneDecimal(static_cast<long double>(C) * 1.8L + 32.0L);
}

double TPublicHelper::ConvertTempF2C(double F)
{
    return RoundOneDecimal((static_cast<long double>(F) - 32.0L) / 1.8L);
}

int TPublicHelper::CheckSystemLanguage()
{
    TLanguageState& state = LanguageState();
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

void TPublicHelper::SetSystemLocaleName(const QString& localeName)
{
    LanguageState().LocaleName = localeName;
    LanguageState().Cache = -1;
}

QString TPublicHelper::ConvertNumberLocal(const QString& number)
{
    if (!NumberFormatDiffers())
        return number;
    return ExchangeSeparators(number, QStringLiteral(","), NumberState().Thousand, QStringLiteral("."),
                              EffectiveDecimal());
}

QString TPublicHelper::ConvertNumberStandard(const QString& number)
{
    if (!NumberFormatDiffers())
        return number;
    return ExchangeSeparators(number, NumberState().Thousand, QStringLiteral(","), EffectiveDecimal(),
                              QStringLiteral("."));
}

QString TPublicHelper::ConvertNumberStandard(long double number)
{
    // The general format of the locale: shortest form, up to 15 significant digits, the
    // user's decimal separator; then into standard notation.
    QString s = QString::number(static_cast<double>(number), 'g', 15);
    s.replace(QLatin1Char('.'), EffectiveDecimal());
    return ConvertNumberStandard(s);
}

QString TPublicHelper::NumberDecimal()
{
    return NumberState().Decimal;
}

QString TPublicHelper::NumberThousand()
{
    return NumberState().Thousand;
}

void TPublicHelper::SetNumberSeparators(const QString& decimalSep, const QString& thousandSep)
{
    TNumberState& state = NumberState();
    state.Decimal = decimalSep;
    state.Thousand = thousandSep;
}

void TPublicHelper::InitNumberSeparators()
{
    TNumberState& state = NumberState();
    const QLocale loc = QLocale::system();
    state.Decimal = loc.decimalPoint();
    state.Thousand = loc.groupSeparator();
}
