// Feeds arbitrary bytes to the thermometer protocol: the live framing in chunks of varying
// size (as serial receive events and measuring ticks cut the stream), and every reply parser
// on the whole input. The receive buffer must stay bounded and every result in range.

#include "device/core/ThermoProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckReading(const ThermoProtocol::TAtrReading& r)
{
    Check(r.Emissivity >= 10 && r.Emissivity <= 100);
    const ThermoProtocol::TFormattedReading f = ThermoProtocol::FormatReading(
        r.Value, Temperature::UnitFromCode(r.Emissivity & 1));
    Check(!f.Text.isEmpty() && f.Text.contains(QLatin1Char('.')));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte seeds the chunk sizes; the rest is the line.
    unsigned seed = data[0];
    const QString line = QString::fromLatin1(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    QString buffer;
    qsizetype readings = 0;
    qsizetype pos = 0;
    while (pos < line.size()) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype chunk = 1 + static_cast<qsizetype>((seed >> 16) % 700);
        buffer += line.mid(pos, chunk);
        pos += chunk;
        ThermoProtocol::ProcessReceive(
            buffer,
            [&](const ThermoProtocol::TAtrReading& r) {
                CheckReading(r);
                ++readings;
            },
            [&](const ThermoProtocol::TThermoSettings& s) { Check(s.MachineMode <= 4 && s.MachineMeasureMode <= 7); });
        Check(buffer.size() <= ThermoProtocol::MaxPendingReplyLength);
    }
    Check(readings <= line.size() / 3);

    CheckReading(ThermoProtocol::ParseAtr(line));
    ThermoProtocol::ParseAtaSettings(line);
    const QList<ThermoProtocol::TAtrReading> records = ThermoProtocol::ParseStoredRecords(line);
    Check(records.size() == (line.size() >= 3 ? (line.size() - 3) / 6 : 0));
    for (const ThermoProtocol::TAtrReading& r : records)
        CheckReading(r);
    ThermoProtocol::FormatEmissivity(static_cast<int>(seed % 300) - 50);
    ThermoProtocol::ParseSignedField(line.left(8));
    return 0;
}
