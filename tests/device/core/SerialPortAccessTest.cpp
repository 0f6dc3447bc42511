// TSerialPortAccess against the thermometer simulator on a real pseudo-terminal.

#include "device/core/SerialPortAccess.h"

#include "common/AppPaths.h"
#include "common/ErrorReports.h"
#include "device/support/StartSim.h"
#include "settings/core/IniFile.h"
#include "settings/core/Option.h"
#include "support/SimulatorProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int SimPort = 42;          // COM42 is mapped to the simulator's link
// 3600 × 1000 ms is one hour, so the real keep-alive timer never fires during a test, and the only
// ticks are the KeepConnectedTimerTimer calls the test makes itself.
constexpr int NeverMs = 3600 * 1000; // keep-alive interval of tests that tick by hand

// Counts what a link reports.
struct TEventLog
{
    // Attach never sets OnCommEvent, so this stays zero unless a test assigns that handler itself
    // and counts here.
    int CommEvents = 0;
    int ReceiveEvents = 0;
    int AfterEvents = 0;
    int KeepEvents = 0;
    // CommEvent() is read inside the handler, so each entry is the code the link held while that
    // after-event was raised.
    QList<int> AfterCodes;
    // The sender of whichever handler ran last. Tests compare it with MSComm() or
    // KeepConnectedTimer() to see which object raised the event.
    QObject* LastSender = nullptr;

    // Replaces any handlers already assigned to these three slots. The lambdas capture this log
    // and the link by reference, so both must outlive every event the link raises.
    void Attach(TSerialPortAccess& link)
    {
        link.OnAfterCommReceiveEvent = TNotifyEvent(nullptr, [this](QObject* s) {
            ++ReceiveEvents;
            LastSender = s;
        });
        link.OnAfterCommEvent = TNotifyEvent(nullptr, [this, &link](QObject* s) {
            ++AfterEvents;
            AfterCodes.append(link.CommEvent());
            LastSender = s;
        });
        link.OnAfterKeepConnectedEvent = TNotifyEvent(nullptr, [this](QObject* s) {
            ++KeepEvents;
            LastSender = s;
        });
    }
};

// Each test gets its own temporary folder, and Config.ini is pointed into it so that port mappings
// written by a test never reach the user's configuration.
class SerialPortAccessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body runs, so no test proceeds without its
        // own config folder.
        ASSERT_TRUE(FConfigDir.isValid());
        AppPaths::SetConfigFileOverride(FConfigDir.filePath(QStringLiteral("Config.ini")));
    }
    // An empty override clears the redirection set in SetUp.
    void TearDown() override { AppPaths::SetConfigFileOverride(QString()); }

    // COM42 at the thermometer's line settings, as a form passes it to its link.
    static TSerialLine SimLine() { return TSerialLine::ForPort(SimPort); }

    // A running simulator on COM42.
    std::unique_ptr<TSimulatorProcess> StartSim(const QStringList& options = {})
    {
        // The result is null when the simulator could not be started, which is why every caller
        // asserts on it first.
        return DeviceTests::StartSimOn(SimPort, options);
    }

    // Turns the event loop until the received text holds at least length characters. The text
    // grows until ClearReceive, so length counts everything not yet cleared. Returns false if
    // ProcessEventsUntil gives up.
    static bool WaitForReceive(const TSerialPortAccess& link, int length)
    {
        return ProcessEventsUntil([&] { return link.Receive().size() >= length; });
    }

    QTemporaryDir FConfigDir;
};

