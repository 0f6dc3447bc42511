#pragma once

#include "settings/core/IniFile.h"
#include "settings/core/SingletonObject.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

// A colour as Config.ini stores it: 0x00BBGGRR (red in the low byte). Forms turn it into a
// QColor with FormColors::ToQColor (forms/FormColors.h).
using TColor = std::int32_t;

// The process-wide options, kept in section "Pyrmo" of Config.ini (AppPaths::ConfigFile()).
//
//   TOption* option = TOption::Create();  // shared object; loaded from the file once per process
//   option->SetSerialPort(3);
//   option->Release();                   // writes Config.ini (may throw EIniFileException)
//
// The object never dies on release; every release saves every "Pyrmo" key. FontSize and
// FontName live only in memory.
class TOption : public TSingletonObject
{
public:
    static TOption* Create() { return TSingletonObject::Create<TOption>(); }

    static TFreeAction DefaultFreeAction() { return faNone; }
    static bool CanChangeFreeAction() { return false; }

    // Reads section "Pyrmo"; a missing file or key keeps the current value, and so does a key
    // whose text is not a value of its kind (numbers may take "." or "," whatever the locale).
    void Load();
    // Writes the 21 keys of section "Pyrmo"; other sections and keys stay as they are, and so
    // does the text of a key Load could not read until its option is given another value.
    // Throws EIniFileException("Unable to write to <path>") when the file cannot be written.
    void Save();
    // Handed to the ini writer of every Save: called just before the new file replaces the old
    // one (see TIniFile::SetBeforeCommitHook). Null: none.
    void SetBeforeCommitHook(TIniFile::TBeforeCommitHook hook) { FBeforeCommit = std::move(hook); }
    // Sets every field to its built-in default.
    void SetDefaults();

    QString CompanyName() const { return FCompanyName; }
    void SetCompanyName(const QString& value) { FCompanyName = value; }
    int SerialPort() const { return FSerialPort; }
    void SetSerialPort(int value) { FSerialPort = value; }
    int BaudRate() const { return FBaudRate; }
    void SetBaudRate(int value) { FBaudRate = value; }
    int DataBit() const { return FDataBit; }
    void SetDataBit(int value) { FDataBit = value; }
    int StopBit() const { return FStopBit; }
    void SetStopBit(int value) { FStopBit = value; }
    int ParityBit() const { return FParityBit; }
    void SetParityBit(int value) { FParityBit = value; }
    double LowTempAlarm() const { return FLowTempAlarm; }
    void SetLowTempAlarm(double value) { FLowTempAlarm = value; }
    TColor LowTempColor() const { return FLowTempColor; }
    void SetLowTempColor(TColor value) { FLowTempColor = value; }
    double HighTempAlarm() const { return FHighTempAlarm; }
    void SetHighTempAlarm(double value) { FHighTempAlarm = value; }
    TColor HighTempColor() const { return FHighTempColor; }
    void SetHighTempColor(TColor value) { FHighTempColor = value; }
    // 0 = Celsius, 1 = Fahrenheit.
    std::uint8_t TempUnit() const { return FTempUnit; }
    void SetTempUnit(std::uint8_t value) { FTempUnit = value; }
    bool AlarmSound() const { return FAlarmSound; }
    void SetAlarmSound(bool value) { FAlarmSound = value; }
    int MachineMode() const { return FMachineMode; }
    void SetMachineMode(int value) { FMachineMode = value; }
    int MachineMeasureMode() const { return FMachineMeasureMode; }
    void SetMachineMeasureMode(int value) { FMachineMeasureMode = value; }
    int MachineEmissivity() const { return FMachineEmissivity; }
    void SetMachineEmissivity(int value) { FMachineEmissivity = value; }
    int MachineLowTempAlarm() const { return FMachineLowTempAlarm; }
    void SetMachineLowTempAlarm(int value) { FMachineLowTempAlarm = value; }
    int MachineHighTempAlarm() const { return FMachineHighTempAlarm; }
    void SetMachineHighTempAlarm(int value) { FMachineHighTempAlarm = value; }
    // Milliseconds.
    int SampleInterval() const { return FSampleInterval; }
    void SetSampleInterval(int value) { FSampleInterval = value; }
    bool DontAta() const { return FDontAta; }
    void SetDontAta(bool value) { FDontAta = value; }
    int FontSize() const { return FFontSize; }
    void SetFontSize(int value) { FFontSize = value; }
    QString FontName() const { return FFontName; }
    void SetFontName(const QString& value) { FFontName = value; }
    // Milliseconds.
    int KeepInterval() const { return FKeepInterval; }
    void SetKeepInterval(int value) { FKeepInterval = value; }
    int IdleTimes() const { return FIdleTimes; }
    void SetIdleTimes(int value) { FIdleTimes = value; }

protected:
    friend class TSingletonObject;
    TOption() = default;

    void InitSingleton() override;
    void OnDestroy() override;

private:
    QString FCompanyName;
    int FSerialPort = 1;
    int FBaudRate = 19200;
    int FDataBit = 8;
    int FStopBit = 0;
    int FParityBit = 1;
    double FLowTempAlarm = 200.0;
    TColor FLowTempColor = 32768;
    double FHighTempAlarm = 1800.0;
    TColor FHighTempColor = 255;
    std::uint8_t FTempUnit = 0;
    bool FAlarmSound = true;
    int FMachineMode = 0;
    int FMachineMeasureMode = 0;
    int FMachineEmissivity = 10;
    int FMachineLowTempAlarm = 0;
    int FMachineHighTempAlarm = 0;
    int FSampleInterval = 5000;
    bool FDontAta = true;
    int FFontSize = 9;
    QString FFontName;
    int FKeepInterval = 1000;
    int FIdleTimes = 3;
    // Keys of the file that Load could not read, with the text of the value each fell back to.
    QHash<QString, QString> FUnreadable;
    TIniFile::TBeforeCommitHook FBeforeCommit;
};

// Section "Config" of Config.ini: settings of the main window and the language start-up.
namespace ConfigSection {

// "language": nullopt when the file or the key is missing; a present but empty value is "".
std::optional<QString> ReadLanguage();
// Writes "language" at once. Throws EIniFileException when the file cannot be written.
void WriteLanguage(const QString& name);

// "ShowTabSheet": any non-zero integer is true; true when absent or when the file is missing.
bool ReadShowTabSheet();

enum TTabSheetPos { tpTop = 0, tpLeft = 1, tpRight = 2, tpBottom = 3 };
// "TabSheetPos" as stored: 3 when absent, invalid or when the file is missing.
int ReadTabSheetPos();
// 0 top, 1 left, 2 right, any other value bottom.
TTabSheetPos TabSheetPosition(int storedValue);

} // namespace ConfigSection
