// A reading of a live run: its value in the unit of the run, the emissivity text and the
// record the data view and the journal keep.

#include "live/core/LiveReading.h"

#include <gtest/gtest.h>

TEST(LiveReading, RecordInTheUnitAndAtTheTimeItWasTaken)
{
    struct TCase
    {
        int raw;
        int emissivity;
        TTempUnit unit;
        double value;
        const char* text;
        const char* symbol;
        const char* ems;
    };
    // Raw is in tenths of a degree and Emissivity in hundredths; for example 235 gives 23.5 in
    // Celsius and 23.5 × 9/5 + 32 = 74.3 in Fahrenheit, 1000 gives 212.0, and 100 prints as "1"
    // rather than "1.00".
    const TCase cases[] = {
        {235, 95, TTempUnit::Celsius, 23.5, "23.5", "\u2103", "0.95"},
        {235, 95, TTempUnit::Fahrenheit, 74.3, "74.3", "\u2109", "0.95"},
        {1000, 100, TTempUnit::Fahrenheit, 212.0, "212.0", "\u2109", "1"},
        {-215, 10, TTempUnit::Celsius, -21.5, "-21.5", "\u2103", "0.1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.raw);
        TLiveReading reading;
        reading.Raw = c.raw;
        reading.Emissivity = c.emissivity;
        reading.Unit = c.unit;
        // A fixed moment two seconds before midnight, so the Date and Time fields of the record
        // must come from At and not from the clock at the time of the call.
        reading.At = QDateTime(QDate(2026, 12, 17), QTime(23, 59, 58));
        EXPECT_EQ(reading.Formatted().Text, QLatin1String(c.text));
        // The 7 passed in must come back as RecNo, and DataGroupIndex stays 0 for every case.
        const TMeasureRecord record = LiveRecords::MakeRecord(reading, 7);
        EXPECT_EQ(record.RecNo, 7);
        EXPECT_DOUBLE_EQ(record.MeaValue, c.value);
        // The unit is kept as its symbol, U+2103 or U+2109, not as a name.
        EXPECT_EQ(record.Unit, QString::fromUtf8(c.symbol));
        EXPECT_EQ(record.Ems, QLatin1String(c.ems));
        EXPECT_EQ(record.Date, QStringLiteral("2026-12-17"));
        EXPECT_EQ(record.Time, QStringLiteral("23:59:58"));
        EXPECT_EQ(record.DataGroupIndex, 0);
    }
}