TEST_F(SerialPortAccessTest, OpensClosesAndIgnoresRepeatedWrites)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    TSerialPortAccess link(SimLine());
    EXPECT_FALSE(link.Connected());
    // Closing a link that is already closed is a no-op, and it must not open anything.
    link.SetConnected(false); // closed already: nothing happens
    EXPECT_FALSE(link.Connected());

    link.SetConnected(true);
    ASSERT_TRUE(link.Connected()) << link.LastError().toStdString();
    EXPECT_TRUE(link.LastError().isEmpty());
    QSerialPort* port = link.MSComm();
    // 19200 baud, 8 data bits, no parity and one stop bit are the settings ForPort gives the line,
    // as these four checks show.
    EXPECT_EQ(port->baudRate(), 19200);
    EXPECT_EQ(port->dataBits(), QSerialPort::Data8);
    EXPECT_EQ(port->parity(), QSerialPort::NoParity);
    EXPECT_EQ(port->stopBits(), QSerialPort::OneStop);

    link.SetConnected(true); // open already: nothing happens
    EXPECT_TRUE(link.Connected());
    link.SetConnected(false);
    EXPECT_FALSE(link.Connected());

    // The port object is kept and re-used for the next open.
    link.SetConnected(true);
    EXPECT_TRUE(link.Connected());
    EXPECT_EQ(link.MSComm(), port);
    EXPECT_TRUE(link.Send(QStringLiteral("ATQ")));
    // The simulator logs each command it receives. Waiting for one command makes the check on the
    // next line independent of timing.
    ASSERT_TRUE(sim->WaitForCommands(1));
    EXPECT_EQ(sim->Commands(), QStringList{QStringLiteral("ATQ")});
}

// Four ways an open can fail. Each must leave the link closed without throwing, put a reason
// naming the COM port in LastError, and make Send return false.
TEST_F(SerialPortAccessTest, PortsThatCannotBeOpenedLeaveItClosedWithAReason)
{
    // A regular file that exists, to be mapped as a device that cannot work as a serial port.
    const QString file = FConfigDir.filePath(QStringLiteral("not-a-tty"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    struct TCase
    {
        const char* Name;
        int Port;
        QString Device; // mapped to COM<Port>; empty: no mapping
        const char* ReasonPart;
    };
    // Port 999 is never mapped, so its reason is the missing mapping. The other three get a
    // [SerialPorts] entry pointing at a missing path, a plain file and a folder.
    const TCase cases[] = {
        {"number without device", 999, {}, "COM999 has no device"},
        {"missing device", 43, FConfigDir.filePath(QStringLiteral("gone")), "COM43"},
        {"regular file", 44, file, "COM44"},
        {"folder", 45, FConfigDir.path(), "COM45"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Device.isEmpty()) {
            TIniFile ini(AppPaths::ConfigFile());
            ini.WriteString(QStringLiteral("SerialPorts"), QStringLiteral("COM%1").arg(c.Port), c.Device);
            ini.UpdateFile();
        }
        TSerialPortAccess link(TSerialLine::ForPort(c.Port));
        // Keep-alive is switched on, so the failure path also runs with it enabled.
        link.SetKeepConnected(true);
        EXPECT_NO_THROW(link.SetConnected(true));
        EXPECT_FALSE(link.Connected());
        EXPECT_TRUE(link.LastError().contains(QLatin1String(c.ReasonPart))) << link.LastError().toStdString();
        EXPECT_FALSE(link.Send(QStringLiteral("ATR")));
    }
}

// The link opens the port and line settings it is given and reads no options: with the options
// gone and Config.ini unwritable, it opens, and nothing is saved when it goes.
TEST_F(SerialPortAccessTest, TheLinkOpensTheLineItIsGivenAndLeavesTheOptionsAlone)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    TSerialLine line = SimLine();
    // ForPort resolved COM42 to the pseudo-terminal of the running simulator.
    ASSERT_EQ(line.Device, sim->LinkPath());
    // 9600 baud with 7 data bits, even parity and two stop bits differ from every default, so the
    // checks below prove the link applies the line it was given.
    line.BaudRate = QSerialPort::Baud9600;
    line.DataBits = QSerialPort::Data7;
    line.Parity = QSerialPort::EvenParity;
    line.StopBits = QSerialPort::TwoStop;

    TSingletonObject::ReleaseInstance<TOption>();
    // A plain file used as a folder name, so no Config.ini can be created beneath it.
    const QString blocker = FConfigDir.filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a folder");
    }
    AppPaths::SetConfigFileOverride(blocker + QStringLiteral("/Config.ini"));
    ErrorReports::TakeAll();
    {
        TSerialPortAccess link(line);
        link.SetConnected(true);
        ASSERT_TRUE(link.Connected()) << link.LastError().toStdString();
        EXPECT_EQ(link.PortDevice(), sim->LinkPath());
        QSerialPort* port = link.MSComm();
        EXPECT_EQ(port->baudRate(), 9600);
        EXPECT_EQ(port->dataBits(), QSerialPort::Data7);
        EXPECT_EQ(port->parity(), QSerialPort::EvenParity);
        EXPECT_EQ(port->stopBits(), QSerialPort::TwoStop);

        // A new line takes effect with the next open.
        link.SetLine(TSerialLine{SimPort, sim->LinkPath()});
        EXPECT_EQ(port->baudRate(), 9600);
        link.SetConnected(false);
        link.SetConnected(true);
        ASSERT_TRUE(link.Connected());
        EXPECT_EQ(port->baudRate(), 19200);
        EXPECT_EQ(port->dataBits(), QSerialPort::Data8);
        EXPECT_EQ(port->parity(), QSerialPort::NoParity);
        EXPECT_EQ(port->stopBits(), QSerialPort::OneStop);
    }
    EXPECT_FALSE(TSingletonObject::HasInstance<TOption>());
    EXPECT_TRUE(ErrorReports::TakeAll().isEmpty());
}

