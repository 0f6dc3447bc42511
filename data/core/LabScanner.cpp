/*
 * Helpers of LabScan that are too long to inline: a line counter with the same line-end rules as
 * ScanLines, the full number parser behind ParseNumber's inline fast path, and conversion of a
 * span's bytes to text by mode. Each function stands alone and keeps no state between calls.
 */
#include "data/core/LabScanner.h"

#include "common/LegacyCodec.h"
#include "common/Notation.h"

#include <QStringDecoder>

#include <charconv>
#include <system_error>

namespace LabScan {

// Finds each LF with memchr, then counts the lone CRs before it. A CR right before the LF is left
// out of that search, so CR LF counts once. Example: "a\rb\r\nc" counts a at the CR, b at the LF,
// then c as trailing text: 3.
qint64 CountLines(const char* b, const char* e)
{
    qint64 n = 0;
    const char* p = b;
    while (p < e) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(e - p)));
        const char* stop = lf ? lf : e;
        // Lone CRs end lines too; a CR right before the LF belongs to a CR LF.
        const char* segEnd = (lf && stop > p && stop[-1] == '\r') ? stop - 1 : stop;
        const char* s = p;
        while (s < segEnd) {
            const char* c = static_cast<const char*>(std::memchr(s, '\r', size_t(segEnd - s)));
            if (!c)
                break;
            ++n;
            s = c + 1;
        }
        if (!lf) {
            if (s < e)
                ++n; // text after the last line end
            break;
        }
        ++n;
        p = lf + 1;
    }
    return n;
}

double ParseNumberSlow(TSpan s, int& tenths)
{
    const char* b = s.b;
    const char* e = s.e;
    tenths = -1;
    const char* p = b;
    if (p == e)
        return 0.0;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* start = p;
    std::uint64_t whole = 0; // wraps harmlessly past 19 digits, where it is not used
    int digits = 0;
    int decimals = 0;
    while (p < e && unsigned(*p - '0') <= 9) {
        whole = whole * 10 + unsigned(*p - '0');
        ++p;
        ++digits;
    }
    if (p < e && *p == '.') {
        ++p;
        while (p < e && unsigned(*p - '0') <= 9) {
            whole = whole * 10 + unsigned(*p - '0');
            ++p;
            ++digits;
            ++decimals;
        }
    }
    if (digits == 0)
        return 0.0;
    // The one-decimal case reads from the table. "-1.5" gives whole 15, so it returns -Tenths[15]
    // with code 15 + NegativeTenths.
    if (p == e && decimals == 1 && whole < TenthsCount) {
        const double v = Tenths[whole]; // the common reading: one decimal
        tenths = int(whole) + (negative ? NegativeTenths : 0);
        return negative ? -v : v;
    }
    // At most 15 digits keeps whole below 2^53, so it is exact as a double. "12.345" becomes 12345
    // / 1e3.
    if (p == e && digits <= 15) {
        // Whole number and power of ten are exact in a double: one correctly rounded division.
        static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double v = double(whole) / kPow10[decimals];
        return negative ? -v : v;
    }
    // The exponent's shape is checked here, so from_chars only sees text that is already well
    // formed.
    if (p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < e && (*p == '+' || *p == '-'))
            ++p;
        const char* expStart = p;
        while (p < e && unsigned(*p - '0') <= 9)
            ++p;
        if (p == expStart)
            return 0.0;
    }
    if (p != e)
        return 0.0;
    double v = 0.0;
    // Starts after any sign, because from_chars rejects a leading '+'. A value too large for a
    // double reports an error and reads as 0.
    const auto res = std::from_chars(start, e, v);
    if (res.ec != std::errc() || res.ptr != e)
        return 0.0;
    return negative ? -v : v;
}

QString DecodeUtf8(QByteArrayView bytes)
{
    // Stateless decodes each call on its own. ConvertInitialBom keeps a leading U+FEFF as a
    // character.
    QStringDecoder dec(QStringConverter::Utf8,
                       QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return dec.decode(bytes);
}

QString SpanText(TSpan s, TTextMode mode)
{
    // ASCII bytes read the same in both modes, so Latin-1 conversion skips the decoder.
    if (s.ascii())
        return QString::fromLatin1(s.b, s.size());
    if (mode == TTextMode::Utf8)
        return DecodeUtf8(QByteArrayView(s.b, s.size()));
    return LegacyCodec::FromLegacy(QByteArrayView(s.b, s.size()));
}

bool NumberFormatDiffers()
{
    // Holds both a group separator and a decimal point, so any local change to either makes the
    // result differ.
    const QString sample = QStringLiteral("1,234.5");
    return Notation::ToLocal(sample) != sample;
}

} // namespace LabScan
