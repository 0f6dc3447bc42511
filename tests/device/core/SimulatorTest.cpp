// The thermometer simulator: its replies read by the protocol parsers through the real serial
// link, its faults, its log and its life cycle.

#include "device/core/SerialPortAccess.h"
#include "device/core/ThermoProtocol.h"
#include "support/SimulatorProcess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

// The simulator's link is mapped to COM77, so the link under test opens it by port number.
constexpr int SimPort = 77;
// Holds the fixture files for the --memory and --values options.
const QString Fixtures = QStringLiteral(IRT_TEST_DATA_DIR "/sim/");

// A simulator on COM77 and an open link to it.
class TSimSession
{
public:
    // Only stores the options; nothing starts until Open, so each case in a loop can build and
    // open its own session.
    explicit TSimSession(const QStringList& options) : Sim(options) {}

    // Starts the simulator, maps COM77 to its link and connects. Each failure is added to the test
    // with its message and gives false, so callers can ASSERT on the result.
    bool Open()
    {
        if (!Sim.Start()) {
            ADD_FAILURE() << Sim.Error().toStdString();
            return false;
        }
        Sim.MapComPort(SimPort);
        Link.SetLine(TSerialLine::ForPort(SimPort));
        // Counts receive events, so a test can tell a reply that came in several pieces from one
        // that came whole.
        Link.OnAfterCommReceiveEvent = TNotifyEvent(nullptr, [this](QObject*) { ++ReceiveEvents; });
        Link.SetConnected(true);
        if (!Link.Connected())
            ADD_FAILURE() << Link.LastError().toStdString();
        return Link.Connected();
    }
    // Sends the commands and waits until the simulator has logged them all.
    bool Send(const QStringList& commands)
    {
        // Commands already in the log are counted first, so the wait for before plus the new ones
        // also works after earlier sends.
        const int before = int(Sim.Commands().size());
        for (const QString& c : commands)
            Link.Send(c);
        return Sim.WaitForCommands(before + int(commands.size()));
    }
    bool WaitForReceive(qsizetype length)
    {
        // Turns the event loop until the receive buffer holds at least length characters; more may
        // have arrived by then.
        return ProcessEventsUntil([&] { return Link.Receive().size() >= length; });
    }

    // Members are destroyed in reverse order, so the link closes before the simulator object and
    // the temporary configuration go.
    TTemporaryConfig Config;
    TSimulatorProcess Sim;
    TSerialPortAccess Link;
    int ReceiveEvents = 0;
};

// The first member of each pair is the emissivity figure the parser reports (100 for --emissivity
// 1), the second the value in tenths of a degree.
QList<ThermoProtocol::TAtrReading> Readings(std::initializer_list<std::pair<int, int>> pairs)
{
    QList<ThermoProtocol::TAtrReading> list;
    for (const auto& [e, v] : pairs)
        list.append({e, v});
    return list;
}

QList<ThermoProtocol::TAtrReading> Repeat(int count, ThermoProtocol::TAtrReading reading)
{
    return QList<ThermoProtocol::TAtrReading>(count, reading);
}