TEST_F(SerialPortAccessTest, APortInUseIsRefusedUntilItsOwnerIsDestroyed)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    // Held in a unique_ptr so that it can be destroyed partway through the test.
    auto first = std::make_unique<TSerialPortAccess>(SimLine());
    first->SetConnected(true);
    ASSERT_TRUE(first->Connected());

    // A second link on the same device is refused while the first one holds it open.
    TSerialPortAccess second(SimLine());
    second.SetConnected(true);
    EXPECT_FALSE(second.Connected());
    EXPECT_FALSE(second.LastError().isEmpty());

    first.reset(); // destroying an open link closes its port
    second.SetConnected(true);
    EXPECT_TRUE(second.Connected()) << second.LastError().toStdString();
}

// OpenErrorText is static: it builds the message from the port number, the device path, the Qt
// error, the system's text and a group name.
TEST_F(SerialPortAccessTest, OpenErrorTextTellsTheUserWhatToDo)
{
    struct TCase
    {
        QSerialPort::SerialPortError Error;
        QString Device;
        QString Group;
        QStringList Expected;
    };
    // A permission error names the group and the usermod command to join it. A missing device asks
    // whether it is plugged in. With no device, the text explains the COM101= entry under
    // [SerialPorts].
    const TCase cases[] = {
        {QSerialPort::PermissionError,
         "/dev/ttyUSB0",
         "dialout",
         {"COM101", "/dev/ttyUSB0", "Permission denied", "\"dialout\"", "usermod -aG dialout"}},
        {QSerialPort::DeviceNotFoundError, "/dev/ttyUSB0", "", {"COM101", "plugged in"}},
        {QSerialPort::OpenError, "", "", {"COM101 has no device", "[SerialPorts]", "COM101="}},
    };
    for (const TCase& c : cases) {
        // The same system text goes to every case, but only the permission case is expected to
        // contain it.
        const QString text = TSerialPortAccess::OpenErrorText(101, c.Device, c.Error,
                                                              QStringLiteral("Permission denied"), c.Group);
        for (const QString& part : c.Expected)
            EXPECT_TRUE(text.contains(part)) << text.toStdString() << " lacks " << part.toStdString();
    }
}

