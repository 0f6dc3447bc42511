// Feeds arbitrary bytes to the serial port mapping: a Config.ini whose "SerialPorts" section
// is read into a mapping, then every look-up the port list and the link make. A mapped number
// must give its device, and the port list must hold each number once, in order.

#include "device/core/ComPortMap.h"
#include "settings/core/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TIniFile ini;
    ini.LoadFromBytes(bytes);
    const TComPortMap::TMapping mapping = TComPortMap::ReadMapping(ini);

    QList<TSystemPort> enumerated;
    for (auto it = mapping.constBegin(); it != mapping.constEnd(); ++it) {
        Check(it.key() > 0 && !it.value().isEmpty());
        Check(TComPortMap::ComNumber(TComPortMap::ComName(it.key())) == it.key());
        Check(TComPortMap::DeviceForNumber(it.key(), mapping) == it.value());
        // The number of a mapped device is a mapped number (the first of equal devices).
        const int back = TComPortMap::NumberForDevice(it.value(), mapping);
        Check(mapping.contains(back));
        enumerated.append({it.value(), QStringLiteral("mapped")});
    }
    // Keys that are no port names, and the fixed rule around the mapped numbers.
    for (const auto& [key, value] : ini.ReadSectionValues(QStringLiteral("SerialPorts"))) {
        const int n = TComPortMap::ComNumber(key);
        Check(n >= 0);
        if (n == 0)
            Check(!mapping.contains(0));
        enumerated.append({value, key});
        const int number = TComPortMap::NumberForDevice(value, mapping);
        Check(number >= 0);
        if (number > 0 && !mapping.contains(number))
            Check(TComPortMap::DefaultNumber(TComPortMap::DefaultDevice(number)) == number);
    }
    for (int n : {0, 1, 100, 101, 200, 201, 300, 301, -1})
        (void)TComPortMap::DeviceForNumber(n, mapping);

    const QList<TComPort> ports = TComPortMap::BuildPortList(enumerated, mapping);
    int previous = 0;
    for (const TComPort& port : ports) {
        Check(port.Number > previous);
        previous = port.Number;
        Check(port.Name == TComPortMap::ComName(port.Number));
        Check(port.Mapped == mapping.contains(port.Number));
        if (port.Mapped)
            Check(port.Device == mapping.value(port.Number));
        (void)port.Detail();
    }
    return 0;
}
