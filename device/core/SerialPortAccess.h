#pragma once

#include "common/NotifyEvent.h"
#include "device/core/ComPortMap.h"

#include <QSerialPort>
#include <QString>

#include <memory>

class QTimer;

// What a serial link opens: a numbered port, the device behind it and the line settings. The
// owner (a work form) takes the number from the options and passes it in; the thermometer
// speaks at 19200 baud, 8 data bits, no parity, 1 stop bit, the defaults here.
struct TSerialLine
{
    int PortNumber = 0; // n of "COM<n>", which names the port in messages
    QString Device;     // the device opened; empty when the number has none
    qint32 BaudRate = QSerialPort::Baud19200;
    QSerialPort::DataBits DataBits = QSerialPort::Data8;
    QSerialPort::Parity Parity = QSerialPort::NoParity;
    QSerialPort::StopBits StopBits = QSerialPort::OneStop;

    // Port "COM<portNumber>" at the thermometer's line settings, its device found by
    // TComPortMap (the mapping given, or section "SerialPorts" of Config.ini).
    static TSerialLine ForPort(int portNumber, const TComPortMap::TMapping& mapping);
    static TSerialLine ForPort(int portNumber);
};

// The program's one gateway to the thermometer's serial line.
//
// Opens the port its owner gives (TSerialLine); collects received bytes in Receive() (one
// character per byte, character code = byte value, 0-255); writes command texts; and offers a
// keep-alive timer that writes KeepCommand() after MaxIdleTimes() silent ticks, its interval
// and idle count set by the owner. It reads no options itself. Everything runs on the
// user-interface thread.
//
// Communication events. Each arrival of bytes is a receive event (CommEvent() ==
// comEvReceive); a line error is a non-receive event. For every event:
//   - if OnCommEvent is assigned, it is called (sender: the QSerialPort) and nothing else
//     happens: Receive() does not grow, the idle count is kept, no other event fires;
//   - otherwise the idle count restarts; a receive event appends the bytes to Receive() and
//     fires OnAfterCommReceiveEvent; then OnAfterCommEvent fires for every event.
// The keep-alive timer's event OnAfterKeepConnectedEvent has the QTimer as sender.
// CommEvent() tells the handlers which event is being handled. A handler may destroy this
// object.
//
// A device that vanishes while the port is open (adapter unplugged, pseudo-terminal closed):
// the port is closed, Connected() turns false, and the non-receive event comEvDeviceLost is
// raised once. A port that cannot be opened leaves Connected() false; LastError() then says
// why, in words the owner can show to the user.
//
// TNotifyEvent (common/NotifyEvent.h) is a callable bound to an object, called with the
// sending object; an unassigned one is skipped.
class TSerialPortAccess
{
public:
    enum TCommEvent {
        comEvNone = 0,
        comEvReceive = 2,       // bytes arrived
        comEvLineError = 1000,  // the line reported an error; the port stays open
        comEvDeviceLost = 1001, // the device vanished; the port has been closed
    };

    explicit TSerialPortAccess(const TSerialLine& line = TSerialLine());
    virtual ~TSerialPortAccess();
    TSerialPortAccess(const TSerialPortAccess&) = delete;
    TSerialPortAccess& operator=(const TSerialPortAccess&) = delete;

    // The port and line settings the next open uses; an open port stays as it is.
    const TSerialLine& Line() const { return FLine; }
    void SetLine(const TSerialLine& line) { FLine = line; }

    // The serial port object, made and set up (Line()'s settings, no flow control) on first use.
    QSerialPort* MSComm();

    TNotifyEvent OnCommEvent;
    TNotifyEvent OnAfterCommReceiveEvent;
    TNotifyEvent OnAfterCommEvent;
    TNotifyEvent OnAfterKeepConnectedEvent;

    // True only while the port object exists and is open; never makes the port object.
    bool Connected() const;
    // true: opens the port unless it is open; false: closes it if it is open.
    void SetConnected(bool value);