TEST_F(SerialPortAccessTest, EveryByteValueArrivesAsTheCharacterOfTheSameCode)
{
    // Builds 256 escapes, "\x00" through "\xff", four characters each (i = 10 gives "\x0a"). These
    // are handed to the simulator as its reply to ATR.
    QString all;
    for (int i = 0; i < 256; ++i)
        all += QStringLiteral("\\x%1").arg(i, 2, 16, QChar('0'));
    auto sim = StartSim({"--reply", "ATR=" + all});
    ASSERT_TRUE(sim);
    TSerialPortAccess link(SimLine());
    TEventLog events;
    events.Attach(link);
    link.SetConnected(true);
    ASSERT_TRUE(link.Connected());

    // Characters 128-255 go out as single bytes too.
    ASSERT_TRUE(link.Send(QString(QChar(0xE9)) + QStringLiteral("ATR")));
    // One character for each of the 256 byte values.
    ASSERT_TRUE(WaitForReceive(link, 256));
    const QString received = link.Receive();
    ASSERT_EQ(received.size(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(received.at(i).unicode(), i) << "byte " << i;
    EXPECT_GE(events.ReceiveEvents, 1);
    // Each receive event is paired with an after-event whose code is comEvReceive, so the two
    // counts match and every code recorded is comEvReceive.
    EXPECT_EQ(events.AfterEvents, events.ReceiveEvents);
    EXPECT_TRUE(events.AfterCodes.count(TSerialPortAccess::comEvReceive) == events.AfterCodes.size());
    // Receive handlers are raised with the QSerialPort as their sender.
    EXPECT_EQ(events.LastSender, link.MSComm());

    const auto log = sim->Log();
    const bool junkLogged = std::any_of(log.begin(), log.end(), [](const auto& e) {
        // The simulator logs the leading 0xE9 as junk in front of ATR, which shows it went out as
        // a single byte.
        return e.Kind == QLatin1String("JUNK") && e.Text == QLatin1String("\\xe9");
    });
    EXPECT_TRUE(junkLogged);

    link.ClearReceive();
    EXPECT_TRUE(link.Receive().isEmpty());
}

// Once OnCommEvent is assigned, it takes the place of the built-in handling. Incoming bytes are
// not buffered, no receive or after-events are raised, and the idle count is not reset.
TEST_F(SerialPortAccessTest, AnAssignedOnCommEventReplacesTheBuiltInHandling)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    TSerialPortAccess link(SimLine());
    TEventLog events;
    events.Attach(link);
    QObject* sender = nullptr;
    link.OnCommEvent = TNotifyEvent(nullptr, [&](QObject* s) {
        ++events.CommEvents;
        sender = s;
    });
    link.SetKeepTimerInterval(NeverMs);
    // A limit of 5 keeps the two manual ticks below it, so the keep-alive does not fire.
    link.SetMaxIdleTimes(5);
    link.SetKeepConnected(true);
    link.SetConnected(true);
    ASSERT_TRUE(link.Connected());
    link.KeepConnectedTimerTimer(link.KeepConnectedTimer());
    link.KeepConnectedTimerTimer(link.KeepConnectedTimer());
    ASSERT_EQ(link.IdleTime(), 2);

    link.Send(QStringLiteral("ATR"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return events.CommEvents > 0; }));
    EXPECT_EQ(sender, link.MSComm());
    // All three checks hold only because the built-in handling was skipped. A built-in receive
    // would have filled the buffer and reset the idle count to 0.
    EXPECT_TRUE(link.Receive().isEmpty());
    EXPECT_EQ(events.ReceiveEvents, 0);
    EXPECT_EQ(events.AfterEvents, 0);
    EXPECT_EQ(link.IdleTime(), 2);
}

