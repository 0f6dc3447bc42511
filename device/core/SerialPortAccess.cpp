#include "device/core/SerialPortAccess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <exception>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// Errors after which the line is gone for good: reading or writing fails, or the device has
// been removed. QSerialPort keeps reporting them many thousand times a second until the
// port is closed.
bool IsFatal(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
        return true;
    default:
        return false;
    }
}

void SetTimerEnabled(QTimer* timer, bool enabled)
{
    if (!enabled)
        timer->stop();
    else if (!timer->isActive())
        timer->start();
}

bool UserMayUse(const QString& device)
{
#ifdef Q_OS_WIN
    Q_UNUSED(device);
    return true;
#else
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
#endif
}

} // namespace

QString TSerialPortAccess::DeviceUsersGroup(const QString& device)
{
#ifdef Q_OS_WIN
    Q_UNUSED(device);
    return {};
#else
    const QFileInfo info(device);
    QString group = info.exists() ? info.group() : QString();
    if (group == QLatin1String("root"))
        return {};
    if (group.isEmpty())
        return QStringLiteral("dialout");
    return group;
#endif
}

TSerialLine TSerialLine::ForPort(int portNumber, const TComPortMap::TMapping& mapping)
{
    TSerialLine line;
    line.PortNumber = portNumber;
    line.Device = TComPortMap::DeviceForNumber(portNumber, mapping);
    return line;
}

TSerialLine TSerialLine::ForPort(int portNumber)
{
    return ForPort(portNumber, TComPortMap::ReadMapping());
}

TSerialPortAccess::TSerialPortAccess(const TSerialLine& line) : FLine(line) {}

TSerialPortAccess::~TSerialPortAccess()
{
    *FAlive = false;
    if (FKeepConnectedTimer) {
        FKeepConnectedTimer->stop();
        if (FHandlerDepth > 0)
            FKeepConnectedTimer.release()->deleteLater();
    }
    if (FMSComm) {
        if (FMSComm->isOpen())
            ClosePort();
        FMSComm->disconnect();
        // Inside one of its own signals the port object must outlive this call.
        if (FHandlerDepth > 0)
            FMSComm.release()->deleteLater();
    }
    FKeepConnectedTimer.reset();
    FMSComm.reset();
}

void TSerialPortAccess::ApplyLineSettings()
{
    QSerialPort* port = FMSComm.get();
    port->setBaudRate(FLine.BaudRate);
    port->setDataBits(FLine.DataBits);
    port->setParity(FLine.Parity);
    port->setStopBits(FLine.StopBits);
    port->setFlowControl(QSerialPort::NoFlowControl);
}

QSerialPort* TSerialPortAccess::MSComm()
{
    if (!FMSComm) {
        FMSComm = std::make_unique<QSerialPort>();
        QSerialPort* port = FMSComm.get();
        ApplyLineSettings();
        QObject::connect(port, &QSerialPort::readyRead, port, [this, port] { MSCommComm(port, comEvReceive); });
        QObject::connect(port, &QSerialPort::errorOccurred, port,
                         [this](QSerialPort::SerialPortError error) { PortError(error); });
    }
    return FMSComm.get();
}

bool TSerialPortAccess::Connected() const
{
    return FMSComm && FMSComm->isOpen() && !FLineLost;
}

void TSerialPortAccess::SetConnected(bool value)
{
    if (value && !Connected())
        OpenPort();
    else if (!value && Connected())
        ClosePort();
}

QString TSerialPortAccess::OpenErrorText(int portNumber, const QString& device, QSerialPort::SerialPortError error,
                                         const QString& systemText, const QString& group)
{
    const QString name = TComPortMap::ComName(portNumber);
    if (device.isEmpty())
        return QStringLiteral("%1 has no device. Add a line \"%1=<device path>\" to section "
                              "[SerialPorts] of Config.ini, or pick another port.")
            .arg(name);
    QString text = QStringLiteral("Cannot open %1 (%2): %3").arg(name, device, systemText);
    switch (error) {
    case QSerialPort::PermissionError:
#ifdef Q_OS_WIN
        text += QStringLiteral(". The port may be in use by another program.");
#else
        text += QStringLiteral(". The port may be in use by another program, or your user may not use it");
        if (!group.isEmpty())
            text += QStringLiteral(": add your user to the group \"%1\" (sudo usermod -aG %1 $USER), "
                                   "then log out and in again.")
                        .arg(group);
        else
            text += QStringLiteral(".");
#endif
        break;
    case QSerialPort::DeviceNotFoundError:
        text += QStringLiteral(". Check that the thermometer's cable or adapter is plugged in.");
        break;
    default:
        break;
    }
    return text;
}