    bool KeepConnected() const { return FKeepConnected; }
    void SetKeepConnected(bool value);
    QString KeepCommand() const { return FKeepCommand; }
    void SetKeepCommand(const QString& value) { FKeepCommand = value; }
    int KeepTimerInterval() const { return FKeepTimerInterval; }
    void SetKeepTimerInterval(int value); // ignores values <= 0
    int MaxIdleTimes() const { return FMaxIdleTimes; }
    void SetMaxIdleTimes(int value); // ignores values <= 0
    // Keep-alive ticks counted since the last communication event.
    int IdleTime() const { return FIdleTime; }

    QString Receive() const { return FReceive; }
    void ClearReceive() { FReceive.clear(); }

    // Writes each character of `text` as one byte (characters above 255 become "?"); nothing
    // is added. Returns false when the port is not open or the write fails.
    bool Send(const QString& text);

    // The event being handled (valid inside the event handlers), see TCommEvent.
    int CommEvent() const { return FCommEvent; }

    // Why the last open failed or the line was lost (empty after a successful open). For a
    // lost line it is the reason alone (see LineLoss), without the port's name.
    QString LastError() const { return FLastError; }
    // Why the open line was lost, from what the system shows of its device right after the loss.
    enum class TLineLoss {
        None,       // no line lost since the last open
        Removed,    // the device is gone: adapter unplugged, pseudo-terminal closed
        Permission, // the device is there, but this user may no longer use it
        System,     // another reason, in the system's words (LastError())
    };
    TLineLoss LineLoss() const { return FLineLoss; }
    // The loss of the line to `device` that failed with `error` (the port's `systemText`), and
    // in `reason` its words for LastError(). Qt's "Unknown error" is no reason: the kind of
    // error is named instead.
    static TLineLoss DescribeLineLoss(const QString& device, QSerialPort::SerialPortError error,
                                      const QString& systemText, QString& reason);
    QSerialPort::SerialPortError LastErrorCode() const { return FLastErrorCode; }
    // When the last open was refused for want of permission: the group whose members may use
    // the device (on Linux usually "dialout"), so the owner can name the fix in its own
    // message; empty otherwise or when no such group is known.
    QString LastErrorGroup() const { return FLastErrorGroup; }
    // The group whose members may use a serial device: the device's own group, unless that is
    // the administrator's (joining it is no advice to give); a device that cannot be looked at
    // gets the usual group of serial devices, "dialout". Empty on Windows.
    static QString DeviceUsersGroup(const QString& device);
    // The device the last open used ("" when the port number has no device).
    QString PortDevice() const { return FPortDevice; }

    // The keep-alive timer, made (stopped) on first use.
    QTimer* KeepConnectedTimer();
    // One tick of the keep-alive timer: the timer calls it every KeepTimerInterval() ms;
    // tests call it directly to run many ticks without waiting.
    void KeepConnectedTimerTimer(QObject* Sender);

    // The message for a port that could not be opened: port name, device, reason and, for a
    // refused permission, what the user can do about it (`group` owns the device).
    static QString OpenErrorText(int portNumber, const QString& device, QSerialPort::SerialPortError error,
                                 const QString& systemText, const QString& group);

private:
    void ApplyLineSettings();
    void OpenPort();
    void ClosePort();
    void MSCommComm(QObject* Sender, int event);
    void PortError(QSerialPort::SerialPortError error);
    void LineLost();

    std::unique_ptr<QSerialPort> FMSComm;
    TSerialLine FLine;
    QString FReceive;
    bool FKeepConnected = false;
    std::unique_ptr<QTimer> FKeepConnectedTimer;
    int FKeepTimerInterval = 1000;
    int FIdleTime = 0;
    int FMaxIdleTimes = 0;
    QString FKeepCommand;

    int FCommEvent = comEvNone;
    bool FLineLost = false; // the device vanished; the close is on its way
    int FHandlerDepth = 0;  // > 0 while an event handler of the owner runs
    // Cleared by the destructor, so a handler that destroys this object ends the dispatch.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    QString FLastError;
    QSerialPort::SerialPortError FLastErrorCode = QSerialPort::NoError;
    TLineLoss FLineLoss = TLineLoss::None;
    QString FLostSystemText; // the port's words for the error that lost the line
    QString FLastErrorGroup;
    QString FPortDevice;
};