TEST(SimulatorTest, SingleRepliesFollowTheProtocolLayouts)
{
    struct TCase
    {
        const char* Name;
        QStringList Options;
        QString Command;
        // The exact number of characters the reply must have.
        int Length;
        std::function<void(const QString& reply)> Check;
    };
    // A stored block is a 3-character head plus 6 characters per record, as 3 + 6 * 6 for six
    // records shows: 80 records give 483, 10 give 63.
    const TCase cases[] = {
        {"reading",
         {"--value", "23.5"},
         "ATR",
         9,
         [](const QString& r) {
             EXPECT_EQ(r, QStringLiteral("ATR  235_"));
             // 23.5 degrees arrives as 235 tenths.
             EXPECT_EQ(ThermoProtocol::ParseAtr(r), (ThermoProtocol::TAtrReading{95, 235}));
         }},
        {"negative reading, emissivity code above 100",
         {"--value", "-1.2", "--emissivity", "1", "--ems-above-100"},
         "ATR",
         9,
         [](const QString& r) {
             EXPECT_EQ(r.left(8), QStringLiteral("ATR:  12"));
             EXPECT_EQ(r.at(8).unicode(), 200);
             // -1.2 is read back as -12 tenths and emissivity 1 as 100.
             EXPECT_EQ(ThermoProtocol::ParseAtr(r), (ThermoProtocol::TAtrReading{100, -12}));
         }},
        {"settings",
         {"--model", "2", "--mode", "3", "--high-alarm", "1800", "--low-alarm", "-200", "--emissivity", "0.9"},
         "ATA",
         16,
         [](const QString& r) {
             const ThermoProtocol::TThermoSettings s = ThermoProtocol::ParseAtaSettings(r);
             EXPECT_EQ(s.MachineMode, 2);
             EXPECT_EQ(s.MachineMeasureMode, 3);
             EXPECT_EQ(s.MachineHighTempAlarm, 1800);
             EXPECT_EQ(s.MachineLowTempAlarm, -200);
             // An emissivity of 0.9 is reported as 90.
             EXPECT_EQ(s.MachineEmissivity, 90);
         }},
        {"full memory",
         {"--value", "25"},
         "ATP",
         483,
         [](const QString& r) {
             // Without --memory-count the memory holds 80 records, each the --value 25 as 250
             // tenths.
             EXPECT_EQ(ThermoProtocol::ParseStoredRecords(r), Repeat(80, {95, 250}));
         }},
        {"memory from a file",
         {"--memory", Fixtures + "memory.txt"},
         "ATP",
         3 + 6 * 6,
         [](const QString& r) {
             // A blank record repeats the previous value, emissivity code 5 the previous emissivity.
             EXPECT_EQ(ThermoProtocol::ParseStoredRecords(r),
                       Readings({{95, 235}, {100, -12}, {95, -12}, {95, 1800}, {95, 0}, {50, 12345}}));
         }},
        {"short memory",
         {"--memory-count", "10", "--value", "-30"},
         "ATP",
         63,
         [](const QString& r) {
             EXPECT_EQ(ThermoProtocol::ParseStoredRecords(r), Repeat(10, {95, -300}));
         }},
        {"memory block cut",
         {"--memory-cut", "100"},
         "ATP",
         100,
         [](const QString& r) { EXPECT_EQ(ThermoProtocol::ParseStoredRecords(r).size(), 16); }},
    };
    // Each case gets its own simulator and link, so no reply from one case can leak into the next.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSimSession s(c.Options);
        ASSERT_TRUE(s.Open());
        ASSERT_TRUE(s.Send({c.Command}));
        ASSERT_TRUE(s.WaitForReceive(c.Length));
        // A marker command that gets no answer: nothing more arrives.
        ASSERT_TRUE(s.Send({"ATS"}));
        // Once ATS is logged, one more turn of the loop lets any stray bytes land before the
        // length is checked.
        QCoreApplication::processEvents();
        // With --memory-cut 100 the reply is exactly 100 characters, and (100 - 3) / 6 leaves 16
        // whole records for the parser.
        EXPECT_EQ(s.Link.Receive().size(), c.Length);
        c.Check(s.Link.Receive());
    }
}