// Keep-alive with ticks given by hand; the real timer is far away.
TEST_F(SerialPortAccessTest, KeepAliveSendsItsCommandAfterMaxIdleTimesSilentTicks)
{
    // Trace of the first case: with a limit of 3, seven ticks raise events at ticks 3 and 6,
    // because the count starts again after each event. With the limit left at its default of 0,
    // every tick fires.
    struct TCase
    {
        const char* Name;
        int MaxIdleTimes; // 0: never set
        QString KeepCommand;
        int Ticks;
        int ExpectedEvents;
        int ExpectedSends;
    };
    const TCase cases[] = {
        {"three silent ticks", 3, "ATS", 7, 2, 2},
        {"limit never set: every tick", 0, "ATS", 3, 3, 3},
        {"empty command: event only", 2, "", 4, 2, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto sim = StartSim();
        ASSERT_TRUE(sim);
        TSerialPortAccess link(SimLine());
        TEventLog events;
        events.Attach(link);
        link.SetKeepTimerInterval(NeverMs);
        link.SetMaxIdleTimes(c.MaxIdleTimes);
        link.SetKeepCommand(c.KeepCommand);
        link.SetKeepConnected(true);
        // No ticks count while the port is closed.
        link.KeepConnectedTimerTimer(link.KeepConnectedTimer());
        EXPECT_EQ(events.KeepEvents, 0);
        link.SetConnected(true);
        ASSERT_TRUE(link.Connected());
        // Opening with keep-alive switched on starts the timer.
        EXPECT_TRUE(link.KeepConnectedTimer()->isActive());

        for (int i = 0; i < c.Ticks; ++i)
            link.KeepConnectedTimerTimer(link.KeepConnectedTimer());
        EXPECT_EQ(events.KeepEvents, c.ExpectedEvents);
        // Checked before the event loop runs, so no receive handler can have replaced the timer as
        // the last sender.
        EXPECT_EQ(events.LastSender, c.ExpectedEvents ? link.KeepConnectedTimer() : nullptr);
        link.Send(QStringLiteral("ATQ")); // a marker: everything before it has arrived
        ASSERT_TRUE(sim->WaitForCommands(c.ExpectedSends + 1));
        // ExpectedSends copies of the keep command, followed by the marker.
        QStringList expected(c.ExpectedSends, c.KeepCommand);
        expected << QStringLiteral("ATQ");
        EXPECT_EQ(sim->Commands(), expected);

        // Switched off, the ticks do nothing.
        link.SetKeepConnected(false);
        // Switching keep-alive off stops the timer, and the manual ticks after it are ignored as
        // well.
        EXPECT_FALSE(link.KeepConnectedTimer()->isActive());
        for (int i = 0; i < 5; ++i)
            link.KeepConnectedTimerTimer(link.KeepConnectedTimer());
        EXPECT_EQ(events.KeepEvents, c.ExpectedEvents);
    }
}

TEST_F(SerialPortAccessTest, AReceivedByteRestartsTheIdleCount)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    TSerialPortAccess link(SimLine());
    TEventLog events;
    events.Attach(link);
    link.SetKeepTimerInterval(NeverMs);
    link.SetMaxIdleTimes(3);
    link.SetKeepCommand(QStringLiteral("ATS"));
    link.SetKeepConnected(true);
    link.SetConnected(true);
    ASSERT_TRUE(link.Connected());
    auto tick = [&] { link.KeepConnectedTimerTimer(link.KeepConnectedTimer()); };

    tick();
    tick();
    link.Send(QStringLiteral("ATR"));
    // The ATR reply is 9 characters long. Its arrival resets the idle count from 2 to 0.
    ASSERT_TRUE(WaitForReceive(link, 9));
    EXPECT_EQ(link.IdleTime(), 0);
    // After the reset, the limit of 3 needs three fresh ticks. Two raise nothing and the third
    // sends ATS.
    tick();
    tick();
    EXPECT_EQ(events.KeepEvents, 0);
    tick();
    EXPECT_EQ(events.KeepEvents, 1);
    ASSERT_TRUE(sim->WaitForCommands(2));
    EXPECT_EQ(sim->Commands(), (QStringList{"ATR", "ATS"}));
}

TEST_F(SerialPortAccessTest, KeepAliveSettersIgnoreValuesBelowOne)
{
    TSerialPortAccess link(SimLine());
    // The defaults are a 1000 ms interval, a limit of 0 and keep-alive off.
    EXPECT_EQ(link.KeepTimerInterval(), 1000);
    EXPECT_EQ(link.MaxIdleTimes(), 0);
    EXPECT_FALSE(link.KeepConnected());
    link.SetKeepTimerInterval(250);
    link.SetMaxIdleTimes(4);
    for (int bad : {0, -5}) {
        link.SetKeepTimerInterval(bad);
        link.SetMaxIdleTimes(bad);
    }
    EXPECT_EQ(link.KeepTimerInterval(), 250);
    // The accepted interval is also applied to the timer object itself.
    EXPECT_EQ(link.KeepConnectedTimer()->interval(), 250);
    EXPECT_EQ(link.MaxIdleTimes(), 4);
}

TEST_F(SerialPortAccessTest, TheRealKeepAliveTimerRuns)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    TSerialPortAccess link(SimLine());
    TEventLog events;
    events.Attach(link);
    link.SetKeepTimerInterval(10);
    link.SetMaxIdleTimes(2);
    link.SetKeepCommand(QStringLiteral("ATS"));
    link.SetKeepConnected(true);
    link.SetConnected(true);
    ASSERT_TRUE(link.Connected());
    ASSERT_TRUE(sim->WaitForCommands(2, 10000));
    EXPECT_GE(events.KeepEvents, 2);
    // Nothing else was sent, so the first command the simulator logged must be the keep command.
    EXPECT_EQ(sim->Commands().first(), QStringLiteral("ATS"));
    link.SetConnected(false);
    EXPECT_FALSE(link.KeepConnectedTimer()->isActive());
}

