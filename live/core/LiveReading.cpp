/*
 * Builds the texts of a live reading when they are asked for (the value in its unit, the
 * emissivity, the date and the time) and packs them into a measurement record.
 */
#include "live/core/LiveReading.h"

ThermoProtocol::TFormattedReading TLiveReading::Formatted() const
{
    return ThermoProtocol::FormatReading(Raw, Unit);
}

QString TLiveReading::EmissivityText() const
{
    return ThermoProtocol::FormatEmissivity(Emissivity);
}

QString TLiveReading::DateText() const
{
    return At.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString TLiveReading::TimeText() const
{
    return At.time().toString(QStringLiteral("HH:mm:ss"));
}

namespace LiveRecords {

TMeasureRecord MakeRecord(const TLiveReading& reading, qint64 recNo)
{
    TMeasureRecord record;
    record.RecNo = int(recNo);
    // The record takes only Value from the formatted reading; the symbol comes from the unit
    // itself, not from the formatting.
    record.MeaValue = reading.Formatted().Value;
    record.Unit = Temperature::Symbol(reading.Unit);
    record.Ems = reading.EmissivityText();
    record.Date = reading.DateText();
    record.Time = reading.TimeText();
    record.DataGroupIndex = 0;
    return record;
}

} // namespace LiveRecords
