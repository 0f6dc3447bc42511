#include "common/Temperature.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// C2F and F2C take a quick path in plain doubles away from the halves; whatever the path,
// the result must be the exact decision of RoundTenth on the long double value.
TEST(Temperature, ConversionsGiveTheExactRoundingOfTheirValue)
{
    std::vector<double> values;
    for (int hundredths = -100000; hundredths <= 300000; ++hundredths) // every hundredth: many halves
        values.push_back(hundredths / 100.0);
    QRandomGenerator rng(7);
    for (int i = 0; i < 200000; ++i)
        values.push_back((rng.generateDouble() - 0.5) * 4e6);
    for (double around : {1e6 / 1.8, 1e6, 1e6 * 1.8, 1e9, 1e15})
        for (double step : {-1.0, -0.05, -1e-7, 0.0, 1e-7, 0.05, 1.0})
            values.insert(values.end(), {around + step, -around + step});
    values.insert(values.end(), {0.0, -0.0, 1e-300, -1e-300, -17.7777777, -17.8, 36.5, 98.65, -459.67,
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()});
    for (double v : values) {
        const double c2f = Temperature::RoundTenth(static_cast<long double>(v) * 1.8L + 32.0L);
        const double f2c = Temperature::RoundTenth((static_cast<long double>(v) - 32.0L) / 1.8L);
        ASSERT_EQ(Temperature::C2F(v), c2f) << "C2F(" << v << ")";
        ASSERT_EQ(Temperature::F2C(v), f2c) << "F2C(" << v << ")";
        ASSERT_EQ(std::signbit(Temperature::C2F(v)), std::signbit(c2f)) << v;
        ASSERT_EQ(std::signbit(Temperature::F2C(v)), std::signbit(f2c)) << v;
    }
    EXPECT_TRUE(std::isnan(Temperature::C2F(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(Temperature::C2F(36.5), 97.7) << "97.65 in decimal, a hair below in binary";
    EXPECT_EQ(Temperature::F2C(-0.1), -17.8);
    EXPECT_FALSE(std::signbit(Temperature::C2F(-17.8))) << "never -0";
}

// The unit type and the codes Config.ini, .lab files and the protocol carry.
TEST(Temperature, UnitCodesAndSymbols)
{
    EXPECT_EQ(Temperature::UnitFromCode(0), TTempUnit::Celsius);
    EXPECT_EQ(Temperature::UnitFromCode(1), TTempUnit::Fahrenheit);
    for (int odd : {-1, 2, 255})
        EXPECT_EQ(Temperature::UnitFromCode(odd), TTempUnit::Celsius) << odd;
    EXPECT_EQ(Temperature::UnitCode(TTempUnit::Fahrenheit), 1);
    EXPECT_EQ(Temperature::UnitCode(TTempUnit::Celsius), 0);
    EXPECT_EQ(Temperature::Symbol(TTempUnit::Celsius), QString::fromUtf8("\u2103"));
    EXPECT_EQ(Temperature::Symbol(TTempUnit::Fahrenheit), QString::fromUtf8("\u2109"));
    EXPECT_EQ(Temperature::ConvertTo(TTempUnit::Fahrenheit, 36.5), 97.7);
    EXPECT_EQ(Temperature::ConvertTo(TTempUnit::Celsius, 97.7), 36.5);
}

} // namespace
