#include "settings/core/Options.h"

#include "settings/core/IniFile.h"

#include <QStringList>

#include <variant>

namespace {

const QString kPyrmo = QStringLiteral("Pyrmo");

// How a key is written and read.
enum class TKind {
    Text,  // as it is; always written
    Int,   // a decimal or hexadecimal integer
    Bool,  // an integer, any non-zero value is true; written 1 or 0
    Float, // a number with the user's decimal separator, or with a point or a comma
    Unit,  // the unit's code (Temperature::UnitCode); only its low byte counts
};

using TField = std::variant<QString TOptionValues::*, int TOptionValues::*, bool TOptionValues::*,
                            double TOptionValues::*, TTempUnit TOptionValues::*>;

struct TKey
{
    const char* Name;
    TKind Kind;
    TField Field;
};

// Section "Pyrmo", in the order a save appends missing keys.
const TKey kKeys[] = {
    {"CompanyName", TKind::Text, &TOptionValues::CompanyName},
    {"SerialPort", TKind::Int, &TOptionValues::SerialPort},
    {"BaudRate", TKind::Int, &TOptionValues::BaudRate},
    {"DataBit", TKind::Int, &TOptionValues::DataBit},
    {"StopBit", TKind::Int, &TOptionValues::StopBit},
    {"ParityBit", TKind::Int, &TOptionValues::ParityBit},
    {"LowTempAlarm", TKind::Float, &TOptionValues::LowTempAlarm},
    {"LowTempColor", TKind::Int, &TOptionValues::LowTempColor},
    {"HighTempAlarm", TKind::Float, &TOptionValues::HighTempAlarm},
    {"HighTempColor", TKind::Int, &TOptionValues::HighTempColor},
    {"TempUnit", TKind::Unit, &TOptionValues::TempUnit},
    {"AlarmSound", TKind::Bool, &TOptionValues::AlarmSound},
    {"MachineMode", TKind::Int, &TOptionValues::MachineMode},
    {"MachineMeasureMode", TKind::Int, &TOptionValues::MachineMeasureMode},
    {"MachineEmissivity", TKind::Int, &TOptionValues::MachineEmissivity},
    {"MachineLowTempAlarm", TKind::Int, &TOptionValues::MachineLowTempAlarm},
    {"MachineHighTempAlarm", TKind::Int, &TOptionValues::MachineHighTempAlarm},
    {"SampleInterval", TKind::Int, &TOptionValues::SampleInterval},
    {"DontAta", TKind::Bool, &TOptionValues::DontAta},
    {"KeepInterval", TKind::Int, &TOptionValues::KeepInterval},
    {"IdleTimes", TKind::Int, &TOptionValues::IdleTimes},
};

template <class T>
T& Field(TOptionValues& value, const TKey& key)
{
    return value.*std::get<T TOptionValues::*>(key.Field);
}

template <class T>
const T& Field(const TOptionValues& value, const TKey& key)
{
    return value.*std::get<T TOptionValues::*>(key.Field);
}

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

QString BoolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString UnitText(TTempUnit unit)
{
    return QString::number(Temperature::UnitCode(unit));
}

} // namespace

namespace OptionsTable {

QStringList Keys()
{
    QStringList keys;
    for (const TKey& key : kKeys)
        keys << QString::fromLatin1(key.Name);
    return keys;
}

void Load(const TIniFile& Ini, TOptionValues& Value, TKeptTexts& Kept)
{
    for (const TKey& key : kKeys) {
        const QString name = QString::fromLatin1(key.Name);
        if (!Ini.ValueExists(kPyrmo, name))
            continue;
        const QString text = Ini.ReadString(kPyrmo, name, QString());
        // The field keeps its value; an empty text holds nothing to keep.
        const auto keep = [&](const QString& fallbackText) {
            if (!text.trimmed().isEmpty())
                Kept.insert(name, fallbackText);
        };
        switch (key.Kind) {
        case TKind::Text:
            Field<QString>(Value, key) = text;
            break;
        case TKind::Int: {
            int& field = Field<int>(Value, key);
            if (!TIniFile::StrToIntIni(text, field))
                keep(QString::number(field));
            break;
        }
        case TKind::Bool: {
            bool& field = Field<bool>(Value, key);
            int number = field ? 1 : 0;
            if (TIniFile::StrToIntIni(text, number))
                field = number != 0;
            else
                keep(BoolText(field));
            break;
        }
        case TKind::Float: {
            double& field = Field<double>(Value, key);
            if (!ReadNumber(text, field))
                keep(TIniFile::FloatToStrIni(field));
            break;
        }
        case TKind::Unit: {
            TTempUnit& field = Field<TTempUnit>(Value, key);
            int code = Temperature::UnitCode(field);
            if (!TIniFile::StrToIntIni(text, code)) {
                keep(UnitText(field));
                break;
            }
            code &= 0xFF;
            field = Temperature::UnitFromCode(code);
            // A code of no unit reads as Celsius and stays in the file as written.
            if (code != Temperature::UnitCode(field))
                keep(UnitText(field));
            break;
        }
        }
    }
}

void Save(TIniFile& Ini, const TOptionValues& Value, TKeptTexts& Kept)
{
    for (const TKey& key : kKeys) {
        const QString name = QString::fromLatin1(key.Name);
        QString text;
        switch (key.Kind) {
        case TKind::Text:
            Ini.WriteString(kPyrmo, name, Field<QString>(Value, key));
            continue;
        case TKind::Int:
            text = QString::number(Field<int>(Value, key));
            break;
        case TKind::Bool:
            text = BoolText(Field<bool>(Value, key));
            break;
        case TKind::Float: {
            // A number the file holds already keeps its text, whichever decimal mark it has.
            const double value = Field<double>(Value, key);
            double stored = 0;
            if (ReadNumber(Ini.ReadString(kPyrmo, name, QString()), stored) && stored == value)
                continue;
            text = TIniFile::FloatToStrIni(value);
            break;
        }
        case TKind::Unit:
            text = UnitText(Field<TTempUnit>(Value, key));
            break;
        }
        const auto kept = Kept.constFind(name);
        if (kept != Kept.constEnd() && kept.value() == text)
            continue;
        Kept.remove(name);
        Ini.WriteString(kPyrmo, name, text);
    }
}

} // namespace OptionsTable
