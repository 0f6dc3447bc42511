#pragma once

#include "common/Temperature.h"
#include "data/core/MeasureTable.h"
#include "device/core/ThermoProtocol.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

// One reading of a live run as the thermometer gave it: the raw value in tenths of a degree
// Celsius, the emissivity code, the unit the run shows it in and the time it was taken. The
// formatted value, the emissivity text and the record are made from these when asked for.
struct TLiveReading
{
    int Raw = 0;         // tenths of a degree Celsius ("ATR" or a stored record)
    int Emissivity = 10; // hundredths
    TTempUnit Unit = TTempUnit::Celsius;
    QDateTime At;

    // The value in Unit, and as the digits show it ("23.5").
    ThermoProtocol::TFormattedReading Formatted() const;
    // The emissivity as the table keeps it ("0.95").
    QString EmissivityText() const;
    // "yyyy-MM-dd" and "HH:mm:ss" of At, as the table and the .lab files keep them.
    QString DateText() const;
    QString TimeText() const;
};
Q_DECLARE_METATYPE(TLiveReading)

namespace LiveRecords {

// A reading as the data view appends it: its value and symbol in the reading's unit, the
// emissivity text, the date and time it was taken, data group 0.
TMeasureRecord MakeRecord(const TLiveReading& reading, qint64 recNo);

} // namespace LiveRecords
