#pragma once

#include "device/core/ComPortMap.h"

#include <QList>
#include <QString>

// A serial device found on this machine, as the port set-up of the configuration dialog lists it.
struct TSerialDevice
{
    QString Path;        // what a mapping names: the /dev/serial/by-id/ link when there is one, else the device
    QString Target;      // the device behind Path (Path itself when it is no link)
    QString Description; // what the system tells about the adapter (description, maker); may be empty

    bool IsLink() const { return Path != Target; }
    // The name to show: a link's file name ("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"), else the path.
    QString Name() const;
};

// The serial devices of this machine: the stable names the system gives USB adapters (the links
// in /dev/serial/by-id/, each with the device it points to) and the devices the system reports
// (ttyUSB*, ttyACM*, ttyS*, ...) that exist. The folder of links and the reported devices are
// given, so a test scans a folder of its own.
class TSerialDevices
{
public:
    static QString DefaultLinkFolder(); // "/dev/serial/by-id"

    // Every link in linkFolder whose device exists, ordered by name, with the description the
    // system gives that device; then every device of `reported` that exists and that no link
    // points to, in the order given. A dangling link, a plain file and a folder in linkFolder
    // are left out.
    static QList<TSerialDevice> Scan(const QString& linkFolder, const QList<TSystemPort>& reported);
    // Scan(DefaultLinkFolder(), TComPortMap::SystemPorts()).
    static QList<TSerialDevice> Scan();
};
