#pragma once

#include "common/Temperature.h"

#include <QByteArrayView>
#include <QString>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The lines of a .lab file's text taken apart: the one place that knows where lines end, where
// fields start, what a value reads as and which unit a reading names. The reader (TLabReader)
// and the statistics scan of files (TLabStats) both go through it, so they cannot disagree.
//
// A line ends at CR LF, a lone CR or a lone LF; a final line end makes no extra line. A line is
// a reading when it holds a comma; its fields are Date,Time,MeaValue,Ems,Unit, trimmed of the
// characters whose code is 32 or lower (single bytes in UTF-8 and in GBK, whose trail bytes
// start at 0x40; a comma is never part of a GBK double-byte character either).
namespace LabScan {

// A run of bytes inside the file's text.
struct TSpan
{
    const char* b = nullptr;
    const char* e = nullptr;
    qsizetype size() const { return e - b; }
    bool ascii() const
    {
        for (const char* p = b; p < e; ++p)
            if (static_cast<unsigned char>(*p) >= 0x80)
                return false;
        return true;
    }
};

// How the bytes of a text read: UTF-8 or the legacy code page.
enum class TTextMode { Utf8, Legacy };

// Date, time, value, emissivity and unit.
constexpr int ReadingFields = 5;

inline bool Blank(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

inline TSpan Trim(TSpan s)
{
    while (s.b < s.e && Blank(*s.b))
        ++s.b;
    while (s.e > s.b && Blank(s.e[-1]))
        --s.e;
    return s;
}

// Plain ASCII without NUL: a field that goes into the table as it is. Eight bytes at a time
// (two overlapping words up to 16 bytes), reading nothing outside the span.
inline bool Plain(TSpan s)
{
    const qsizetype n = s.size();
    if (n >= 8) {
        constexpr quint64 ones = 0x0101010101010101ULL;
        constexpr quint64 highs = 0x8080808080808080ULL;
        // A word is plain when no byte has its high bit set and none is 0.
        auto plainWord = [](const char* p) {
            quint64 w;
            std::memcpy(&w, p, sizeof w);
            return ((w | ((w - ones) & ~w)) & highs) == 0;
        };
        const char* p = s.b;
        for (; s.e - p > 16; p += 8)
            if (!plainWord(p))
                return false;
        return plainWord(p) && plainWord(s.e - 8);
    }
    unsigned char wide = 0;
    for (const char* p = s.b; p < s.e; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        wide |= c == 0 ? 0x80 : (c & 0x80);
    }
    return wide == 0;
}

// One line and where its first five commas are.
struct TLine
{
    const char* b = nullptr; // the line, without its line end
    const char* e = nullptr;
    qsizetype Comma[ReadingFields] = {}; // offsets from b; the first Commas of them are commas
    int Commas = 0;                      // at most five
    bool Open = false;                   // no line end follows: the text after the last one

    // Fields of the line: 5 for five or more, 0 for a line to skip (blank, or without a comma).
    int FieldCount() const { return Commas == 0 ? 0 : (Commas + 1 < ReadingFields ? Commas + 1 : ReadingFields); }
    // Field i with the blanks around the line taken off, but not those around the field; past
    // the last field an empty span.
    TSpan RawField(int i) const
    {
        if (i > Commas)
            return TSpan{e, e};
        TSpan s{i == 0 ? b : b + Comma[i - 1] + 1, i < Commas ? b + Comma[i] : e};
        if (i == 0)
            while (s.b < s.e && Blank(*s.b))
                ++s.b;
        if (i == Commas)
            while (s.e > s.b && Blank(s.e[-1]))
                --s.e;
        return s;
    }
    // Field i trimmed; past the last field an empty span.
    TSpan Field(int i) const
    {
        if (i > Commas)
            return TSpan{e, e};
        return Trim(TSpan{i == 0 ? b : b + Comma[i - 1] + 1, i < Commas ? b + Comma[i] : e});
    }
    // The line trimmed.
    TSpan Text() const { return Trim(TSpan{b, e}); }
};

// Collects the commas of [s, e) into line (the first five) up to the first line end when
// stopAtEnd, and returns where it stopped.
inline const char* CollectCommas(const char* s, const char* e, bool stopAtEnd, TLine& line)
{
    const char* q = s;
    line.Commas = 0;
    for (; q < e; ++q) {
        const char c = *q;
        if (stopAtEnd && (c == '\r' || c == '\n'))
            break;
        if (c == ',' && line.Commas < ReadingFields)
            line.Comma[line.Commas++] = q - s;
    }
    return q;
}

// One line given as it is (line ends inside it are text): its commas.
inline TLine SplitLine(TSpan text)
{
    TLine line;
    line.b = text.b;
    line.e = text.e;
    line.Open = true;
    CollectCommas(text.b, text.e, false, line);
    return line;
}

// Where the commas and the line ends (CR, LF) are among 64 bytes: bit i for byte i.
struct TMarks
{
    quint64 Commas;
    quint64 Ends;
};

inline TMarks MarksOf64(const char* p)
{
#ifdef __SSE2__
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    TMarks m{0, 0};
    for (int i = 0; i < 4; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i end = _mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf));
        m.Commas |= quint64(quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(x, comma)))) << (16 * i);
        m.Ends |= quint64(quint32(_mm_movemask_epi8(end))) << (16 * i);
    }
    return m;