TSerialPortAccess::TLineLoss TSerialPortAccess::DescribeLineLoss(const QString& device,
                                                                 QSerialPort::SerialPortError error,
                                                                 const QString& systemText, QString& reason)
{
    // A device node that went away goes with its adapter; a link to it is left dangling.
    if (device.isEmpty() || !QFileInfo::exists(device)) {
        reason = QStringLiteral("the device was removed");
        return TLineLoss::Removed;
    }
    if (!UserMayUse(device)) {
        reason = QStringLiteral("this user may no longer use the device");
        return TLineLoss::Permission;
    }
    const bool saysNothing = systemText.isEmpty() || systemText == QLatin1String("Unknown error")
                             || systemText == QCoreApplication::translate("QIODevice", "Unknown error");
    if (!saysNothing) {
        reason = systemText;
        return TLineLoss::System;
    }
    switch (error) {
    case QSerialPort::ReadError:
        reason = QStringLiteral("the device could not be read");
        break;
    case QSerialPort::WriteError:
        reason = QStringLiteral("the device could not be written to");
        break;
    default:
        reason = QStringLiteral("the device is no longer available");
        break;
    }
    return TLineLoss::System;
}

void TSerialPortAccess::OpenPort()
{
    FLastError.clear();
    FLastErrorCode = QSerialPort::NoError;
    FLastErrorGroup.clear();
    FLineLoss = TLineLoss::None;
    try {
        QSerialPort* port = MSComm();
        const int number = FLine.PortNumber;
        FPortDevice = FLine.Device;
        if (FPortDevice.isEmpty()) {
            FLastErrorCode = QSerialPort::DeviceNotFoundError;
            FLastError = OpenErrorText(number, FPortDevice, FLastErrorCode, {}, {});
            return;
        }
        // A line lost a moment ago leaves the port object open until its close has run.
        if (port->isOpen())
            port->close();
        port->setPortName(FPortDevice);
        ApplyLineSettings();
        FLineLost = false;
        if (!port->open(QIODevice::ReadWrite)) {
            // A refused open leaves the keep-alive timer as it was.
            FLastErrorCode = port->error();
            // A port that is only busy is refused the same way; name a group only when this
            // user may not use the device at all.
            if (FLastErrorCode == QSerialPort::PermissionError && !UserMayUse(FPortDevice))
                FLastErrorGroup = DeviceUsersGroup(FPortDevice);
            FLastError = OpenErrorText(number, FPortDevice, FLastErrorCode, port->errorString(), FLastErrorGroup);
            port->clearError();
            return;
        }
        // QSerialPort reports the open state at once: no settling wait is needed.
        SetTimerEnabled(KeepConnectedTimer(), port->isOpen() && FKeepConnected);
    } catch (const std::exception& e) {
        FLastError = QString::fromLocal8Bit(e.what());
    } catch (...) {
        // An open that fails in any way just leaves the port closed.
    }
}

void TSerialPortAccess::ClosePort()
{
    if (FMSComm) {
        // The last command ("ATU") is still in the port's buffer: out with it first.
        if (!FLineLost)
            FMSComm->flush();
        FMSComm->close();
    }
    FLineLost = false;
    if (FKeepConnected && FKeepConnectedTimer && FKeepConnectedTimer->isActive())
        FKeepConnectedTimer->stop();
}

bool TSerialPortAccess::Send(const QString& text)
{
    if (!Connected())
        return false;
    const QByteArray bytes = text.toLatin1();
    return FMSComm->write(bytes) == bytes.size();
}

