#include "settings/core/Option.h"

#include "common/AppPaths.h"
#include "settings/core/IniFile.h"

#include <QFileInfo>
#include <QHash>

namespace {

const QString kPyrmo = QStringLiteral("Pyrmo");
const QString kConfig = QStringLiteral("Config");

// A number with the user's decimal separator, or with a point or a comma: a file written under
// another locale, or by hand, reads the same.
bool ReadNumber(const QString& text, double& value)
{
    if (TIniFile::StrToFloatIni(text, value))
        return true;
    for (const QString& separator : {QStringLiteral("."), QStringLiteral(",")})
        if (TIniFile::StrToFloatIni(text, separator, value))
            return true;
    return false;
}

// Reads the keys of section "Pyrmo" that are present; a missing key keeps the field's current
// value. A key whose text cannot be read keeps it too, and is remembered with the text that
// value is written as, so that a save leaves the user's text in the file.
class TPyrmoReader
{
public:
    TPyrmoReader(const TIniFile& ini, QHash<QString, QString>& unreadable) : FIni(ini), FUnreadable(unreadable) {}

    void Int(const char* key, int& field)
    {
        const QString name = QString::fromLatin1(key);
        if (!FIni.ValueExists(kPyrmo, name))
            return;
        const QString text = FIni.ReadString(kPyrmo, name, QString());
        if (!TIniFile::StrToIntIni(text, field))
            Unreadable(name, text, QString::number(field));
    }

    // An integer, any non-zero value is true.
    void Bool(const char* key, bool& field)
    {
        int value = field ? 1 : 0;
        Int(key, value);
        field = value != 0;
    }

    void Float(const char* key, double& field)
    {
        const QString name = QString::fromLatin1(key);
        if (!FIni.ValueExists(kPyrmo, name))
            return;
        const QString text = FIni.ReadString(kPyrmo, name, QString());
        if (!ReadNumber(text, field))
            Unreadable(name, text, TIniFile::FloatToStrIni(field));
    }

private:
    // An empty value holds nothing to keep.
    void Unreadable(const QString& name, const QString& text, const QString& fallbackText)
    {
        if (!text.trimmed().isEmpty())
            FUnreadable.insert(name, fallbackText);
    }

    const TIniFile& FIni;
    QHash<QString, QString>& FUnreadable;
};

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
    FUnreadable.clear();
    const QString path = AppPaths::ConfigFile();
    if (!QFileInfo(path).isFile())
        return;
    const TIniFile ini(path);
    if (ini.ValueExists(kPyrmo, QStringLiteral("CompanyName")))
        FCompanyName = ini.ReadString(kPyrmo, QStringLiteral("CompanyName"), FCompanyName);
    TPyrmoReader read(ini, FUnreadable);
    read.Int("SerialPort", FSerialPort);
    read.Int("BaudRate", FBaudRate);
    read.Int("DataBit", FDataBit);
    read.Int("StopBit", FStopBit);
    read.Int("ParityBit", FParityBit);
    read.Float("LowTempAlarm", FLowTempAlarm);
    read.Int("LowTempColor", FLowTempColor);
    read.Float("HighTempAlarm", FHighTempAlarm);
    read.Int("HighTempColor", FHighTempColor);
    int tempUnit = FTempUnit;
    read.Int("TempUnit", tempUnit);
    FTempUnit = std::uint8_t(tempUnit & 0xFF);
    read.Bool("AlarmSound", FAlarmSound);
    read.Int("MachineMode", FMachineMode);
    read.Int("MachineMeasureMode", FMachineMeasureMode);
    read.Int("MachineEmissivity", FMachineEmissivity);
    read.Int("MachineLowTempAlarm", FMachineLowTempAlarm);
    read.Int("MachineHighTempAlarm", FMachineHighTempAlarm);
    read.Int("SampleInterval", FSampleInterval);
    read.Bool("DontAta", FDontAta);
    read.Int("KeepInterval", FKeepInterval);
    read.Int("IdleTimes", FIdleTimes);
}

void TOption::Save()
{
    TIniFile ini(AppPaths::ConfigFile());
    // A key the last load could not read keeps the user's text while its option still holds the
    // value it fell back to; a value given since replaces it.
    QHash<QString, QString> unreadable = FUnreadable;
    auto put = [&](const char* key, const QString& text) {
        const QString name = QString::fromLatin1(key);
        const auto kept = unreadable.constFind(name);
        if (kept != unreadable.constEnd() && kept.value() == text)
            return;
        unreadable.remove(name);
        ini.WriteString(kPyrmo, name, text);
    };
    auto putInt = [&](const char* key, int value) { put(key, QString::number(value)); };
    auto putBool = [&](const char* key, bool value) { put(key, value ? QStringLiteral("1") : QStringLiteral("0")); };
    // A number the file holds already keeps its text, whichever decimal mark it has.
    auto putFloat = [&](const char* key, double value) {
        double stored = 0;
        if (ReadNumber(ini.ReadString(kPyrmo, QString::fromLatin1(key), QString()), stored) && stored == value)
            return;
        put(key, TIniFile::FloatToStrIni(value));
    };
    ini.WriteString(kPyrmo, QStringLiteral("CompanyName"), FCompanyName);
    putInt("SerialPort", FSerialPort);
    putInt("BaudRate", FBaudRate);
    putInt("DataBit", FDataBit);
    putInt("StopBit", FStopBit);
    putInt("ParityBit", FParityBit);
    putFloat("LowTempAlarm", FLowTempAlarm);
    putInt("LowTempColor", FLowTempColor);
    putFloat("HighTempAlarm", FHighTempAlarm);
    putInt("HighTempColor", FHighTempColor);
    putInt("TempUnit", FTempUnit);
    putBool("AlarmSound", FAlarmSound);
    putInt("MachineMode", FMachineMode);
    putInt("MachineMeasureMode", FMachineMeasureMode);
    putInt("MachineEmissivity", FMachineEmissivity);
    putInt("MachineLowTempAlarm", FMachineLowTempAlarm);
    putInt("MachineHighTempAlarm", FMachineHighTempAlarm);
    putInt("SampleInterval", FSampleInterval);
    putBool("DontAta", FDontAta);
    putInt("KeepInterval", FKeepInterval);
    putInt("IdleTimes", FIdleTimes);
    ini.SetBeforeCommitHook(FBeforeCommit);
    ini.UpdateFile();
    FUnreadable = unreadable;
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
