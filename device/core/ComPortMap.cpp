/*
 * Translates between COM numbers and serial device paths. Off Windows it uses the user's mapping
 * from the ini section and a fixed rule for the ttyS, ttyUSB and ttyACM families; on Windows the
 * number names the port itself. DeviceForNumber and NumberForDevice try the mapping before the
 * rule, and Overlaid lays a session's mapping over the file's. BuildPortList merges the mapped
 * entries with the devices QSerialPortInfo enumerates into one list keyed by number, and
 * AvailablePorts chains SystemPorts, ReadMapping and BuildPortList.
 */
#include "device/core/ComPortMap.h"

#include "common/AppPaths.h"
#include "settings/core/IniFile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <iterator>

namespace {

#ifndef Q_OS_WIN
// The fixed rule: a device family and the first number of its block of 100.
struct TDeviceFamily
{
    const char* Prefix;
    int FirstNumber;
};
constexpr int FamilySize = 100;
const TDeviceFamily Families[] = {
    {"/dev/ttyS", 1},
    {"/dev/ttyUSB", 101},
    {"/dev/ttyACM", 201},
};
#endif

QString Canonical(const QString& path)
{
    // A NUL character ends the name for the system: no device has such a path.
    if (path.isEmpty() || path.contains(QChar(0)))
        return QString();
    // Empty when the path does not exist, which callers treat as matching nothing.
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

QString TComPort::Detail() const
{
    return Description.isEmpty() ? Device : Device + QStringLiteral(" - ") + Description;
}

QString TComPortMap::MappingSection()
{
    return QStringLiteral("SerialPorts");
}

QString TComPortMap::ComName(int number)
{
    return QStringLiteral("COM%1").arg(number);
}

int TComPortMap::ComNumber(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^COM([0-9]{1,9})$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(name.trimmed());
    if (!m.hasMatch())
        return 0;
    // Nine digits always fit an int. "COM0" gives 0 and "com007" gives 7.
    const int n = m.captured(1).toInt();
    return n > 0 ? n : 0;
}

TComPortMap::TMapping TComPortMap::ReadMapping(const QString& iniFile)
{
#ifndef Q_OS_WIN
    return ReadMapping(TIniFile(iniFile));
#else
    Q_UNUSED(iniFile);
    // On Windows the number already names the system port, so no mapping is read.
    return {};
#endif
}

TComPortMap::TMapping TComPortMap::ReadMapping(const TIniFile& ini)
{
    TMapping mapping;
#ifndef Q_OS_WIN
    for (const auto& [key, value] : ini.ReadSectionValues(MappingSection())) {
        const int n = ComNumber(key);
        // A number keyed twice ("COM9" and "com09") keeps the first entry ReadSectionValues
        // returns.
        if (n > 0 && !value.isEmpty() && !value.contains(QChar(0)) && !mapping.contains(n))
            mapping.insert(n, value);
    }
#else
    Q_UNUSED(ini);
#endif
    return mapping;
}

TComPortMap::TMapping TComPortMap::ReadMapping()
{
    return ReadMapping(AppPaths::ConfigFile());
}

QString TComPortMap::DefaultDevice(int number)
{
    if (number <= 0)
        return {};
#ifdef Q_OS_WIN
    return ComName(number);
#else
    for (const TDeviceFamily& f : Families)
        if (number >= f.FirstNumber && number < f.FirstNumber + FamilySize)
            return QString::fromLatin1(f.Prefix) + QString::number(number - f.FirstNumber);
    return {};
#endif
}

int TComPortMap::DefaultNumber(const QString& device)
{
#ifdef Q_OS_WIN
    QString name = device;
    if (name.startsWith(QStringLiteral("\\\\.\\")))
        name = name.mid(4);
    return ComNumber(name);
#else
    for (const TDeviceFamily& f : Families) {
        const QString prefix = QString::fromLatin1(f.Prefix);
        if (!device.startsWith(prefix))
            continue;
        const QString rest = device.mid(prefix.size());
        // Decimal digits only, no leading zero except "0" itself.
        static const QRegularExpression digits(QStringLiteral("^(0|[1-9][0-9]?)$"));
        // E.g. /dev/ttyUSB4 gives 101 + 4 = 105, while /dev/ttyUSB04 and /dev/ttyUSB100 give no
        // number.
        if (digits.match(rest).hasMatch())
            return f.FirstNumber + rest.toInt();
    }
    return 0;
#endif
}

QString TComPortMap::DeviceForNumber(int number, const TMapping& mapping)
{
    const auto it = mapping.constFind(number);
    if (it != mapping.constEnd())
        return it.value();
    return DefaultDevice(number);
}

QString TComPortMap::DeviceForNumber(int number)
{
    return DeviceForNumber(number, ReadMapping());
}

TComPortMap::TMapping TComPortMap::Overlaid(TMapping base, const TMapping& overlay)
{
    for (auto it = overlay.constBegin(); it != overlay.constEnd(); ++it) {
        // One device, one number: the overlay's.
        for (auto b = base.begin(); b != base.end();)
            b = b.value() == it.value() ? base.erase(b) : std::next(b);
        // Devices compare as plain strings, not resolved links. E.g. base {9: /dev/x} with overlay
        // {20: /dev/x} gives {20: /dev/x}.
        base.insert(it.key(), it.value());
    }
    return base;
}

int TComPortMap::FreeNumber(const TMapping& mapping, const QList<TComPort>& listed, const QList<int>& taken, int from)
{
    constexpr int Limit = 10000;
    // A from below 1 starts at 1. A number whose fixed-rule device exists on disk is skipped even
    // when nothing lists it.
    for (int n = qMax(1, from); n < Limit; ++n) {
        if (mapping.contains(n) || taken.contains(n))
            continue;
        if (std::any_of(listed.cbegin(), listed.cend(), [n](const TComPort& p) { return p.Number == n; }))
            continue;
        const QString device = DefaultDevice(n);
        if (!device.isEmpty() && QFileInfo::exists(device))
            continue;
        return n;
    }
    return 0;
}

int TComPortMap::NumberForDevice(const QString& device, const TMapping& mapping)
{
    if (device.isEmpty())
        return 0;
    // The same path, or the same file once links are resolved (resolved once for device).
    const QString canonical = Canonical(device);
    for (auto it = mapping.constBegin(); it != mapping.constEnd(); ++it)
        if (it.value() == device || (!canonical.isEmpty() && Canonical(it.value()) == canonical))
            return it.key();
    int n = DefaultNumber(device);
    // The canonical path lets a link such as a /dev/serial/by-id/ path pointing at /dev/ttyUSB0
    // get 101 from the rule.
    if (n == 0)
        n = DefaultNumber(canonical);
    // A mapped number belongs to its mapped device only.
    return mapping.contains(n) ? 0 : n;
}

QList<TComPort> TComPortMap::BuildPortList(const QList<TSystemPort>& enumerated, const TMapping& mapping)
{
    QMap<int, TComPort> byNumber;
    for (auto it = mapping.constBegin(); it != mapping.constEnd(); ++it) {
        TComPort p;
        p.Number = it.key();
        p.Name = ComName(p.Number);
        p.Device = it.value();
        p.Mapped = true;
        // Mapped entries are listed even when their device is missing, and Present tells the user
        // so.
        p.Present = QFileInfo::exists(p.Device);
        byNumber.insert(p.Number, p);
    }
    for (const TSystemPort& sp : enumerated) {
        const int n = NumberForDevice(sp.Device, mapping);
        // Devices that are not mapped, lie outside the fixed rule or are shadowed by a mapping are
        // not offered.
        if (n <= 0)
            continue;
        auto it = byNumber.find(n);
        if (it != byNumber.end()) {
            // The mapped entry: take the system's description of the device behind it.
            if (it->Description.isEmpty())
                it->Description = sp.Description;
            continue;
        }
        TComPort p;
        p.Number = n;
        p.Name = ComName(n);
        p.Device = sp.Device;
        p.Description = sp.Description;
        byNumber.insert(n, p);
    }
    // QMap iterates by key, so the list comes out sorted by number.
    return byNumber.values();
}

QList<TSystemPort> TComPortMap::SystemPorts()
{
    QList<TSystemPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        QStringList about;
        if (!info.description().isEmpty())
            about << info.description();
        // The manufacturer is added only when the description does not already contain it, so the
        // text does not repeat it.
        if (!info.manufacturer().isEmpty() && !info.description().contains(info.manufacturer()))
            about << info.manufacturer();
        if (!info.serialNumber().isEmpty())
            about << QStringLiteral("#") + info.serialNumber();
#ifdef Q_OS_WIN
        const QString device = info.portName();
#else
        // On Windows the port name (e.g. COM3) is what gets numbered; elsewhere the full path
        // (e.g. /dev/ttyUSB0) is what the mapping and the rule compare.
        const QString device = info.systemLocation();
#endif
        ports.append({device, about.join(QStringLiteral(", "))});
    }
    return ports;
}

QList<TComPort> TComPortMap::AvailablePorts()
{
    return BuildPortList(SystemPorts(), ReadMapping());
}

QList<TComPort> TComPortMap::AvailablePorts(const TMapping& overlay)
{
    return BuildPortList(SystemPorts(), Overlaid(ReadMapping(), overlay));
}