void TSerialPortAccess::PortError(QSerialPort::SerialPortError error)
{
    // Errors of a failed open are reported by OpenPort; a lost line is reported once.
    if (error == QSerialPort::NoError || !FMSComm || !FMSComm->isOpen() || FLineLost)
        return;
    if (!IsFatal(error)) {
        MSCommComm(FMSComm.get(), comEvLineError);
        return;
    }
    FLineLost = true;
    FLastErrorCode = error;
    FLostSystemText = FMSComm->errorString();
    // Closed from the event loop, not from inside QSerialPort's own notification. An owner's
    // handler that runs the event loop may destroy this object before then.
    QMetaObject::invokeMethod(
        FMSComm.get(),
        [this, alive = FAlive] {
            if (*alive)
                LineLost();
        },
        Qt::QueuedConnection);
}

void TSerialPortAccess::LineLost()
{
    if (!FLineLost)
        return;
    // Looked at from the event loop, a moment after the error: a removed adapter's device node
    // is gone by then.
    FLineLoss = DescribeLineLoss(FPortDevice, FLastErrorCode, FLostSystemText, FLastError);
    ClosePort();
    MSCommComm(FMSComm.get(), comEvDeviceLost);
}

void TSerialPortAccess::MSCommComm(QObject* Sender, int event)
{
    const std::shared_ptr<bool> alive = FAlive;
    const int previousEvent = FCommEvent;
    FCommEvent = event;
    ++FHandlerDepth;
    auto finish = [&] {
        if (*alive) {
            --FHandlerDepth;
            FCommEvent = previousEvent;
        }
    };

    // Handlers run from copies: one may destroy this object, and with it the originals.
    if (OnCommEvent.Assigned()) {
        const TNotifyEvent handler = OnCommEvent;
        handler(Sender);
        finish();
        return;
    }
    FIdleTime = 0;
    if (event == comEvReceive) {
        FReceive += QString::fromLatin1(FMSComm->readAll());
        const TNotifyEvent handler = OnAfterCommReceiveEvent;
        handler(Sender);
        if (!*alive)
            return;
    }
    const TNotifyEvent handler = OnAfterCommEvent;
    handler(Sender);
    if (!*alive)
        return;
    finish();
    // QSerialPort raises no readyRead for bytes read while a readyRead handler runs the
    // event loop (an owner waiting for the rest of a block): fetch them from a new event.
    if (event == comEvReceive && Connected() && FMSComm->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            FMSComm.get(),
            [this, alive = FAlive] {
                if (*alive && Connected() && FMSComm->bytesAvailable() > 0)
                    MSCommComm(FMSComm.get(), comEvReceive);
            },
            Qt::QueuedConnection);
}

QTimer* TSerialPortAccess::KeepConnectedTimer()
{
    if (!FKeepConnectedTimer) {
        FKeepConnectedTimer = std::make_unique<QTimer>();
        QTimer* timer = FKeepConnectedTimer.get();
        timer->setInterval(FKeepTimerInterval);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer] { KeepConnectedTimerTimer(timer); });
    }
    return FKeepConnectedTimer.get();
}

void TSerialPortAccess::SetKeepConnected(bool value)
{
    if (value != FKeepConnected)
        FKeepConnected = value;
    if (value || FKeepConnectedTimer)
        SetTimerEnabled(KeepConnectedTimer(), value);
}

void TSerialPortAccess::SetKeepTimerInterval(int value)
{
    if (value <= 0)
        return;
    FKeepTimerInterval = value;
    if (FKeepConnectedTimer)
        FKeepConnectedTimer->setInterval(value);
}

void TSerialPortAccess::SetMaxIdleTimes(int value)
{
    if (value > 0)
        FMaxIdleTimes = value;
}

void TSerialPortAccess::KeepConnectedTimerTimer(QObject* Sender)
{
    if (!FKeepConnected || !Connected())
        return;
    if (++FIdleTime < FMaxIdleTimes)
        return;
    FIdleTime = 0;
    if (!FKeepCommand.isEmpty())
        Send(FKeepCommand);
    const std::shared_ptr<bool> alive = FAlive;
    ++FHandlerDepth;
    const TNotifyEvent handler = OnAfterKeepConnectedEvent;
    handler(Sender);
    if (*alive)
        --FHandlerDepth;
}