TEST(SimulatorTest, ReadingProfilesGiveTheirSeries)
{
    struct TCase
    {
        const char* Name;
        QStringList Options;
        QList<int> Values; // tenths of a degree
    };
    // The expected sine series fits 20 + 10·sin(2π·n/4) for n from 0, in tenths.
    const TCase cases[] = {
        {"constant", {"--value", "36.6"}, {366, 366, 366}},
        {"ramp", {"--profile", "ramp", "--value", "10", "--step", "1.5"}, {100, 115, 130, 145}},
        {"sine",
         {"--profile", "sine", "--value", "20", "--amplitude", "10", "--period", "4"},
         {200, 300, 200, 100, 200}},
        {"file", {"--values", Fixtures + "values.txt"}, {210, -5, 1003, 210}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSimSession s(c.Options);
        ASSERT_TRUE(s.Open());
        // Replies are framed at the next command name, so an "ATA" closes the series.
        ASSERT_TRUE(s.Send(QStringList(c.Values.size(), QStringLiteral("ATR")) << QStringLiteral("ATA")));
        // Each reading reply is 9 characters and the settings reply 16, so the ramp's four
        // readings need 4 * 9 + 16 = 52.
        ASSERT_TRUE(s.WaitForReceive(9 * c.Values.size() + 16));
        QString buffer = s.Link.Receive();
        QList<int> values;
        // ProcessReceive takes the closed replies out of the buffer and hands each one to its
        // callback. The settings reply stays, because nothing follows it to close it.
        ThermoProtocol::ProcessReceive(
            buffer, [&](const ThermoProtocol::TAtrReading& r) { values.append(r.Value); },
            [](const ThermoProtocol::TThermoSettings&) {});
        EXPECT_EQ(values, c.Values);
        EXPECT_TRUE(buffer.startsWith(QStringLiteral("ATA")));
    }
}

TEST(SimulatorTest, RandomWalkIsReproducibleAndBounded)
{
    // Two runs with the same --seed must give the same series.
    QList<int> runs[2];
    for (QList<int>& values : runs) {
        TSimSession s({"--profile", "walk", "--value", "50", "--step", "2", "--seed", "7"});
        ASSERT_TRUE(s.Open());
        ASSERT_TRUE(s.Send(QStringList(20, QStringLiteral("ATR")) << QStringLiteral("ATQ")));
        ASSERT_TRUE(s.WaitForReceive(9 * 20));
        // No reply follows the last ATR on the line, so ATS is appended to close it; without it
        // only 19 values would come out.
        QString buffer = s.Link.Receive() + QStringLiteral("ATS");
        ThermoProtocol::ProcessReceive(buffer, [&](const ThermoProtocol::TAtrReading& r) { values.append(r.Value); });
    }
    ASSERT_EQ(runs[0].size(), 20);
    EXPECT_EQ(runs[0], runs[1]);
    // The walk starts at --value 50, read as 500 tenths.
    EXPECT_EQ(runs[0].first(), 500);
    for (int i = 1; i < runs[0].size(); ++i)
        EXPECT_LE(std::abs(runs[0][i] - runs[0][i - 1]), 21) << i; // 2 °C, plus rounding
}

TEST(SimulatorTest, FaultsForTests)
{
    {
        SCOPED_TRACE("no answer");
        TSimSession s({"--no-answer"});
        ASSERT_TRUE(s.Open());
        ASSERT_TRUE(s.Send({"ATR", "ATA", "ATP"}));
        // Twenty turns of the loop give any reply time to arrive; none must.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(s.Link.Receive().isEmpty());
        // The simulator still logs each command it ignored.
        EXPECT_EQ(s.Sim.Commands(), (QStringList{"ATR", "ATA", "ATP"}));
    }
    {
        SCOPED_TRACE("garbage before and between replies");
        // The escape is passed as text; the check on the buffer below shows it arrives as a NUL
        // character.
        TSimSession s({"--garbage-before", "xx\\x00", "--garbage-between", "#", "--value", "1"});
        ASSERT_TRUE(s.Open());
        ASSERT_TRUE(s.Send({"ATR", "ATR", "ATA"}));
        // Three characters of leading garbage, two readings of 9 characters each followed by "#",
        // and the 16-character settings reply make 39.
        ASSERT_TRUE(s.WaitForReceive(3 + 9 + 1 + 9 + 1 + 16));
        QString buffer = s.Link.Receive();
        EXPECT_TRUE(buffer.startsWith(QStringLiteral("xx") + QChar(0) + QStringLiteral("ATR")));
        QList<ThermoProtocol::TAtrReading> readings;
        ThermoProtocol::ProcessReceive(
            buffer, [&](const ThermoProtocol::TAtrReading& r) { readings.append(r); },
            [](const ThermoProtocol::TThermoSettings&) {});
        // The "#" stuck to the end of the first reply does not disturb its fields.
        EXPECT_EQ(readings, Readings({{95, 10}, {95, 10}}));
    }
    {
        SCOPED_TRACE("replies in chunks");
        // Replies are sent 7 characters at a time with a pause between the pieces.
        TSimSession s({"--chunk", "7", "--chunk-delay", "3"});
        ASSERT_TRUE(s.Open());
        ASSERT_TRUE(s.Send({"ATP"}));
        ASSERT_TRUE(s.WaitForReceive(483));
        // More than one receive event shows the 483-character block came in pieces, and the parser
        // still finds all 80 records.
        EXPECT_GT(s.ReceiveEvents, 1);
        EXPECT_EQ(ThermoProtocol::ParseStoredRecords(s.Link.Receive()).size(), 80);
    }
}

// An unplug: the line vanishes on the n-th command as with --close-after, link and all, and a new
// line comes back on the same link a while later; the readings go on where they were.
TEST(SimulatorTest, UnplugClosesTheLineAndPlugsANewOneInOnTheSameLink)
{
    TSimSession s({"--profile", "ramp", "--value", "10", "--step", "1", "--unplug-after", "2", "--unplug-for", "0.8"});
    ASSERT_TRUE(s.Open());
    int lost = 0;
    // Counts the device-lost events the link reports; the single unplug must give exactly one.
    s.Link.OnAfterCommEvent = TNotifyEvent(nullptr, [&](QObject*) {
        if (s.Link.CommEvent() == TSerialPortAccess::comEvDeviceLost)
            ++lost;
    });
    ASSERT_TRUE(s.Send({"ATR"}));
    ASSERT_TRUE(s.WaitForReceive(9));
    // The ramp starts at --value 10, shown as 100 tenths.
    EXPECT_EQ(s.Link.Receive(), QStringLiteral("ATR  100_"));
    // Cleared so the next checks see only what comes after this point.
    s.Link.ClearReceive();

    // The second command is the last one the old line takes: no answer, the device is gone.
    ASSERT_TRUE(s.Send({"ATR"}));
    // Waits for the lost device rather than for a reply, since the second ATR gets none.
    ASSERT_TRUE(ProcessEventsUntil([&] { return lost == 1; }));
    EXPECT_FALSE(s.Link.Connected());
    EXPECT_TRUE(s.Link.Receive().isEmpty());
    // The link path is gone during the unplug, while the simulator process keeps running.
    EXPECT_FALSE(QFileInfo(s.Sim.LinkPath()).exists());
    EXPECT_TRUE(s.Sim.IsRunning());

    // The link can reopen only once the path is back as a symlink.
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFileInfo(s.Sim.LinkPath()).isSymLink(); }));
    s.Link.SetConnected(true);
    ASSERT_TRUE(s.Link.Connected()) << s.Link.LastError().toStdString();
    // ATQ is silent. The ATR after it answers 110, one 1-degree step past the last answered 100,
    // so the unanswered ATR used up no reading.
    ASSERT_TRUE(s.Send({"ATQ", "ATR"}));
    ASSERT_TRUE(s.WaitForReceive(9));
    // The reading after the last answered one, and only one unplug.
    EXPECT_EQ(s.Link.Receive(), QStringLiteral("ATR  110_"));
    s.Link.ClearReceive();
    ASSERT_TRUE(s.Send({"ATR"}));
    ASSERT_TRUE(s.WaitForReceive(9));
    EXPECT_EQ(s.Link.Receive(), QStringLiteral("ATR  120_"));
    EXPECT_EQ(lost, 1);

    QStringList kinds;
    qint64 closedAt = -1, replugAt = -1;
    // Skipping command and sent entries leaves only the life-cycle entries, in order.
    for (const TSimulatorProcess::TLogEntry& e : s.Sim.Log()) {
        if (e.Kind == QLatin1String("CMD") || e.Kind == QLatin1String("SENT"))
            continue;
        kinds << e.Kind;
        if (e.Kind == QLatin1String("CLOSE"))
            closedAt = e.ElapsedMs;
        if (e.Kind == QLatin1String("REPLUG")) {
            replugAt = e.ElapsedMs;
            // The replug entry names the link path and the new terminal under /dev it points to.
            EXPECT_TRUE(e.Text.startsWith(s.Sim.LinkPath() + QStringLiteral(" -> /dev/"))) << e.Text.toStdString();
        }
    }
    EXPECT_EQ(kinds, (QStringList{"START", "CLOSE", "REPLUG"}));
    // The line stays away for at least the 800 ms of --unplug-for 0.8; up to 2000 ms more is
    // allowed.
    EXPECT_GE(replugAt - closedAt, 800);
    EXPECT_LT(replugAt - closedAt, 800 + 2000);
    // The unanswered ATR sent during the unplug is still logged.
    EXPECT_EQ(s.Sim.Commands(), (QStringList{"ATR", "ATR", "ATQ", "ATR", "ATR"}));
}

