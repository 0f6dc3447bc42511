#pragma once

#include "settings/core/IniFile.h"
#include "settings/core/Options.h"
#include "settings/core/OptionsModel.h"
#include "settings/core/SingletonObject.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// The process-wide options, kept in section "Pyrmo" of Config.ini (AppPaths::ConfigFile()).
//
//   TOption* option = TOption::Create();  // shared object; loaded from the file once per process
//   option->SetSerialPort(3);
//   option->Release();                   // writes Config.ini (may throw EIniFileException)
//
// The object never dies on release; every release saves every "Pyrmo" key. FontSize and
// FontName live only in memory. The current value lives in Model(), which announces every
// change; the getters and setters below read and change that value.
class TOption : public TSingletonObject
{
public:
    static TOption* Create() { return TSingletonObject::Create<TOption>(); }
    // The shared object without taking it (no release follows): made and loaded when there is
    // none.
    static TOption* Shared() { return TSingletonObject::GetInstance<TOption>(faNone); }

    static TFreeAction DefaultFreeAction() { return faNone; }
    static bool CanChangeFreeAction() { return false; }

    // Reads section "Pyrmo"; a missing file or key keeps the current value, and so does a key
    // whose text is not a value of its kind (numbers may take "." or "," whatever the locale).
    void Load();
    // Writes the 21 keys of section "Pyrmo" (and section "Publish", see OptionsTable::Save); other sections and keys stay as they are, and so
    // does the text of a key Load could not read until its option is given another value.
    // Throws EIniFileException("Unable to write to <path>") when the file cannot be written.
    void Save();
    // Handed to the ini writer of every Save: called just before the new file replaces the old
    // one (see TIniFile::SetBeforeCommitHook). Null: none.
    void SetBeforeCommitHook(TIniFile::TBeforeCommitHook hook) { FBeforeCommit = std::move(hook); }
    // Sets every field to its built-in default.
    void SetDefaults();

    // The current options and their model.
    const TOptionValues& Value() const { return FModel->Value(); }
    TOptionsModel* Model() const { return FModel.get(); }
    void SetValue(const TOptionValues& value) { FModel->SetValue(value); }
    // Writes Value to Config.ini as Save does, then makes it the current options (the model
    // announces). A refused write throws EIniFileException and changes nothing.
    void Commit(const TOptionValues& value);

    QString CompanyName() const { return Value().CompanyName; }
    void SetCompanyName(const QString& value) { Change(&TOptionValues::CompanyName, value); }
    int SerialPort() const { return Value().SerialPort; }
    void SetSerialPort(int value) { Change(&TOptionValues::SerialPort, value); }
    int BaudRate() const { return Value().BaudRate; }
    void SetBaudRate(int value) { Change(&TOptionValues::BaudRate, value); }
    int DataBit() const { return Value().DataBit; }
    void SetDataBit(int value) { Change(&TOptionValues::DataBit, value); }
    int StopBit() const { return Value().StopBit; }
    void SetStopBit(int value) { Change(&TOptionValues::StopBit, value); }
    int ParityBit() const { return Value().ParityBit; }
    void SetParityBit(int value) { Change(&TOptionValues::ParityBit, value); }
    double LowTempAlarm() const { return Value().LowTempAlarm; }
    void SetLowTempAlarm(double value) { Change(&TOptionValues::LowTempAlarm, value); }
    TColor LowTempColor() const { return Value().LowTempColor; }
    void SetLowTempColor(TColor value) { Change(&TOptionValues::LowTempColor, value); }
    double HighTempAlarm() const { return Value().HighTempAlarm; }
    void SetHighTempAlarm(double value) { Change(&TOptionValues::HighTempAlarm, value); }
    TColor HighTempColor() const { return Value().HighTempColor; }
    void SetHighTempColor(TColor value) { Change(&TOptionValues::HighTempColor, value); }
    // Config.ini keeps the unit's code (see Temperature::UnitFromCode); a code read that names
    // no unit is written back as it was until the unit is set.
    TTempUnit TempUnit() const { return Value().TempUnit; }
    void SetTempUnit(TTempUnit value) { Change(&TOptionValues::TempUnit, value); }
    bool AlarmSound() const { return Value().AlarmSound; }
    void SetAlarmSound(bool value) { Change(&TOptionValues::AlarmSound, value); }
    int MachineMode() const { return Value().MachineMode; }
    void SetMachineMode(int value) { Change(&TOptionValues::MachineMode, value); }
    int MachineMeasureMode() const { return Value().MachineMeasureMode; }
    void SetMachineMeasureMode(int value) { Change(&TOptionValues::MachineMeasureMode, value); }
    int MachineEmissivity() const { return Value().MachineEmissivity; }
    void SetMachineEmissivity(int value) { Change(&TOptionValues::MachineEmissivity, value); }
    int MachineLowTempAlarm() const { return Value().MachineLowTempAlarm; }
    void SetMachineLowTempAlarm(int value) { Change(&TOptionValues::MachineLowTempAlarm, value); }
    int MachineHighTempAlarm() const { return Value().MachineHighTempAlarm; }
    void SetMachineHighTempAlarm(int value) { Change(&TOptionValues::MachineHighTempAlarm, value); }
    // Milliseconds.
    int SampleInterval() const { return Value().SampleInterval; }
    void SetSampleInterval(int value) { Change(&TOptionValues::SampleInterval, value); }
    bool DontAta() const { return Value().DontAta; }
    void SetDontAta(bool value) { Change(&TOptionValues::DontAta, value); }
    int FontSize() const { return Value().FontSize; }
    void SetFontSize(int value) { Change(&TOptionValues::FontSize, value); }
    QString FontName() const { return Value().FontName; }
    void SetFontName(const QString& value) { Change(&TOptionValues::FontName, value); }
    // Milliseconds.
    int KeepInterval() const { return Value().KeepInterval; }
    void SetKeepInterval(int value) { Change(&TOptionValues::KeepInterval, value); }
    int IdleTimes() const { return Value().IdleTimes; }
    void SetIdleTimes(int value) { Change(&TOptionValues::IdleTimes, value); }

protected:
    friend class TSingletonObject;
    TOption();
    ~TOption() override;

    void InitSingleton() override;
    void OnDestroy() override;

private:
    template <class T, class V>
    void Change(T TOptionValues::*field, const V& value)
    {
        TOptionValues changed = Value();
        changed.*field = value;
        FModel->SetValue(changed);
    }
    // Writes Value into Config.ini; FKept follows only when the file was written.
    void SaveValue(const TOptionValues& value);

    std::unique_ptr<TOptionsModel> FModel;
    OptionsTable::TKeptTexts FKept;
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
