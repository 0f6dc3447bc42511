#include "settings/core/Option.h"

#include "common/AppPaths.h"
#include "settings/core/IniFile.h"

#include <QFileInfo>

namespace {

const QString kPyrmo = QStringLiteral("Pyrmo");
const QString kConfig = QStringLiteral("Config");

// Reads an integer key only when it is present; the current value is the fallback.
void readInt(const TIniFile& ini, const char* key, int& field)
{
    const QString name = QString::fromLatin1(key);
    if (ini.ValueExists(kPyrmo, name))
        field = ini.ReadInteger(kPyrmo, name, field);
}

void readBool(const TIniFile& ini, const char* key, bool& field)
{
    const QString name = QString::fromLatin1(key);
    if (ini.ValueExists(kPyrmo, name))
        field = ini.ReadBool(kPyrmo, name, field);
}

void readFloat(const TIniFile& ini, const char* key, double& field)
{
    const QString name = QString::fromLatin1(key);
    if (ini.ValueExists(kPyrmo, name))
        field = ini.ReadFloat(kPyrmo, name, field);
}

} // namespace

void TOption::SetDefaults()
{
    FCompanyName.clear();
    FSerialPort = 1;
    FBaudRate = 19200;
    FDataBit = 8;
    FStopBit = 0;
    FParityBit = 1;
    FLowTempAlarm = 200.0;
    FLowTempColor = 32768;
    FHighTempAlarm = 1800.0;
    FHighTempColor = 255;
    FTempUnit = 0;
    FAlarmSound = true;
    FMachineMode = 0;
    FMachineMeasureMode = 0;
    FMachineEmissivity = 10;
    FMachineLowTempAlarm = 0;
    FMachineHighTempAlarm = 0;
    FSampleInterval = 5000;
    FDontAta = true;
    FFontSize = 9;
    FFontName.clear();
    FKeepInterval = 1000;
    FIdleTimes = 3;
}

void TOption::InitSingleton()
{
    SetDefaults();
    Load();
}

void TOption::OnDestroy()
{
    Save();
}

void TOption::Load()
{
    const QString path = AppPaths::ConfigFile();
    if (!QFileInfo(path).isFile())
        return;
    const TIniFile ini(path);
    if (ini.ValueExists(kPyrmo, QStringLiteral("CompanyName")))
        FCompanyName = ini.ReadString(kPyrmo, QStringLiteral("CompanyName"), FCompanyName);
    readInt(ini, "SerialPort", FSerialPort);
    readInt(ini, "BaudRate", FBaudRate);
    readInt(ini, "DataBit", FDataBit);
    readInt(ini, "StopBit", FStopBit);
    readInt(ini, "ParityBit", FParityBit);
    readFloat(ini, "LowTempAlarm", FLowTempAlarm);
    readInt(ini, "LowTempColor", FLowTempColor);
    readFloat(ini, "HighTempAlarm", FHighTempAlarm);
    readInt(ini, "HighTempColor", FHighTempColor);
    int tempUnit = FTempUnit;
    readInt(ini, "TempUnit", tempUnit);
    FTempUnit = std::uint8_t(tempUnit & 0xFF);
    readBool(ini, "AlarmSound", FAlarmSound);
    readInt(ini, "MachineMode", FMachineMode);
    readInt(ini, "MachineMeasureMode", FMachineMeasureMode);
    readInt(ini, "MachineEmissivity", FMachineEmissivity);
    readInt(ini, "MachineLowTempAlarm", FMachineLowTempAlarm);
    readInt(ini, "MachineHighTempAlarm", FMachineHighTempAlarm);
    readInt(ini, "SampleInterval", FSampleInterval);
    readBool(ini, "DontAta", FDontAta);
    readInt(ini, "KeepInterval", FKeepInterval);
    readInt(ini, "IdleTimes", FIdleTimes);
}

void TOption::Save()
{
    TIniFile ini(AppPaths::ConfigFile());
    ini.WriteString(kPyrmo, QStringLiteral("CompanyName"), FCompanyName);
    ini.WriteInteger(kPyrmo, QStringLiteral("SerialPort"), FSerialPort);
    ini.WriteInteger(kPyrmo, QStringLiteral("BaudRate"), FBaudRate);
    ini.WriteInteger(kPyrmo, QStringLiteral("DataBit"), FDataBit);
    ini.WriteInteger(kPyrmo, QStringLiteral("StopBit"), FStopBit);
    ini.WriteInteger(kPyrmo, QStringLiteral("ParityBit"), FParityBit);
    ini.WriteFloat(kPyrmo, QStringLiteral("LowTempAlarm"), FLowTempAlarm);
    ini.WriteInteger(kPyrmo, QStringLiteral("LowTempColor"), FLowTempColor);
    ini.WriteFloat(kPyrmo, QStringLiteral("HighTempAlarm"), FHighTempAlarm);
    ini.WriteInteger(kPyrmo, QStringLiteral("HighTempColor"), FHighTempColor);
    ini.WriteInteger(kPyrmo, QStringLiteral("TempUnit"), FTempUnit);
    ini.WriteBool(kPyrmo, QStringLiteral("AlarmSound"), FAlarmSound);
    ini.WriteInteger(kPyrmo, QStringLiteral("MachineMode"), FMachineMode);
    ini.WriteInteger(kPyrmo, QStringLiteral("MachineMeasureMode"), FMachineMeasureMode);
    ini.WriteInteger(kPyrmo, QStringLiteral("MachineEmissivity"), FMachineEmissivity);
    ini.WriteInteger(kPyrmo, QStringLiteral("MachineLowTempAlarm"), FMachineLowTempAlarm);
    ini.WriteInteger(kPyrmo, QStringLiteral("MachineHighTempAlarm"), FMachineHighTempAlarm);
    ini.WriteInteger(kPyrmo, QStringLiteral("SampleInterval"), FSampleInterval);
    ini.WriteBool(kPyrmo, QStringLiteral("DontAta"), FDontAta);
    ini.WriteInteger(kPyrmo, QStringLiteral("KeepInterval"), FKeepInterval);
    ini.WriteInteger(kPyrmo, QStringLiteral("IdleTimes"), FIdleTimes);
    ini.UpdateFile();
}

// --- Section "Config" --------------------------------------------------------------------------

namespace ConfigSection {

std::optional<QString> ReadLanguage()
{
    const QString path = AppPaths::ConfigFile();
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const TIniFile ini(path);
    if (!ini.ValueExists(kConfig, QStringLiteral("language")))
        return std::nullopt;
    return ini.ReadString(kConfig, QStringLiteral("language"), QString());
}

void WriteLanguage(const QString& name)
{
    TIniFile ini(AppPaths::ConfigFile());
    ini.WriteString(kConfig, QStringLiteral("language"), name);
    ini.UpdateFile();
}

bool ReadShowTabSheet()
{
    const QString path = AppPaths::ConfigFile();
    if (!QFileInfo(path).isFile())
        return true;
    return TIniFile(path).ReadBool(kConfig, QStringLiteral("ShowTabSheet"), true);
}

int ReadTabSheetPos()
{
    const QString path = AppPaths::ConfigFile();
    if (!QFileInfo(path).isFile())
        return tpBottom;
    return TIniFile(path).ReadInteger(kConfig, QStringLiteral("TabSheetPos"), tpBottom);
}

TTabSheetPos TabSheetPosition(int storedValue)
{
    switch (storedValue) {
    case tpTop:
        return tpTop;
    case tpLeft:
        return tpLeft;
    case tpRight:
        return tpRight;
    default:
        return tpBottom;
    }
}

} // namespace ConfigSection