#else
    // Eight bytes at a time: the high bit of each byte that equals the one looked for, then
    // gathered into one bit per byte.
    constexpr quint64 low7 = 0x7F7F7F7F7F7F7F7FULL;
    auto equal = [](quint64 x, quint64 pattern) {
        const quint64 y = x ^ pattern;
        return ~(((y & low7) + low7) | y | low7);
    };
    auto gather = [](quint64 high) { return ((high >> 7) * 0x0102040810204080ULL) >> 56; };
    TMarks m{0, 0};
    for (int i = 0; i < 8; ++i) {
        const quint64 x = qFromLittleEndian<quint64>(p + 8 * i);
        m.Commas |= gather(equal(x, 0x2C2C2C2C2C2C2C2CULL)) << (8 * i);
        m.Ends |= gather(equal(x, 0x0D0D0D0D0D0D0D0DULL) | equal(x, 0x0A0A0A0A0A0A0A0AULL)) << (8 * i);
    }
    return m;
#endif
}

// The start of the line after the line end at q (a CR LF is one line end).
inline const char* NextLine(const char* q, const char* e)
{
    return (*q == '\r' && q + 1 < e && q[1] == '\n') ? q + 2 : q + 1;
}

// Calls onLine(const TLine&) for every line of [b, e), which starts a line; stops early when it
// returns false. With last, e is the end of the text, and the text after the last line end is
// one more line (Open); otherwise e must end a line (right after a LF). A line of up to 63
// bytes is found with its commas in one look at 64 bytes; longer lines byte by byte. Reads
// nothing outside [b, e).
template <class F>
void ScanLines(const char* b, const char* e, bool last, F&& onLine)
{
    const char* s = b;
    TLine line;
    while (s < e) {
        const qsizetype avail = e - s;
        TMarks m;
        if (avail >= 64) {
            m = MarksOf64(s);
        } else {
            char tail[64] = {}; // zeros are neither commas nor line ends
            std::memcpy(tail, s, size_t(avail));
            m = MarksOf64(tail);
        }
        if (m.Ends == 0 && avail >= 64) {
            // A long line: taken byte by byte.
            const char* q = CollectCommas(s, e, true, line);
            line.b = s;
            line.e = q;
            line.Open = q == e;
            if (!onLine(static_cast<const TLine&>(line)))
                return;
            s = q < e ? NextLine(q, e) : e;
            continue;
        }
        if (m.Ends == 0 && !last)
            return;
        // Here the line is shorter than 64 bytes.
        const int k = m.Ends == 0 ? int(avail) : int(qCountTrailingZeroBits(m.Ends));
        quint64 commas = m.Commas & ((quint64(1) << k) - 1);
        line.b = s;
        line.e = s + k;
        // Without branches: the places past the line's commas (64, past its end) count for
        // none.
        int n = 0;
        for (qsizetype& c : line.Comma) {
            c = qCountTrailingZeroBits(commas);
            n += c < k ? 1 : 0;
            commas &= commas - 1;
        }
        line.Commas = n;
        line.Open = m.Ends == 0;
        if (!onLine(static_cast<const TLine&>(line)))
            return;
        if (line.Open)
            return;
        s = NextLine(s + k, e);
    }
}

