#pragma once

#include "common/Temperature.h"

#include <QHash>
#include <QString>

#include <cstdint>

class TIniFile;

// A colour as Config.ini stores it: 0x00BBGGRR (red in the low byte). Forms turn it into a
// QColor with FormColors::ToQColor (forms/FormColors.h).
using TColor = std::int32_t;

// The options as a value: what section "Pyrmo" of Config.ini holds, plus the font the forms
// use (FontSize, FontName: in memory only). A default-constructed value holds the built-in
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

    bool operator==(const TOptionValues& other) const = default;
};

// Section "Pyrmo" of Config.ini: one table of its 21 keys (name, kind, field of TOptionValues),
// in the order a save appends them, drives both directions.
namespace OptionsTable {

// Keys of a file that a load could not read, with the text of the value each fell back to:
// a save leaves the user's text in the file while the option still holds that value.
using TKeptTexts = QHash<QString, QString>;

// The keys of section "Pyrmo" in table order.
QStringList Keys();

// Reads the keys present in section "Pyrmo" of Ini into Value; a missing key keeps the field's
// value, and so does a key whose text is not a value of its kind (numbers may take "." or ","
// whatever the locale; a TempUnit code that names no unit reads as Celsius). Kept gets every
// such text that is not empty.
void Load(const TIniFile& Ini, TOptionValues& Value, TKeptTexts& Kept);

// Writes every key of the table into section "Pyrmo" of Ini (not to disk): other sections and
// keys stay, a number the file holds already keeps its text whichever decimal mark it has, and
// a kept text stays while its option holds the value it fell back to. Kept loses the keys
// written over.
void Save(TIniFile& Ini, const TOptionValues& Value, TKeptTexts& Kept);

} // namespace OptionsTable