TEST_F(SerialPortAccessTest, ADeviceThatVanishesClosesThePortOnce)
{
    // The simulator answers the first command and closes the line on the second.
    auto sim = StartSim({"--close-after", "2"});
    ASSERT_TRUE(sim);
    TSerialPortAccess link(SimLine());
    TEventLog events;
    events.Attach(link);
    link.SetKeepTimerInterval(NeverMs);
    // A limit of 9 keeps the single manual tick below it, so no keep command goes out before the
    // loss.
    link.SetMaxIdleTimes(9);
    link.SetKeepConnected(true);
    link.SetConnected(true);
    ASSERT_TRUE(link.Connected());
    link.Send(QStringLiteral("ATR"));
    ASSERT_TRUE(WaitForReceive(link, 9));
    const QString before = link.Receive();
    const int receives = events.ReceiveEvents;
    link.KeepConnectedTimerTimer(link.KeepConnectedTimer());
    ASSERT_EQ(link.IdleTime(), 1);

    // ATA is the simulator's second command, so it closes the line instead of answering.
    link.Send(QStringLiteral("ATA"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !link.Connected(); }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return events.AfterCodes.contains(TSerialPortAccess::comEvDeviceLost); }));
    ASSERT_TRUE(sim->WaitForExit());
    // Let a flood of line errors show itself if there is one.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();

    // The loss is reported exactly once, even if the port keeps signalling errors afterwards.
    EXPECT_EQ(events.AfterCodes.count(TSerialPortAccess::comEvDeviceLost), 1);
    // The only after-event beyond the receive events is the loss itself, and no receive event is
    // raised for it.
    EXPECT_EQ(events.AfterEvents, receives + 1);
    EXPECT_EQ(events.ReceiveEvents, receives);
    // Text received before the loss stays in the buffer.
    EXPECT_EQ(link.Receive(), before);
    EXPECT_EQ(link.IdleTime(), 0);
    EXPECT_FALSE(link.MSComm()->isOpen());
    EXPECT_FALSE(link.KeepConnectedTimer()->isActive());
    EXPECT_FALSE(link.LastError().isEmpty());
    // A vanished pseudo-terminal counts as Removed, and LastError gives the matching fixed reason.
    EXPECT_EQ(link.LineLoss(), TSerialPortAccess::TLineLoss::Removed) << link.LastError().toStdString();
    EXPECT_EQ(link.LastError(), QStringLiteral("the device was removed"));
    EXPECT_FALSE(link.Send(QStringLiteral("ATR")));

    // The link is gone with the simulator: opening again fails quietly.
    link.SetConnected(true);
    EXPECT_FALSE(link.Connected());
}

