#include "CliCommand.h"
#include "DeviceCommon.h"
#include "device/core/ComPortMap.h"

extern const char* const PortsHelp =
    "Lists one line per port: its COM number and the device behind it. The numbers are the ones\n"
    "the configuration dialog offers: every serial device the system reports that has a number,\n"
    "and every port mapped in section [SerialPorts] of Config.ini (COM<n>=<device>), a missing\n"
    "device marked \"(not connected)\". Give the number to record and import with --port.\n";

// irthermo-cli ports
// The COM numbers the program offers, one a line with the device behind each, as the
// configuration dialog lists them: mapped ports of Config.ini's [SerialPorts] (also those whose
// device is missing now) and the serial devices of the system that have a number.
int RunPorts(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QMap<QString, QString> options;
    if (!DeviceCommon::ParseOptions("ports", arguments, {}, options, err))
        return CliExit::Usage;
    const QList<TComPort> ports = TComPortMap::AvailablePorts();
    if (ports.isEmpty()) {
        err << "irthermo-cli ports: no serial port found; map one in section [SerialPorts] of Config.ini, "
               "e.g. COM20=/dev/ttyUSB0\n";
        return CliExit::Ok;
    }
    for (const TComPort& port : ports) {
        out << port.Name << "   " << port.Detail();
        if (!port.Present)
            out << " (not connected)";
        out << "\n";
    }
    return CliExit::Ok;
}
