/*
 * Keeps the user's decimal and thousands separators in one function-local state and converts
 * numbers between standard and local notation with them. State() reads the system locale on its
 * first call. SetSeparators and InitFromLocale overwrite the values afterwards, and because they
 * go through State() first, the locale is never read again to undo them. ToLocal and ToStandard
 * return the text unchanged when the separators are "." and ","; otherwise they swap both kinds in
 * one Exchange pass.
 */
#include "common/Notation.h"

#include <QLocale>

#include <cmath>

namespace Notation {

namespace {

struct TNumberState
{
    bool Initialised = false;
    QString Decimal = QStringLiteral(".");
    QString Thousand = QStringLiteral(",");
};

TNumberState& State()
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

bool FormatDiffers()
{
    // An empty thousands separator also counts as differing, so ToLocal then drops every "," of a
    // standard number.
    return EffectiveDecimal() != QLatin1String(".") || State().Thousand != QLatin1String(",");
}

// Matches at a position are tried in the order given.
QString Exchange(const QString& text, const QString& from1, const QString& to1, const QString& from2,
                 const QString& to2)
{
    QString out;
    out.reserve(text.size() + 8);
    qsizetype i = 0;
    while (i < text.size()) {
        // An empty pattern is skipped because it would match everywhere without advancing.
        // Example: ToLocal("1,234.5") with separators "," and "." walks the text once and gives
        // "1.234,5"; two separate replace passes would end as "1,234,5".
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

QString Decimal()
{
    return State().Decimal;
}
QString Thousand()
{
    return State().Thousand;
}

QString EffectiveDecimal()
{
    const QString& d = State().Decimal;
    return d.isEmpty() ? QStringLiteral(".") : d;
}

void SetSeparators(const QString& decimalSep, const QString& thousandSep)
{
    TNumberState& state = State();
    state.Decimal = decimalSep;
    state.Thousand = thousandSep;
}

void InitFromLocale()
{
    const QLocale loc = QLocale::system();
    SetSeparators(loc.decimalPoint(), loc.groupSeparator());
}

QString ToLocal(const QString& number)
{
    if (!FormatDiffers())
        return number;
    return Exchange(number, QStringLiteral(","), State().Thousand, QStringLiteral("."), EffectiveDecimal());
}

QString ToStandard(const QString& number)
{
    if (!FormatDiffers())
        return number;
    return Exchange(number, State().Thousand, QStringLiteral(","), EffectiveDecimal(), QStringLiteral("."));
}

QString FormatGeneral(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");
    // QString::number writes exponents as "e-05" or "e+20". The lines below split 1e-05 into
    // mantissa "1", sign "-" and exponent "5", giving "1E-5", and turn 1e+20 into "1E20".
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0) {
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        bool negative = false;
        if (exponent.startsWith(u'+') || exponent.startsWith(u'-')) {
            negative = exponent.front() == u'-';
            exponent.remove(0, 1);
        }
        while (exponent.size() > 1 && exponent.front() == u'0')
            exponent.remove(0, 1);
        text = mantissa + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    return text;
}

} // namespace Notation