TEST(SimulatorTest, SilentCommandsAndTheCommandLog)
{
    TSimSession s({});
    ASSERT_TRUE(s.Open());
    // ATQ, ATU and ATS are silent, so the only reply is the ATR's; with no options it reads 250
    // tenths.
    ASSERT_TRUE(s.Send({"ATQ", "ATU", "ATS", "ATR"}));
    ASSERT_TRUE(s.WaitForReceive(9));
    ASSERT_TRUE(s.Send({"ATS"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(s.Link.Receive(), QStringLiteral("ATR  250_"));

    const QList<TSimulatorProcess::TLogEntry> log = s.Sim.Log();
    QStringList commands;
    qint64 last = -1;
    // Each entry's wall-clock time must read hours:minutes:seconds.milliseconds.
    const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    for (const auto& e : log) {
        // Elapsed times never go backwards along the log.
        EXPECT_GE(e.ElapsedMs, last);
        last = e.ElapsedMs;
        EXPECT_TRUE(clock.match(e.Time).hasMatch()) << e.Time.toStdString();
        if (e.Kind == QLatin1String("CMD"))
            commands << e.Text;
    }
    EXPECT_EQ(commands, (QStringList{"ATQ", "ATU", "ATS", "ATR", "ATS"}));
    EXPECT_EQ(log.first().Kind, QStringLiteral("START"));
}

TEST(SimulatorTest, StopsOnSignalOrWhenItsParentEnds)
{
    // Both signals must end the simulator the same way.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TSimulatorProcess sim;
        ASSERT_TRUE(sim.Start()) << sim.Error().toStdString();
        EXPECT_TRUE(QFileInfo(sim.LinkPath()).isSymLink());
        // The link is a symlink to the slave side of the pseudo-terminal.
        EXPECT_EQ(QFileInfo(sim.LinkPath()).symLinkTarget(), sim.SlavePath());
        ASSERT_EQ(::kill(pid_t(sim.ProcessId()), signal), 0);
        ASSERT_TRUE(sim.WaitForExit());
        // On exit the link is removed, and STOP is the last log entry.
        EXPECT_FALSE(QFileInfo(sim.LinkPath()).isSymLink());
        EXPECT_EQ(sim.Log().last().Kind, QStringLiteral("STOP"));
    }
    {
        SCOPED_TRACE("parent ends");
        QProcess parent;
        // A sleeping child process is the parent whose pid the simulator is told to watch.
        parent.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(parent.waitForStarted());
        TSimulatorProcess sim({"--parent-pid", QString::number(parent.processId())});
        ASSERT_TRUE(sim.Start()) << sim.Error().toStdString();
        // Killing the parent must make the simulator leave on its own and log PARENT-GONE.
        parent.kill();
        parent.waitForFinished();
        ASSERT_TRUE(sim.WaitForExit());
        EXPECT_FALSE(QFileInfo(sim.LinkPath()).isSymLink());
        EXPECT_EQ(sim.Log().last().Kind, QStringLiteral("PARENT-GONE"));
    }
}

TEST(SimulatorTest, BadOptionsAreRefusedWithAMessage)
{
    TTemporaryConfig dir;
    const QString link = dir.Dir() + QStringLiteral("/tty");
    // Each list, including the empty first one, must give exit code 2, an error on stderr prefixed
    // with the program name, and no symlink at the link path.
    const QStringList cases[] = {
        {},
        {"--link", link, "--profile", "bogus"},
        {"--link", link, "--profile", "file"},
        {"--link", link, "--values", dir.Dir() + "/missing.txt"},
        {"--link", link, "--memory", Fixtures + "values.txt", "--memory", dir.Dir() + "/missing.txt"},
        {"--link", link, "--emissivity", "2000"},
        {"--link", link, "--reply", "ATRX=1"},
        {"--link", link, "--chunk", "0"},
        {"--link", link, "--chunk-sizes", "100,x"},
        {"--link", link, "--hang-up-after-bytes", "0"},
        {"--link", link, "--unplug-after", "0"},
        {"--link", link, "--unplug-after", "3", "--unplug-for", "-1"},
        {"--link", link, "--unplug-for", "3"},
        {"--link", link, "extra"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess p;
        p.start(QStringLiteral(IRT_BIN_DIR "/irthermo-sim"), args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(p.readAllStandardError().startsWith("irthermo-sim: "));
        EXPECT_FALSE(QFileInfo(link).isSymLink());
    }
}

} // namespace
