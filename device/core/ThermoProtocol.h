#pragma once

#include "common/Temperature.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class TOption;

namespace ThermoProtocol {

// The thermometer's command protocol.
//
// The computer sends three-letter commands ("ATQ", "ATA", "ATR", "ATU", "ATP", "ATS") as their
// three ASCII bytes. A reply starts with the same three letters and carries fields at fixed
// character positions; there are no terminators, lengths or checksums, so a reply ends only
// where the next command name begins. Texts here hold one character per received byte
// (codes 0-255).
//
// Reply layouts (positions 1-based, position 1 = first letter of the name):
//   "ATR": 4-8 temperature in tenths of a degree Celsius (signed field), 9 emissivity character.
//   "ATA": 4 model digit, 5 measure-mode digit, 6-10 high alarm, 11-15 low alarm (signed
//          fields), 16 emissivity character.
//   "ATP": records of 6 characters from position 4: 5-character signed field + emissivity
//          character; a full memory dump is "ATP" and 80 records (483 characters).
// Signed field: trimmed of characters <= 32 at both ends; a leading ":" means negative; the
// rest is an integer (leading spaces, optional sign, decimal digits, or hex behind "$"/"0x").
// Emissivity character: code c gives c when c <= 100, else c - 100 (hundredths).

// The command table: name -> text sent. Every entry maps a name to itself; lookups are
// case-sensitive. Send(DeviceCommands()["ATR"]) sends a command.
const QMap<QString, QString>& DeviceCommands();

// One reading: emissivity code (hundredths) and raw value in tenths of a degree Celsius.
struct TAtrReading
{
    int Emissivity = 10;
    int Value = 0;
    bool operator==(const TAtrReading& o) const { return Emissivity == o.Emissivity && Value == o.Value; }
};

// The thermometer's settings from an "ATA" reply. An alarm without a value (blank or not an
// integer) and an emissivity without a value (the reply is cut before its 16th character)
// leave the stored option unchanged.
struct TThermoSettings
{
    int MachineMode = 0;        // above 4 becomes 0
    int MachineMeasureMode = 0; // above 7 becomes 7
    std::optional<int> MachineHighTempAlarm;
    std::optional<int> MachineLowTempAlarm;
    std::optional<int> MachineEmissivity; // stored without a range check
    bool operator==(const TThermoSettings& o) const = default;
};

// The signed number field rule; nullopt when the field is empty or not an integer.
std::optional<int> ParseSignedField(const QString& field);
// The emissivity code of a character (c <= 100: c, else c - 100).
int EmissivityCode(QChar c);

// "ATR" segment -> reading. Value 0 when the field is empty or not an integer; emissivity 10
// when its code is outside 10..100 or the segment has no 9th character.
TAtrReading ParseAtr(const QString& segment);

// "ATA" segment -> settings (no side effects).
TThermoSettings ParseAtaSettings(const QString& segment);
// Stores the settings in the options the caller holds (a form passes the shared object).
void ApplyThermoSettings(const TThermoSettings& settings, TOption& option);
// "ATA" segment -> the options: ApplyThermoSettings(ParseAtaSettings(segment), option).
void ParseAta(const QString& segment, TOption& option);

// "ATP" block -> one pair per 6-character record: (length - 3) div 6 records, the empty ones
// included. A blank value field repeats the previous record's value and an emissivity code
// outside 10..100 repeats the previous emissivity; the first record falls back to value 0 and
// emissivity 10, as a live reading does in the same cases.
QList<TAtrReading> ParseStoredRecords(const QString& block);

// A pending reply longer than this is garbage (the longest reply, a full "ATP" block, has 483
// characters): the framing drops it so that the receive buffer stays bounded.
constexpr int MaxPendingReplyLength = 2048;

using TReadingHandler = std::function<void(const TAtrReading& reading)>;
using TSettingsHandler = std::function<void(const TThermoSettings& settings)>;

// Live-measurement framing of a receive buffer. Cuts the text at every command name (names
// may overlap); each complete segment, i.e. one followed by another name, is dispatched by its
// first three characters: "ATR" -> onReading(ParseAtr(segment)), "ATA" ->
// onSettings(ParseAtaSettings(segment)), which the caller stores in the options
// (ApplyThermoSettings); others ignored, and so are the replies of a missing handler. Text before the first name is dropped,
// a buffer of 4 or more characters without any name is dropped (all but a final "A" or "AT",
// which may be the start of the next name), 1 to 3 characters wait. The last, possibly
// incomplete, segment stays in the buffer, unless it has grown beyond MaxPendingReplyLength:
// then it is dropped the same way.
void ProcessReceive(QString& buffer, const TReadingHandler& onReading, const TSettingsHandler& onSettings = {});

// A raw reading (tenths of a degree Celsius) in a temperature unit: the display text with one
// decimal in standard notation (e.g. "23.5", "-4.0", "212.0") and its value.
struct TFormattedReading
{
    QString Text;
    double Value = 0;
};
// In Fahrenheit the value is rounded to one decimal; a form passes the options' TempUnit.
TFormattedReading FormatReading(int raw, TTempUnit tempUnit);

// Emissivity code in hundredths as text with the user's decimal separator (95 -> "0.95",
// 100 -> "1", 10 -> "0.1" under a "." locale).
QString FormatEmissivity(int e);

} // namespace ThermoProtocol