// Lines of the text [b, e) as ScanLines takes them apart, counted without looking at fields.
qint64 CountLines(const char* b, const char* e);

// n / 10 for n below TenthsCount, worked out by the compiler (correctly rounded, as at run
// time): a division costs more than the rest of a line's work.
constexpr std::uint64_t TenthsCount = 16384;
inline constexpr std::array<double, TenthsCount> Tenths = [] {
    std::array<double, TenthsCount> t{};
    for (std::uint64_t i = 0; i < TenthsCount; ++i)
        t[i] = double(i) / 10.0;
    return t;
}();
constexpr int NegativeTenths = 0x4000; // added to a tenths code: the value is negative
static_assert(TenthsCount <= NegativeTenths);

// A decimal number in standard form, [+|-] digits [. digits] [e [+|-] digits] with at least one
// digit before the exponent; anything else, or a value beyond a double (inf, nan), is 0. Every
// path rounds correctly. tenths receives the value's code when it is Tenths[k] or its negative
// (k, plus NegativeTenths when negative), else -1.
double ParseNumberSlow(TSpan s, int& tenths);

// ParseNumberSlow, the common reading inline: [-]digits.digit, at most four digits before the
// point and below 1638.4 in magnitude.
Q_ALWAYS_INLINE double ParseNumber(TSpan s, int& tenths)
{
    const char* b = s.b;
    const char* e = s.e;
    if (e - b >= 3 && e - b <= 6 && e[-2] == '.' && unsigned(e[-1] - '0') <= 9) {
        const bool negative = *b == '-';
        const char* q = b + (negative ? 1 : 0);
        if (q < e - 2) {
            unsigned whole = 0;
            for (; q < e - 2 && unsigned(*q - '0') <= 9; ++q)
                whole = whole * 10 + unsigned(*q - '0');
            whole = whole * 10 + unsigned(e[-1] - '0');
            if (q == e - 2 && whole < TenthsCount) {
                tenths = int(whole) + (negative ? NegativeTenths : 0);
                return negative ? -Tenths[whole] : Tenths[whole];
            }
        }
    }
    return ParseNumberSlow(s, tenths);
}

inline double ParseNumber(TSpan s)
{
    int tenths;
    return ParseNumber(s, tenths);
}

// What the bytes of a (trimmed) unit field are.
enum class TUnitBytes {
    Other,
    LetterF, // "F" or "f"
    LegacyF, // "℉" in the legacy code page (A8 48)
    Utf8F,   // "℉" in UTF-8 (E2 84 89)
};

inline TUnitBytes UnitBytes(TSpan u)
{
    const qsizetype n = u.size();
    if (n == 1)
        return u.b[0] == 'F' || u.b[0] == 'f' ? TUnitBytes::LetterF : TUnitBytes::Other;
    if (n == 2)
        return u.b[0] == '\xA8' && u.b[1] == '\x48' ? TUnitBytes::LegacyF : TUnitBytes::Other;
    if (n == 3)
        return std::memcmp(u.b, "\xE2\x84\x89", 3) == 0 ? TUnitBytes::Utf8F : TUnitBytes::Other;
    return TUnitBytes::Other;
}

// The unit a reading's unit field names in a text of mode: Fahrenheit for "F", "f" and "℉",
// Celsius for anything else.
inline TTempUnit UnitOf(TUnitBytes bytes, TTextMode mode)
{
    const bool f = bytes == TUnitBytes::LetterF || (bytes == TUnitBytes::LegacyF && mode == TTextMode::Legacy)
                   || (bytes == TUnitBytes::Utf8F && mode == TTextMode::Utf8);
    return f ? TTempUnit::Fahrenheit : TTempUnit::Celsius;
}

inline TTempUnit UnitOf(TSpan u, TTextMode mode)
{
    return UnitOf(UnitBytes(u), mode);
}

// UTF-8 text. A field may start with U+FEFF (a zero-width space in mid-file): a character of
// the text, where QString::fromUtf8 would drop it as a byte-order mark.
QString DecodeUtf8(QByteArrayView bytes);

// The text of a span read in mode.
QString SpanText(TSpan s, TTextMode mode);

// True when the user's number notation differs from the standard one, so that emissivity
// texts need converting between the two.
bool NumberFormatDiffers();

} // namespace LabScan
