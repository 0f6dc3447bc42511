/*
 * Tests TPublicHelper's temperature conversions, number-separator conversions and system-language
 * check, together with TIniFile::FloatToStrIni. Temperatures are rounded to one decimal. Numbers
 * are converted between standard text (with "." as the decimal mark and "," for grouping) and text
 * using the separators set through SetNumberSeparators. Those separators are process-wide state,
 * so every test that sets them holds a SeparatorGuard. The exponent test checks
 * ConvertNumberStandard and FloatToStrIni against the same strings, which keeps the two writers
 * interchangeable.
 */
#include "localization/ui/PublicHelper.h"
#include "settings/core/IniFile.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The trailing comments give the unrounded result. For example, 0.1 °C is 0.1*1.8+32 = 32.18 °F,
// which rounds to 32.2. For -18.25 °C the exact result is -0.85, but the double lands just short
// of it in magnitude. Plain rounding of that double would give -0.8, while the test requires -0.9.
TEST(Conversion, TemperaturesRoundToOneDecimalHalfAwayFromZero)
{
    struct Case
    {
        bool toF;
        double in;
        double out;
    };
    const Case cases[] = {
        {true, 36.5, 97.7},       {true, -40, -40},  {true, 200, 392},  {true, 0.1, 32.2}, // 32.18
        {true, -17.75, 0.1},                                                               // 0.05 exactly in decimal
        {true, -18.25, -0.9}, // -0.85, a hair short of it in binary: away from zero
        {true, -17.8, 0},     // -0.04: no negative zero
        {true, 1e300, 1.8e300},   {false, 98.6, 37}, {false, 0, -17.8}, {false, 32.09, 0.1}, // 0.05
        {false, 31.91, -0.1},                                                                // -0.05
        {false, -459.67, -273.2},
    };
    for (const Case& c : cases) {
        const double got = c.toF ? TPublicHelper::ConvertTempC2F(c.in) : TPublicHelper::ConvertTempF2C(c.in);
        EXPECT_DOUBLE_EQ(got, c.out) << (c.toF ? "C2F(" : "F2C(") << c.in << ")";
    }
    // -17.8 °C is -0.04 °F, which rounds to zero. EXPECT_DOUBLE_EQ treats -0 and +0 as equal, so
    // signbit checks that the zero is positive.
    EXPECT_FALSE(std::signbit(TPublicHelper::ConvertTempC2F(-17.8)));
    // Round trips may move by one tenth.
    EXPECT_DOUBLE_EQ(TPublicHelper::ConvertTempF2C(TPublicHelper::ConvertTempC2F(0.1)), 0.1);
    // 33 °F is 0.5556 °C, which rounds to 0.6. Converting 0.6 °C back gives 33.08 °F, which rounds
    // to 33.1. The round trip therefore gains one tenth.
    EXPECT_DOUBLE_EQ(TPublicHelper::ConvertTempC2F(TPublicHelper::ConvertTempF2C(33)), 33.1);
}

// Each row checks both directions with the same separators. ConvertNumberLocal swaps in the local
// decimal and group marks, and ConvertNumberStandard must restore the exact standard text,
// including the text around the number.
TEST(Conversion, NumberNotationExchange)
{
    SeparatorGuard guard;
    struct Case
    {
        const char* decimal;
        const char* thousand;
        const char* standard;
        const char* local;
    };
    const Case cases[] = {
        {",", ".", "1,234.5", "1.234,5"}, // swapped separators
        {",", " ", "1,234.5", "1 234,5"}, // space for thousands
        {",", "\u202f", "-12,345,678.25", "-12\u202f345\u202f678,25"},
        {",", ".", "23.5 \u2103", "23,5 \u2103"}, // text around the number survives
        {",", "", "1234.5", "1234,5"},            // no grouping, no group marks
    };
    for (const Case& c : cases) {
        TPublicHelper::SetNumberSeparators(QString::fromUtf8(c.decimal), QString::fromUtf8(c.thousand));
        EXPECT_EQ(TPublicHelper::ConvertNumberLocal(QString::fromUtf8(c.standard)), QString::fromUtf8(c.local))
            << c.standard;
        EXPECT_EQ(TPublicHelper::ConvertNumberStandard(QString::fromUtf8(c.local)), QString::fromUtf8(c.standard))
            << c.local;
    }
    TPublicHelper::SetNumberSeparators(",", "");
    // With an empty group separator, existing standard group marks are removed rather than kept.
    EXPECT_EQ(TPublicHelper::ConvertNumberLocal("1,234.5"), "1234,5");
}

