#pragma once

#include "common/Temperature.h"
#include "settings/core/PublishSettings.h"
#include "settings/core/ViewChoices.h"

#include <QHash>
#include <QString>

#include <cstdint>

class TIniFile;

// A colour as Config.ini stores it: 0x00BBGGRR (red in the low byte). Forms turn it into a
// QColor with FormColors::ToQColor (forms/FormColors.h).
using TColor = std::int32_t;

// The options as a value: what section "Pyrmo" of Config.ini holds, the broker of section
// "Publish", plus the font the forms use (FontSize, FontName: in memory only). A default-constructed value holds the built-in
// defaults. Copy it freely: the configuration dialog edits a copy, the options model holds the
// current one.
struct TOptionValues
{
    QString CompanyName;
    int SerialPort = 1;
    int BaudRate = 19200;
    int DataBit = 8;
    int StopBit = 0;
    int ParityBit = 1;
    double LowTempAlarm = 200.0;
    TColor LowTempColor = 32768;
    double HighTempAlarm = 1800.0;
    TColor HighTempColor = 255;
    TTempUnit TempUnit = TTempUnit::Celsius;
    bool AlarmSound = true;
    int MachineMode = 0;
    int MachineMeasureMode = 0;
    int MachineEmissivity = 10;
    int MachineLowTempAlarm = 0;
    int MachineHighTempAlarm = 0;
    // Milliseconds.
    int SampleInterval = 5000;
    bool DontAta = true;
    int FontSize = 9;
    QString FontName;
    // Milliseconds.
    int KeepInterval = 1000;
    int IdleTimes = 3;
    // Section "Publish": where the live runs publish their readings (nothing while no host).
    TPublishSettings Publish;
    // Section "Config": how the user likes to see charts, reports and live runs.
    TViewChoices View;

    bool operator==(const TOptionValues& other) const = default;
};

// Section "Pyrmo" of Config.ini: one table of its 21 keys (name, kind, field of TOptionValues),
// in the order a save appends them, drives both directions. Section "Publish" has a table of
// its own (Host, Port, Prefix, Station, TLS, CAFile, CertFile, KeyFile, User, KeepAlive, the
// fields of TOptionValues::Publish) read and written the same way; Port takes 1..65535 and
// KeepAlive KeepAliveLowest..KeepAliveHighest, any other number reads like a text that is no
// number. Section "Config" holds the keys of TOptionValues::View (see ViewChoices.h) beside the
// forms' own flags and the language; a save writes one of them only when the file has it or its
// value is not the built-in one. The broker's password is never a key: one found there is not read, and a save takes
// it out of the file.
namespace OptionsTable {

// The keep-alive seconds the broker connection accepts.
inline constexpr int KeepAliveLowest = 5;
inline constexpr int KeepAliveHighest = 65535;

// Keys of a file that a load could not read, with the text of the value each fell back to:
// a save leaves the user's text in the file while the option still holds that value. Keys of
// "Pyrmo" by their names, keys of "Publish" as "Publish/<key>".
using TKeptTexts = QHash<QString, QString>;

// The keys of section "Pyrmo" in table order.
QStringList Keys();

// Reads the keys present in sections "Pyrmo" and "Publish" of Ini into Value; a missing key keeps the field's
// value, and so does a key whose text is not a value of its kind (numbers may take "." or ","
// whatever the locale; a TempUnit code that names no unit reads as Celsius). Kept gets every
// such text that is not empty.
void Load(const TIniFile& Ini, TOptionValues& Value, TKeptTexts& Kept);

// Writes every key of the table into section "Pyrmo" of Ini (not to disk), and those of section
// "Publish" when the file has that section or Value.Publish differs from the defaults (a file
// that never had it gets none); other sections and keys stay, a number the file holds already keeps its text whichever decimal mark it has, and
// a kept text stays while its option holds the value it fell back to. Kept loses the keys
// written over.
void Save(TIniFile& Ini, const TOptionValues& Value, TKeptTexts& Kept);

} // namespace OptionsTable
