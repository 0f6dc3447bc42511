#include "device/core/ThermoProtocol.h"

#include "common/Notation.h"
#include "common/Temperature.h"

#include <QLocale>

#include <limits>

namespace ThermoProtocol {

namespace {

// The character at a 1-based position, or nullopt beyond the end.
std::optional<QChar> CharAt(const QString& s, int pos)
{
    if (pos < 1 || pos > s.size())
        return std::nullopt;
    return s.at(pos - 1);
}

// A digit character: its code minus 48; a position beyond the end gives 0.
int DigitAt(const QString& s, int pos)
{
    const std::optional<QChar> c = CharAt(s, pos);
    return c ? static_cast<int>(c->unicode()) - 48 : 0;
}

// Field of `width` characters from a 1-based position (shorter near the end).
QString FieldAt(const QString& s, int pos, int width)
{
    return pos <= s.size() ? s.mid(pos - 1, width) : QString();
}

int HexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The integer conversion of the ini values: leading spaces, an optional sign, then decimal
// digits, or hexadecimal digits behind "$" or "0x"/"0X". Nothing may follow; a value outside
// the 32-bit range is not an integer.
std::optional<int> ToInteger(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == QLatin1Char('0')
               && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= s.size())
        return std::nullopt;
    long long v = 0;
    for (; i < s.size(); ++i) {
        const int d = HexDigit(s[i]);
        if (d < 0 || d >= base)
            return std::nullopt;
        v = v * base + d;
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(v);
}

bool IsCommandAt(const QString& t, qsizetype index)
{
    // The names all start with "AT": check that cheaply before the table lookup.
    if (t[index] != QLatin1Char('A') || t[index + 1] != QLatin1Char('T'))
        return false;
    return DeviceCommands().contains(t.mid(index, 3));
}

// The trailing "A" or "AT" of a text, which may be the first part of a command name.
QString NamePrefixAtEnd(const QString& t)
{
    if (t.endsWith(QLatin1String("AT")))
        return QStringLiteral("AT");
    if (t.endsWith(QLatin1Char('A')))
        return QStringLiteral("A");
    return QString();
}

} // namespace

const QMap<QString, QString>& DeviceCommands()
{
    static const QMap<QString, QString> table = [] {
        QMap<QString, QString> m;
        for (const char* name : {"ATQ", "ATA", "ATR", "ATU", "ATP", "ATS"})
            m.insert(QString::fromLatin1(name), QString::fromLatin1(name));
        return m;
    }();
    return table;
}

std::optional<int> ParseSignedField(const QString& field)
{
    qsizetype begin = 0;
    qsizetype end = field.size();
    while (begin < end && field[begin].unicode() <= 32)
        ++begin;
    while (end > begin && field[end - 1].unicode() <= 32)
        --end;
    if (begin == end)
        return std::nullopt;
    QStringView text = QStringView(field).mid(begin, end - begin);
    if (text[0] == QLatin1Char(':')) {
        const std::optional<int> v = ToInteger(text.mid(1));
        if (!v || *v == std::numeric_limits<int>::min())
            return std::nullopt;
        return -*v;
    }
    return ToInteger(text);
}

int EmissivityCode(QChar c)
{
    const int code = c.unicode();
    return code > 100 ? code - 100 : code;
}

TAtrReading ParseAtr(const QString& segment)
{
    TAtrReading r;
    r.Value = ParseSignedField(FieldAt(segment, 4, 5)).value_or(0);
    if (const std::optional<QChar> c = CharAt(segment, 9)) {
        const int e = EmissivityCode(*c);
        if (e >= 10 && e <= 100)
            r.Emissivity = e;
    }
    return r;
}

TThermoSettings ParseAtaSettings(const QString& segment)
{
    TThermoSettings s;
    s.MachineMode = DigitAt(segment, 4);
    if (s.MachineMode > 4)
        s.MachineMode = 0;
    s.MachineMeasureMode = DigitAt(segment, 5);
    if (s.MachineMeasureMode > 7)
        s.MachineMeasureMode = 7;
    s.MachineHighTempAlarm = ParseSignedField(FieldAt(segment, 6, 5));
    s.MachineLowTempAlarm = ParseSignedField(FieldAt(segment, 11, 5));
    if (const std::optional<QChar> c = CharAt(segment, 16))
        s.MachineEmissivity = EmissivityCode(*c);
    return s;
}

QList<TAtrReading> ParseStoredRecords(const QString& block)
{
    QList<TAtrReading> out;
    const qsizetype n = (block.size() - 3) / 6;
    if (n <= 0)
        return out;
    out.reserve(n);
    TAtrReading current; // value 0, emissivity 10 until a record says otherwise
    for (qsizetype i = 0; i < n; ++i) {
        const int pos = static_cast<int>(4 + 6 * i);
        const QString field = block.mid(pos - 1, 5);
        bool blank = true;
        for (QChar c : field)
            blank = blank && c.unicode() <= 32;
        if (!blank)
            current.Value = ParseSignedField(field).value_or(0);
        const int e = EmissivityCode(block.at(pos + 4));
        if (e >= 10 && e <= 100)
            current.Emissivity = e;
        out.append(current);
    }
    return out;
}

void ProcessReceive(QString& buffer, const TReadingHandler& onReading, const TSettingsHandler& onSettings)
{
    QString t;
    t.swap(buffer);
    if (t.size() < 4) {
        buffer = t + buffer;
        return;
    }
    qsizetype last = -1;
    for (qsizetype p = 0; p + 2 < t.size(); ++p) {
        if (!IsCommandAt(t, p))
            continue;
        if (last >= 0) {
            const QString segment = t.mid(last, p - last);
            const QStringView name = QStringView(segment).left(3);
            if (name == QLatin1String("ATA")) {
                if (onSettings)
                    onSettings(ParseAtaSettings(segment));
            } else if (name == QLatin1String("ATR")) {
                if (onReading)
                    onReading(ParseAtr(segment));
            }
        }
        last = p;
    }
    if (last < 0) {
        // No command name: garbage, except for an "A" or "AT" at the very end that may be the
        // start of the next reply's name.
        buffer = NamePrefixAtEnd(t) + buffer;
        return;
    }
    QString rest = t.mid(last);
    if (rest.size() > MaxPendingReplyLength)
        rest = NamePrefixAtEnd(rest); // no reply is this long: drop it, keep a starting name
    buffer = rest + buffer;
}

TFormattedReading FormatReading(int raw, TTempUnit tempUnit)
{
    long double t = static_cast<long double>(raw) / 10.0L;
    if (tempUnit == TTempUnit::Fahrenheit)
        t = Temperature::C2F(static_cast<double>(t));
    QString s = Notation::FormatGeneral(static_cast<double>(t));
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    if (point >= 0)
        s.truncate(point + 2);
    else
        s += QLatin1String(".0");
    TFormattedReading r;
    r.Text = s;
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    r.Value = ok ? v : 0;
    return r;
}

QString FormatEmissivity(int e)
{
    QString s = QString::number(e / 100.0, 'g', 15);
    const QString decimal = Notation::Decimal();
    if (!decimal.isEmpty())
        s.replace(QLatin1Char('.'), decimal);
    return s;
}

} // namespace ThermoProtocol
