/*
 * Lists the serial devices for port set-up: first each symlink in the link folder that resolves to
 * an existing non-folder target, sorted by name, then each reported port that exists. A reported
 * port that matches a link's target or path only lends that link its description; otherwise it is
 * appended as its own entry, with Path and Target equal.
 */
#include "device/core/SerialDevices.h"

#include <QDir>
#include <QFileInfo>

QString TSerialDevice::Name() const
{
    return IsLink() ? QFileInfo(Path).fileName() : Path;
}

QString TSerialDevices::DefaultLinkFolder()
{
    return QStringLiteral("/dev/serial/by-id");
}

QList<TSerialDevice> TSerialDevices::Scan(const QString& linkFolder, const QList<TSystemPort>& reported)
{
    QList<TSerialDevice> devices;
    const auto canonical = [](const QString& path) { return QFileInfo(path).canonicalFilePath(); };
    const QDir folder(linkFolder);
    if (!linkFolder.isEmpty() && folder.exists()) {
        const QFileInfoList links = folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& link : links) {
            if (!link.isSymLink() || !link.exists())
                continue; // a plain file or a dangling link
            TSerialDevice device;
            device.Path = link.absoluteFilePath();
            device.Target = link.canonicalFilePath();
            // An empty canonical path means the target could not be resolved.
            if (device.Target.isEmpty() || QFileInfo(device.Target).isDir())
                continue;
            devices.append(device);
        }
    }
    for (const TSystemPort& port : reported) {
        if (port.Device.isEmpty() || !QFileInfo::exists(port.Device))
            continue;
        // Resolving the reported device lets "/dev/ttyUSB0" match a link whose canonical target is
        // the same node.
        const QString target = canonical(port.Device);
        bool linked = false;
        // There is no break here, so every link to the same device gets the description, and one
        // it already has is kept.
        for (TSerialDevice& device : devices) {
            if (device.Target == target || device.Path == port.Device) {
                if (device.Description.isEmpty())
                    device.Description = port.Description;
                linked = true;
            }
        }
        if (!linked)
            devices.append(TSerialDevice{port.Device, port.Device, port.Description});
    }
    return devices;
}

QList<TSerialDevice> TSerialDevices::Scan()
{
#ifdef Q_OS_WIN
    QList<TSerialDevice> devices;
    for (const TSystemPort& port : TComPortMap::SystemPorts())
        devices.append(TSerialDevice{port.Device, port.Device, port.Description});
    return devices;
#else
    return Scan(DefaultLinkFolder(), TComPortMap::SystemPorts());
#endif
}
