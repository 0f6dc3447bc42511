#include "settings/core/Options.h"

#include "settings/core/IniFile.h"

#include <QStringList>

#include <limits>
#include <variant>

namespace {

const QString kPyrmo = QStringLiteral("Pyrmo");
const QString kPublish = QStringLiteral("Publish");
const QString kViewSection = QStringLiteral("Config");

// How a key is written and read.
enum class TKind {
    Text,  // as it is; always written
    Int,   // a decimal or hexadecimal integer
    Bool,  // an integer, any non-zero value is true; written 1 or 0
    Float, // a number with the user's decimal separator, or with a point or a comma
    Unit,  // the unit's code (Temperature::UnitCode); only its low byte counts
};

// A key of a section whose values are the fields of S.
template <class S>
struct TKeyOf
{
    using TField = std::variant<QString S::*, int S::*, bool S::*, double S::*, TTempUnit S::*>;
    const char* Name;
    TKind Kind;
    TField Field;
    // Int keys: the values a load takes; a number outside reads like a text that is no number.
    int Lowest = std::numeric_limits<int>::min();
    int Highest = std::numeric_limits<int>::max();
};

using TKey = TKeyOf<TOptionValues>;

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

using TPublishKey = TKeyOf<TPublishSettings>;

// Section "Publish", in the order a save appends missing keys. It never holds the broker's
// password: a "Password" key written there by hand is neither read nor written back.
const TPublishKey kPublishKeys[] = {
    {"Host", TKind::Text, &TPublishSettings::Host},
    {"Port", TKind::Int, &TPublishSettings::Port, 1, 65535},
    {"Prefix", TKind::Text, &TPublishSettings::Prefix},
    {"Station", TKind::Text, &TPublishSettings::Station},
    {"TLS", TKind::Bool, &TPublishSettings::Tls},
    {"CAFile", TKind::Text, &TPublishSettings::CaFile},
    {"CertFile", TKind::Text, &TPublishSettings::CertFile},
    {"KeyFile", TKind::Text, &TPublishSettings::KeyFile},
    {"User", TKind::Text, &TPublishSettings::User},
    {"KeepAlive", TKind::Int, &TPublishSettings::KeepAlive, OptionsTable::KeepAliveLowest,
     OptionsTable::KeepAliveHighest},
};
using TViewKey = TKeyOf<TViewChoices>;

// Section "Config": the view choices (the section's other keys belong to the forms).
const TViewKey kViewKeys[] = {
    {"LimitLines", TKind::Bool, &TViewChoices::LimitLines},
    {"PictureWidth", TKind::Int, &TViewChoices::PictureWidth, 16, 20000},
    {"PictureHeight", TKind::Int, &TViewChoices::PictureHeight, 16, 20000},
    {"ReportSummary", TKind::Bool, &TViewChoices::ReportSummary},
    {"ExportFormat", TKind::Text, &TViewChoices::ExportFormat},
    {"FollowLive", TKind::Bool, &TViewChoices::FollowLive},
    {"FollowMinutes", TKind::Int, &TViewChoices::FollowMinutes, 1, 24 * 60},
};

const QString kPasswordKey = QStringLiteral("Password");

template <class T, class S>
T& Field(S& value, const TKeyOf<S>& key)
{
    return value.*std::get<T S::*>(key.Field);
}

template <class T, class S>
const T& Field(const S& value, const TKeyOf<S>& key)
{
    return value.*std::get<T S::*>(key.Field);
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

// The keys of "Pyrmo" are kept by their names, those of other sections as "<section>/<key>".
QString KeptName(const QString& section, const QString& name)
{
    return section == kPyrmo ? name : section + QLatin1Char('/') + name;
}

template <class S, std::size_t N>
void LoadSection(const TIniFile& Ini, const QString& Section, const TKeyOf<S> (&Keys)[N], S& Value,
                 OptionsTable::TKeptTexts& Kept)
{
    for (const TKeyOf<S>& key : Keys) {
        const QString name = QString::fromLatin1(key.Name);
        if (!Ini.ValueExists(Section, name))
            continue;
        const QString text = Ini.ReadString(Section, name, QString());
        // The field keeps its value; an empty text holds nothing to keep.
        const auto keep = [&](const QString& fallbackText) {
            if (!text.trimmed().isEmpty())
                Kept.insert(KeptName(Section, name), fallbackText);
        };
        switch (key.Kind) {
        case TKind::Text:
            Field<QString>(Value, key) = text;
            break;
        case TKind::Int: {
            int& field = Field<int>(Value, key);
            int number = field;
            if (TIniFile::StrToIntIni(text, number) && number >= key.Lowest && number <= key.Highest)
                field = number;
            else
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

template <class S, std::size_t N>
void SaveSection(TIniFile& Ini, const QString& Section, const TKeyOf<S> (&Keys)[N], const S& Value,
                 OptionsTable::TKeptTexts& Kept, bool OnlyChosen = false)
{
    const S builtIn{};
    for (const TKeyOf<S>& key : Keys) {
        const QString name = QString::fromLatin1(key.Name);
        // A choice never made stays out of a file that does not hold it.
        if (OnlyChosen && !Ini.ValueExists(Section, name)
            && std::visit([&](auto field) { return Value.*field == builtIn.*field; }, key.Field))
            continue;
        QString text;
        switch (key.Kind) {
        case TKind::Text:
            Ini.WriteString(Section, name, Field<QString>(Value, key));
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
            if (ReadNumber(Ini.ReadString(Section, name, QString()), stored) && stored == value)
                continue;
            text = TIniFile::FloatToStrIni(value);
            break;
        }
        case TKind::Unit:
            text = UnitText(Field<TTempUnit>(Value, key));
            break;
        }
        const auto kept = Kept.constFind(KeptName(Section, name));
        if (kept != Kept.constEnd() && kept.value() == text)
            continue;
        Kept.remove(KeptName(Section, name));
        Ini.WriteString(Section, name, text);
    }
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
    LoadSection(Ini, kPyrmo, kKeys, Value, Kept);
    LoadSection(Ini, kPublish, kPublishKeys, Value.Publish, Kept);
    LoadSection(Ini, kViewSection, kViewKeys, Value.View, Kept);
}

void Save(TIniFile& Ini, const TOptionValues& Value, TKeptTexts& Kept)
{
    SaveSection(Ini, kPyrmo, kKeys, Value, Kept);
    // A file that never had the section gets none while nothing is published from it.
    if (Ini.SectionExists(kPublish) || !(Value.Publish == TPublishSettings()))
        SaveSection(Ini, kPublish, kPublishKeys, Value.Publish, Kept);
    Ini.DeleteKey(kPublish, kPasswordKey);
    SaveSection(Ini, kViewSection, kViewKeys, Value.View, Kept, true);
}

} // namespace OptionsTable