// The reason a lost line gives: what the system shows of the device, then the system's words,
// never Qt's "Unknown error".
TEST(SerialPortAccessLineLoss, SaysWhatBecameOfTheDevice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString present = dir.filePath(QStringLiteral("ttyUSB0"));
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString dangling = dir.filePath(QStringLiteral("by-id"));
    // A symbolic link whose target does not exist.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dangling));
    using L = TSerialPortAccess::TLineLoss;
    // A missing path, a dangling link or an empty path all give Removed, whatever the system said.
    // A device that still exists gives System with the system's words. When those words are empty
    // or "Unknown error", a fallback is chosen by error kind: no longer available, could not be
    // read, or could not be written to.
    const struct
    {
        QString device;
        QSerialPort::SerialPortError error;
        QString systemText;
        L loss;
        QString reason;
    } cases[] = {
        {dir.filePath(QStringLiteral("ttyUSB1")), QSerialPort::ResourceError, "Unknown error", L::Removed,
         "the device was removed"},
        {dangling, QSerialPort::ReadError, "Input/output error", L::Removed, "the device was removed"},
        {QString(), QSerialPort::ResourceError, QString(), L::Removed, "the device was removed"},
        {present, QSerialPort::WriteError, "No space left on device", L::System, "No space left on device"},
        {present, QSerialPort::ReadError, "Input/output error", L::System, "Input/output error"},
        {present, QSerialPort::ResourceError, "Unknown error", L::System, "the device is no longer available"},
        {present, QSerialPort::ReadError, QString(), L::System, "the device could not be read"},
        {present, QSerialPort::WriteError, "Unknown error", L::System, "the device could not be written to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.toStdString() + " " + c.systemText.toStdString());
        QString reason;
        EXPECT_EQ(TSerialPortAccess::DescribeLineLoss(c.device, c.error, c.systemText, reason), c.loss);
        EXPECT_EQ(reason, c.reason);
    }
}

TEST_F(SerialPortAccessTest, AnOwnerMayDestroyTheLinkFromItsEventHandler)
{
    auto sim = StartSim({"--close-after", "2"});
    ASSERT_TRUE(sim);
    // From the receive handler, then from the handler of the lost line (the simulator closes
    // the line on the second command).
    TSerialPortAccess* link = nullptr;
    bool destroyed = false;
    const struct
    {
        // A pointer to the handler slot, so that one loop can test both kinds of event.
        TNotifyEvent TSerialPortAccess::*event;
        const char* command;
    } cases[] = {
        {&TSerialPortAccess::OnAfterCommReceiveEvent, "ATR"},
        {&TSerialPortAccess::OnAfterCommEvent, "ATA"},
    };
    // Both cases share one simulator. ATR is its first command and gets answered. ATA is its
    // second and closes the line.
    for (const auto& c : cases) {
        link = new TSerialPortAccess(SimLine());
        destroyed = false;
        // The handler deletes the link that is in the middle of raising this very event.
        link->*c.event = TNotifyEvent(nullptr, [&](QObject*) {
            delete link;
            destroyed = true;
        });
        link->SetConnected(true);
        ASSERT_TRUE(link->Connected());
        link->Send(QString::fromLatin1(c.command));
        ASSERT_TRUE(ProcessEventsUntil([&] { return destroyed; })) << c.command;
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(); // runs the deferred deletions
    }

    // The line is lost while a handler runs the event loop, and the handler then re-opens and
    // destroys the link: the close that was on its way must not reach the destroyed link.
    sim = StartSim({"--close-after", "2"});
    ASSERT_TRUE(sim);
    link = new TSerialPortAccess(SimLine());
    destroyed = false;
    link->OnAfterCommReceiveEvent = TNotifyEvent(nullptr, [&](QObject*) {
        // ATA is this simulator's second command, so the line is lost while the handler is still
        // running.
        link->Send(QStringLiteral("ATA"));
        // One pass of the event loop at a time, to stop as soon as the loss is noticed.
        QDeadlineTimer deadline(5000);
        while (link->Connected() && !deadline.hasExpired())
            QCoreApplication::processEvents();
        EXPECT_FALSE(link->Connected());
        // Opening again before the close has run fails like any open of a missing device.
        link->SetConnected(true);
        EXPECT_FALSE(link->Connected());
        // Deleted while the close caused by the loss may still be waiting in the event queue.
        delete link;
        destroyed = true;
    });
    link->SetConnected(true);
    ASSERT_TRUE(link->Connected());
    link->Send(QStringLiteral("ATR"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return destroyed; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

} // namespace

namespace {

// An owner that waits inside its receive handler while the event loop runs (as the import
// does while a block is incomplete): bytes that arrive during the wait still reach Receive.
TEST_F(SerialPortAccessTest, BytesArrivingWhileAHandlerWaitsAreNotLeftBehind)
{
    // The block arrives in 100-character pieces 20 ms apart, so most of it comes in while the
    // first handler is waiting.
    auto sim = StartSim({"--chunk", "100", "--chunk-delay", "20"});
    ASSERT_TRUE(sim);
    TSerialPortAccess link(SimLine());
    int receives = 0;
    link.OnAfterCommReceiveEvent = TNotifyEvent(nullptr, [&](QObject*) {
        if (++receives == 1) // the rest of the block arrives while this handler waits
            ProcessEventsUntil([&] { return link.MSComm()->bytesAvailable() >= 483 - link.Receive().size(); });
    });
    link.SetConnected(true);
    ASSERT_TRUE(link.Connected());
    link.Send(QStringLiteral("ATP"));
    ASSERT_TRUE(WaitForReceive(link, 483)) << link.Receive().size();
    EXPECT_EQ(link.Receive().size(), 483);
    // Exactly two events: the first, which waited, and one more that collects the bytes that
    // arrived during the wait instead of leaving them in the port.
    EXPECT_EQ(receives, 2);
}

} // namespace
