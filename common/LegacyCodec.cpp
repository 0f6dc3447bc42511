#include "common/LegacyCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace LegacyCodec {

namespace {

// The text with every half of a surrogate pair that has no other half replaced by "?", as the
// code page writes it anywhere but at the very end (where the converter would wait for the
// other half and write nothing).
QString WithoutLoneSurrogates(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (out[i].isSurrogate())
            out[i] = u'?';
    }
    return out;
}

} // namespace

QByteArray ToLegacy(const QString& text)
{
    QStringEncoder enc("GBK");
    for (const QChar c : text)
        if (c.isSurrogate())
            return enc.encode(WithoutLoneSurrogates(text));
    return enc.encode(text);
}

QString FromLegacy(QByteArrayView bytes)
{
    QStringDecoder dec("GBK");
    QString text = dec.decode(bytes);
    // The converter keeps a lead byte cut off by the end for a next call that never comes:
    // show it as a replacement character instead of losing it silently.
    if (EndsInCutSequence(bytes, false))
        text += QChar(QChar::ReplacementCharacter);
    return text;
}

bool EndsInCutSequence(QByteArrayView bytes, bool gb18030)
{
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x81 || b == 0xFF) {
            ++i;
            continue;
        }
        qsizetype len = 2;
        if (gb18030 && i + 1 < n) {
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            if (second >= 0x30 && second <= 0x39)
                len = 4;
        }
        i += len;
    }
    return i > n;
}

int LegacyWidth(char32_t cp)
{
    if (cp < 0x80)
        return 1;
    // Half a surrogate pair is no character: the code page writes it as one "?", and handing
    // it to the shared converter would leave it waiting for the other half, spoiling the
    // widths of every later text.
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return 1;
    // Whole characters leave the converter without state, so one converter serves every call.
    thread_local QStringEncoder enc("GBK");
    const QByteArray b = enc.encode(QString::fromUcs4(&cp, 1));
    return b.isEmpty() ? 1 : int(b.size());
}

bool IsValidUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* e = p + bytes.size();
    while (p < e) {
        // Skip plain ASCII eight bytes at a time.
        while (e - p >= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            if (w & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= e)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int len;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (e - p < len)
            return false;
        for (int i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += len;
    }
    return true;
}

bool IsValidUtf16(QByteArrayView bytes, bool littleEndian)
{
    if (bytes.size() % 2)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype units = bytes.size() / 2;
    bool expectLow = false;
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned char a = p[2 * i];
        const unsigned char b = p[2 * i + 1];
        const char16_t u = littleEndian ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        const bool low = u >= 0xDC00 && u <= 0xDFFF;
        if (expectLow != low)
            return false;
        expectLow = high;
    }
    return !expectLow;
}

TBom DetectBom(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF") && IsValidUtf8(bytes.sliced(3)))
        return TBom::Utf8;
    if (bytes.startsWith("\xFF\xFE") && IsValidUtf16(bytes.sliced(2), true))
        return TBom::Utf16LE;
    if (bytes.startsWith("\xFE\xFF") && IsValidUtf16(bytes.sliced(2), false))
        return TBom::Utf16BE;
    return TBom::None;
}

int BomLength(TBom bom)
{
    switch (bom) {
    case TBom::Utf8:
        return 3;
    case TBom::Utf16LE:
    case TBom::Utf16BE:
        return 2;
    case TBom::None:
        break;
    }
    return 0;
}

QString DecodeUtf16(QByteArrayView bytes, bool littleEndian)
{
    QStringDecoder dec(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                       QStringConverter::Flag::Stateless);
    return dec.decode(bytes);
}

} // namespace LegacyCodec
