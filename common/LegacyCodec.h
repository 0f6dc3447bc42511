#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Text encodings of the files the program reads and writes: the legacy code page (GBK) that
// data files are written in, UTF-8, and UTF-16 behind a byte-order mark.
namespace LegacyCodec {

// Legacy code page (GBK) conversions. Characters the code page lacks become "?".
QByteArray ToLegacy(const QString& text);
QString FromLegacy(QByteArrayView bytes);
// True when the last character of legacy code page bytes runs past their end: one byte below
// 0x80 (or 0xFF), two behind a lead byte 0x81-0xFE, and in GB18030 four when the second byte is
// a digit.
bool EndsInCutSequence(QByteArrayView bytes, bool gb18030);
// Bytes one character (code point) takes in the legacy code page; 1 for a character it lacks
// and for half a surrogate pair.
int LegacyWidth(char32_t codePoint);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(QByteArrayView bytes);
// UTF-16 without unpaired surrogates; an odd number of bytes never is.
bool IsValidUtf16(QByteArrayView bytes, bool littleEndian);

enum class TBom { None, Utf8, Utf16LE, Utf16BE };

// The byte-order mark bytes start with, taken only when the rest of the bytes fits that
// encoding: bytes of another encoding that merely begin like a mark (GBK text whose first
// characters are EF BB BF ...) are no mark.
TBom DetectBom(QByteArrayView bytes);
// Length of the mark in bytes (0, 2 or 3).
int BomLength(TBom bom);

// The text of UTF-16 bytes (without mark).
QString DecodeUtf16(QByteArrayView bytes, bool littleEndian);

} // namespace LegacyCodec