// When the set separators are the standard ones, both conversions return any text unchanged,
// whether or not it holds a number.
TEST(Conversion, StandardSeparatorsLeaveTextsUnchanged)
{
    SeparatorGuard guard;
    TPublicHelper::SetNumberSeparators(".", ",");
    for (const char* text : {"1,234.5", "abc,def.ghi \u2109", "[$,$][$.$]", ""}) {
        EXPECT_EQ(TPublicHelper::ConvertNumberLocal(QString::fromUtf8(text)), QString::fromUtf8(text));
        EXPECT_EQ(TPublicHelper::ConvertNumberStandard(QString::fromUtf8(text)), QString::fromUtf8(text));
    }
    // An empty decimal separator keeps the standard one: no value loses its decimal mark.
    TPublicHelper::SetNumberSeparators("", ",");
    EXPECT_EQ(TPublicHelper::ConvertNumberLocal("23.5"), "23.5");
    EXPECT_EQ(TPublicHelper::ConvertNumberStandard(static_cast<long double>(23.5)), "23.5");
}

// Converting a long double to text always writes "." whatever separators are set. 0.1L+0.2L is not
// exactly 0.3 in binary but must print "0.3", so digits beyond what the output keeps are rounded
// away.
TEST(Conversion, FloatToStandardTextUnderAnyLocale)
{
    SeparatorGuard guard;
    struct Case
    {
        long double value;
        const char* text;
    };
    const Case cases[] = {
        {36.5L, "36.5"}, {200.0L, "200"}, {-0.1L, "-0.1"}, {1234567.25L, "1234567.25"}, {0.1L + 0.2L, "0.3"}};
    const char* separators[][2] = {{".", ","}, {",", "."}, {",", " "}};
    for (const auto& sep : separators) {
        TPublicHelper::SetNumberSeparators(sep[0], sep[1]);
        for (const Case& c : cases)
            EXPECT_EQ(TPublicHelper::ConvertNumberStandard(c.value), c.text) << sep[0] << sep[1];
    }
}

// The general format of the ini writer: an exponent as "E", its sign only when negative and
// no leading zeros; up to 15 significant digits.
TEST(Conversion, FloatToStandardTextWritesExponentsAsTheIniWriterDoes)
{
    SeparatorGuard guard(".");
    struct Case
    {
        long double value;
        const char* text;
    };
    const Case cases[] = {
        {1e-5L, "1E-5"},
        {1e20L, "1E20"},
        {-2.5e-7L, "-2.5E-7"},
        {1.5e15L, "1.5E15"},
        {1e15L, "1E15"},
        {123456789012345.0L, "123456789012345"},
        {0.0001L, "0.0001"},
        {1e-300L, "1E-300"},
        {1.0L / 3, "0.333333333333333"},
        {0.0L, "0"},
        {-0.0L, "0"},
        {std::numeric_limits<long double>::infinity(), "INF"},
        {-std::numeric_limits<long double>::infinity(), "-INF"},
        {std::numeric_limits<long double>::quiet_NaN(), "NAN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TPublicHelper::ConvertNumberStandard(c.value), c.text) << c.text;
        EXPECT_EQ(TIniFile::FloatToStrIni(static_cast<double>(c.value)), c.text) << c.text;
    }
}

// CheckSystemLanguage maps the locale name given to SetSystemLocaleName: zh_CN gives 1, zh_TW
// gives 2, and every other name tried gives 0. A new name takes effect on the next call. With a
// null name, the test does not fix the result, only that repeated calls return the same value.
TEST(Conversion, SystemLanguageFromLocaleIsCached)
{
    struct Case
    {
        const char* locale;
        int code;
    };
    const Case cases[] = {{"zh_CN", 1}, {"zh_TW", 2}, {"zh_HK", 0}, {"en_US", 0}, {"de_DE", 0}};
    for (const Case& c : cases) {
        TPublicHelper::SetSystemLocaleName(c.locale);
        EXPECT_EQ(TPublicHelper::CheckSystemLanguage(), c.code) << c.locale;
    }
    TPublicHelper::SetSystemLocaleName("zh_CN");
    EXPECT_EQ(TPublicHelper::CheckSystemLanguage(), 1);
    EXPECT_EQ(TPublicHelper::CheckSystemLanguage(), 1);
    TPublicHelper::SetSystemLocaleName(QString());
    const int first = TPublicHelper::CheckSystemLanguage();
    EXPECT_EQ(TPublicHelper::CheckSystemLanguage(), first);
}
