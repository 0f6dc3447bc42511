/*
 * Checks LegacyCodec: which byte order mark DetectBom accepts, how many bytes BomLength skips for
 * it, and how ToLegacy, FromLegacy and LegacyWidth map text to the legacy code page and back. A
 * mark counts only when the bytes after it fit the encoding it names. Conversion keeps one output
 * unit for each broken input unit instead of dropping it at either end.
 */
#include "common/LegacyCodec.h"

#include <gtest/gtest.h>

using LegacyCodec::TBom;

TEST(LegacyCodec, MarkTakenOnlyWhenTheRestFitsItsEncoding)
{
    struct Case
    {
        QByteArray bytes;
        TBom bom;
    };
    // A UTF-16 mark is refused for an odd length, a low surrogate with no high one before it, or a
    // high surrogate with nothing after it; with a complete pair it is accepted. Plain text and an
    // empty array have no mark.
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBF"
                    "25.3,\xE2\x84\x83"),
         TBom::Utf8},
        {QByteArray("\xEF\xBB\xBF"
                    "25.3,\xA1\xE6"),
         TBom::None}, // GBK "℃" after EF BB BF
        {QByteArray("\xFF\xFE"
                    "2\0"
                    "5\0",
                    6),
         TBom::Utf16LE},
        {QByteArray("\xFF\xFE"
                    "2\0"
                    "5",
                    5),
         TBom::None}, // odd length
        {QByteArray("\xFF\xFE"
                    "\x00\xDC"
                    "a\0",
                    6),
         TBom::None}, // lone low surrogate
        {QByteArray("\xFE\xFF"
                    "\0"
                    "2\xD8\x3D\xDE\x00",
                    8),
         TBom::Utf16BE}, // a pair
        {QByteArray("\xFE\xFF"
                    "\xD8\x3D",
                    4),
         TBom::None}, // high half at the end
        {QByteArray("25.3"), TBom::None},
        {QByteArray(), TBom::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LegacyCodec::DetectBom(c.bytes), c.bom) << c.bytes.toHex().constData();
        // BomLength turns the detected mark into the bytes to skip: 3 for UTF-8, 2 for either
        // UTF-16 mark and 0 when none was accepted.
        EXPECT_EQ(LegacyCodec::BomLength(LegacyCodec::DetectBom(c.bytes)), c.bom == TBom::Utf8   ? 3
                                                                           : c.bom == TBom::None ? 0
                                                                                                 : 2);
    }
}

TEST(LegacyCodec, UnitSymbolsAndWidthsInTheCodePage)
{
    EXPECT_EQ(LegacyCodec::ToLegacy(QStringLiteral("\u2103")), QByteArray("\xA1\xE6"));
    EXPECT_EQ(LegacyCodec::ToLegacy(QStringLiteral("\u2109")), QByteArray("\xA8\x48"));
    EXPECT_EQ(LegacyCodec::FromLegacy(QByteArray("\xA8\x48")), QStringLiteral("\u2109"));
    EXPECT_EQ(LegacyCodec::LegacyWidth(U'a'), 1);
    EXPECT_EQ(LegacyCodec::LegacyWidth(U'\u2103'), 2);
    // A lone surrogate has width 1, matching the single ? that ToLegacy writes for it below.
    EXPECT_EQ(LegacyCodec::LegacyWidth(0xD800), 1);
}

TEST(LegacyCodec, NothingIsDroppedAtTheEnds)
{
    // Half a surrogate pair is one "?" wherever it stands, as its width says.
    const QString high = QString(QChar(0xD800));
    const QString low = QString(QChar(0xDC00));
    // The same one ? appears for a high surrogate at the end or in the middle and for a low one at
    // the start, so the byte count still agrees with LegacyWidth.
    EXPECT_EQ(LegacyCodec::ToLegacy(QStringLiteral("a") + high), QByteArray("a?"));
    EXPECT_EQ(LegacyCodec::ToLegacy(QStringLiteral("a") + high + QStringLiteral("b")), QByteArray("a?b"));
    EXPECT_EQ(LegacyCodec::ToLegacy(low + QStringLiteral("b")), QByteArray("?b"));
    // A lead byte cut off by the end shows as a replacement character.
    EXPECT_EQ(LegacyCodec::FromLegacy(QByteArray("a\x81")), QStringLiteral("a") + QChar(QChar::ReplacementCharacter));
    // A complete two-byte sequence after single-byte text decodes to one character, so pairing
    // starts right after the ASCII byte.
    EXPECT_EQ(LegacyCodec::FromLegacy(QByteArray("a\xA1\xE6")), QStringLiteral("a\u2103"));
}
