#pragma once

#include <QList>
#include <QMap>
#include <QString>

class TIniFile;

// Serial port numbers and the devices behind them.
//
// The options keep a port as a number and the user picks it as "COM<n>". On Windows the
// number names the system's own port "COM<n>". Elsewhere a number is turned into a device
// path, first by the user's own mapping, then by a fixed rule:
//
//  1. Section "SerialPorts" of Config.ini, keys "COM<n>", values device paths, e.g.
//         [SerialPorts]
//         COM9=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0
//         COM20=/tmp/irthermo-sim
//     Keys compare without regard to case; entries whose key is not "COM" followed by a
//     positive number, or whose value is empty or holds a NUL character, are ignored. A mapped number is no longer
//     available to the fixed rule.
//  2. The fixed rule for the usual devices:
//         COM1   ... COM100  =  /dev/ttyS0   ... /dev/ttyS99    (on-board and PCI ports)
//         COM101 ... COM200  =  /dev/ttyUSB0 ... /dev/ttyUSB99  (USB serial adapters)
//         COM201 ... COM300  =  /dev/ttyACM0 ... /dev/ttyACM99  (USB modem-class devices)
//     Any other number has no device unless it is mapped.
//
// A device is numbered the other way round: a mapped path (the same path, or the same device
// once symbolic links are resolved) gives its key's number, otherwise the fixed rule applies
// (to the path as given, then to the device it links to). Other devices (e.g. /dev/ttyAMA0)
// have no number until they are mapped.
//
// The kernel hands out ttyUSB and ttyACM numbers in plug-in order; to keep one adapter on one
// number whatever else is plugged in, map its /dev/serial/by-id/ path.

// One entry of the port list shown to the user.
struct TComPort
{
    int Number = 0;      // n of "COM<n>"
    QString Name;        // "COM<n>"
    QString Device;      // what is opened: a device path, a link, or the Windows port name
    QString Description; // what the system tells about the device (may be empty)
    bool Mapped = false; // comes from section "SerialPorts"
    bool Present = true; // the device exists right now
    // The device path and, when known, its description: "/dev/ttyUSB0 - FT232R USB UART".
    QString Detail() const;
};

// A serial device as the system enumerates it.
struct TSystemPort
{
    QString Device;
    QString Description;
};

class TComPortMap
{
public:
    using TMapping = QMap<int, QString>; // number -> device

    static QString ComName(int number); // "COM<n>"
    // "SerialPorts": the section of Config.ini that maps numbers to devices.
    static QString MappingSection();
    // The n of "COM<n>" (any letter case, surrounding spaces allowed); 0 when it is not one.
    static int ComNumber(const QString& name);

    // Section "SerialPorts" of an ini file; of AppPaths::ConfigFile() without an argument; of
    // an ini already in memory.
    static TMapping ReadMapping(const QString& iniFile);
    static TMapping ReadMapping();
    static TMapping ReadMapping(const TIniFile& ini);

    // The fixed rule alone: the device of a number (empty when there is none) and the number
    // of a device path (0 when there is none).
    static QString DefaultDevice(int number);
    static int DefaultNumber(const QString& device);

    // Mapping first, then the fixed rule.
    static QString DeviceForNumber(int number, const TMapping& mapping);
    static int NumberForDevice(const QString& device, const TMapping& mapping);
    // With the mapping of Config.ini.
    static QString DeviceForNumber(int number);

    // A mapping held in memory over another one (the ports of this session only over those of
    // Config.ini): its entries win, and a device it maps loses the number base gave it. Nothing of
    // it is ever written anywhere.
    static TMapping Overlaid(TMapping base, const TMapping& overlay);
    // The first number from `from` on that nothing uses: not mapped, not in `listed`, not in
    // `taken`, and whose device by the fixed rule (if any) does not exist. 0 when there is none
    // below 10000.
    static int FreeNumber(const TMapping& mapping, const QList<TComPort>& listed, const QList<int>& taken, int from);

    // The ports to offer, ordered by number: every enumerated device that has a number, plus
    // every mapped entry (present or not). A device reached both by the rule and by a mapping
    // is listed once, under its mapped number.
    static QList<TComPort> BuildPortList(const QList<TSystemPort>& enumerated, const TMapping& mapping);
    // The serial devices the system reports now.
    static QList<TSystemPort> SystemPorts();
    // BuildPortList(SystemPorts(), ReadMapping()).
    static QList<TComPort> AvailablePorts();
    // The same with a mapping of this session over Config.ini's (see Overlaid).
    static QList<TComPort> AvailablePorts(const TMapping& overlay);
};
