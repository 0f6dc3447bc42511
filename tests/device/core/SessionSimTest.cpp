// The measurement and import sessions against the simulator over a pseudo-terminal, with the
// real serial link and real timers, wired the way the work forms wire them: the cadence in the
// simulator's log, the values it sent, the stored block whole and in pieces, waiting without
// blocking, a refused port and a line that vanishes.

#include "device/core/ImportSession.h"
#include "device/core/MeasureSession.h"
#include "device/core/SerialPortAccess.h"
#include "device/support/StartSim.h"
#include "support/SimulatorProcess.h"
#include "support/TestHelpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <grp.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int SimPort = 78;
// Faster than the forms' ticks: the timing rules do not depend on the period.
constexpr int TickMs = 60;

using ThermoProtocol::TAtrReading;

QList<int> Values(const QList<TAtrReading>& readings)
{
    QList<int> values;
    for (const TAtrReading& r : readings)
        values << r.Value;
    return values;
}

// A simulator on COM78, started on demand (a second one stands for the device plugged in again).
std::unique_ptr<TSimulatorProcess> StartSim(const QStringList& options)
{
    return DeviceTests::StartSimOn(SimPort, options);
}

// The link and the session of a live form, wired as the form wires them: the link's text goes
// to the session, the session's commands go out on the link, a lost device stops the timer.
template <class TSession>
class TLiveLink
{
public:
    TLiveLink()
    {
        Link.OnAfterCommReceiveEvent = TNotifyEvent(nullptr, [this](QObject*) {
            Session.Receive(Link.Receive());
            Link.ClearReceive();
        });
        Link.OnAfterCommEvent = TNotifyEvent(nullptr, [this](QObject*) {
            if (Link.CommEvent() != TSerialPortAccess::comEvDeviceLost)
                return;
            Timer.stop();
            Session.DeviceLost();
            ++Lost;
        });
        Session.OnSend = [this](const QString& command) { Link.Send(command); };
        Session.OnReading = [this](const TAtrReading& r, const QDateTime&) { Readings << r; };
    }

    TSerialPortAccess Link;
    TSession Session;
    QTimer Timer;
    QList<TAtrReading> Readings;
    int Lost = 0;

protected:
    bool OpenLink()
    {
        Link.SetLine(TSerialLine::ForPort(SimPort));
        Link.SetConnected(true);
        if (!Link.Connected())
            return false;
        Link.ClearReceive();
        return true;
    }
};

// The link, the session and the timer of the real-time measurement form.
class TLiveMeasure : public TLiveLink<TMeasureSession>
{
public:
    TLiveMeasure()
    {
        Timer.setInterval(TickMs);
        QObject::connect(&Timer, &QTimer::timeout, [this] { Session.Tick(); });
    }
    bool Start(int interval, bool dontAta)
    {
        if (!OpenLink())
            return false;
        Session.Start(interval, dontAta);
        Timer.start();
        return true;
    }
    void Stop()
    {
        Timer.stop();
        Session.Stop();
        Link.SetConnected(false);
    }
};

// The link, the session and the single-shot look-again timer of the import form.
class TLiveImport : public TLiveLink<TImportSession>
{
public:
    TLiveImport()
    {
        Session.OnLookAgain = [this](int ms) { Timer.start(ms); };
        Session.OnFinished = [this] {
            Timer.stop();
            Link.SetConnected(false);
        };
        Timer.setSingleShot(true);
        QObject::connect(&Timer, &QTimer::timeout, [this] { Session.LookAgain(); });
    }
    bool Start()
    {
        if (!OpenLink())
            return false;
        Session.Start();
        return true;
    }
    void Stop()
    {
        Timer.stop();
        Session.Stop();
        Link.SetConnected(false);
    }
};

class SessionSimTest : public testing::Test
{
protected:
    TTemporaryConfig Config;
};

TEST_F(SessionSimTest, MeasuringPollsAtTheCadenceAndKeepsTheValuesSent)
{
    auto sim = StartSim({"--profile", "ramp", "--value", "20", "--step", "1"});
    ASSERT_TRUE(sim);
    TLiveMeasure m;
    ASSERT_TRUE(m.Start(2, false)) << m.Link.LastError().toStdString();
    ASSERT_TRUE(ProcessEventsUntil([&] { return m.Readings.size() >= 3; }, 10000));
    // Let the replies to the last commands come in, then stop with them waiting.
    m.Timer.stop();
    ProcessEventsUntil([] { return false; }, 300);
    m.Stop();
    EXPECT_FALSE(m.Link.Connected());
    ASSERT_TRUE(ProcessEventsUntil([&] { return sim->Commands().endsWith(QStringLiteral("ATU")); }));

    const QStringList commands = sim->Commands();
    ASSERT_GE(commands.size(), 8);
    EXPECT_EQ(commands.first(), QStringLiteral("ATQ"));
    for (qsizetype i = 1; i + 1 < commands.size(); ++i)
        EXPECT_EQ(commands.at(i), i % 2 ? QStringLiteral("ATA") : QStringLiteral("ATR")) << i;
    EXPECT_EQ(commands.last(), QStringLiteral("ATU"));
    // One command a tick: the polls span about as many ticks as there are of them (taken over
    // the whole run, so a moment's delay of the simulator does not count).
    QList<qint64> polls;
    for (const TSimulatorProcess::TLogEntry& e : sim->Log())
        if (e.Kind == QLatin1String("CMD") && (e.Text == QLatin1String("ATA") || e.Text == QLatin1String("ATR")))
            polls << e.ElapsedMs;
    ASSERT_GE(polls.size(), 6);
    EXPECT_GE(polls.last() - polls.first(), (polls.size() - 1) * TickMs * 3 / 4);
    // Every reading the simulator gave, in order; the last one waiting at Stop included.
    const qsizetype answered = commands.count(QStringLiteral("ATR"));
    QList<int> expected;
    for (int k = 0; k < answered; ++k)
        expected << 200 + 10 * k;
    EXPECT_EQ(Values(m.Readings), expected);
}

TEST_F(SessionSimTest, WithoutAtaOnlyReadingsGoOutAndTheLastOneIsKeptOnStop)
{
    auto sim = StartSim({"--profile", "ramp", "--value", "-5", "--step", "0.5"});
    ASSERT_TRUE(sim);
    TLiveMeasure m;
    ASSERT_TRUE(m.Start(2, true));
    // Stopped right after an "ATR": its reply arrives before a framing tick could take it.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return m.Readings.size() >= 2 && sim->Commands().count(QStringLiteral("ATR")) > m.Readings.size(); },
        10000));
    m.Timer.stop();
    ProcessEventsUntil([] { return false; }, 300);
    const qsizetype asked = sim->Commands().count(QStringLiteral("ATR"));
    ASSERT_EQ(m.Session.Buffer().size(), 9);
    ASSERT_EQ(m.Readings.size(), asked - 1);
    m.Stop();
    ASSERT_TRUE(ProcessEventsUntil([&] { return sim->Commands().endsWith(QStringLiteral("ATU")); }));
    EXPECT_EQ(sim->Commands().count(QStringLiteral("ATA")), 0);
    EXPECT_EQ(sim->Commands().first(), QStringLiteral("ATQ"));
    ASSERT_EQ(m.Readings.size(), asked);
    EXPECT_EQ(m.Readings.first().Value, -50);
    EXPECT_EQ(m.Readings.last().Value, -50 + 5 * int(asked - 1));
}

TEST_F(SessionSimTest, TheStoredBlockArrivesWholeInPiecesOrBehindStrayBytes)
{
    struct TCase
    {
        const char* Name;
        QStringList Options;
    };
    const TCase cases[] = {
        {"whole", {}},
        {"100 + 383 within one wait", {"--chunk-sizes", "100", "--chunk-delay", "300"}},
        {"100 + 383 after a wait", {"--chunk-sizes", "100", "--chunk-delay", "1300"}},
        {"stray prefix", {"--garbage-before", "xyz"}},
        {"3 stray bytes and 480 characters first", {"--garbage-before", "xyz", "--chunk-sizes", "483"}},
        {"many small pieces", {"--chunk", "37", "--chunk-delay", "20"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto sim = StartSim(QStringList{"--profile", "ramp", "--value", "100", "--step", "0.1"} + c.Options);
        ASSERT_TRUE(sim);
        TLiveImport im;
        ASSERT_TRUE(im.Start());
        ASSERT_TRUE(ProcessEventsUntil([&] { return !im.Session.Importing(); }, 10000));
        EXPECT_FALSE(im.Link.Connected());
        ASSERT_EQ(im.Readings.size(), 80);
        EXPECT_EQ(im.Readings.first(), (TAtrReading{95, 1000}));
        EXPECT_EQ(im.Readings.last(), (TAtrReading{95, 1079}));
        EXPECT_EQ(ThermoProtocol::FormatReading(im.Readings.first().Value, TTempUnit::Fahrenheit).Text,
                  QStringLiteral("212.0"));
        EXPECT_EQ(sim->Commands(), QStringList{"ATP"});
    }
}

TEST_F(SessionSimTest, AnImportWaitingForItsBlockKeepsTheEventLoopTurning)
{
    auto sim = StartSim({"--reply", "ATP=" + QString(483, QLatin1Char('x'))});
    ASSERT_TRUE(sim);
    TLiveImport im;
    ASSERT_TRUE(im.Start());
    int beats = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++beats; });
    beat.start(20);
    QElapsedTimer clock;
    clock.start();
    ProcessEventsUntil([] { return false; }, 1500);
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_GE(beats, 40);
    EXPECT_TRUE(im.Session.Importing());
    EXPECT_TRUE(im.Readings.isEmpty());
    im.Stop();
    EXPECT_FALSE(im.Link.Connected());
    EXPECT_FALSE(im.Session.Importing());
}

TEST_F(SessionSimTest, ALineThatVanishesWhileMeasuringEndsCleanlyWithTheReadingsKept)
{
    // Replies: ATA 16, ATR 9, ... the fourth "ATR" reply is cut after 4 of its 9 characters.
    auto sim = StartSim({"--profile", "ramp", "--value", "20", "--step", "1", "--hang-up-after-bytes", "95"});
    ASSERT_TRUE(sim);
    TLiveMeasure m;
    ASSERT_TRUE(m.Start(2, false));
    ASSERT_TRUE(ProcessEventsUntil([&] { return m.Lost > 0; }, 10000));
    EXPECT_EQ(m.Lost, 1);
    EXPECT_FALSE(m.Session.Measuring());
    EXPECT_FALSE(m.Link.Connected());
    EXPECT_FALSE(m.Timer.isActive());
    EXPECT_EQ(Values(m.Readings), (QList<int>{200, 210, 220}));
    ASSERT_TRUE(sim->WaitForExit());

    // The device is back (on another pseudo-terminal under the same number): Start works again
    // and the half reply of the old line is gone.
    auto again = StartSim({"--value", "30"});
    ASSERT_TRUE(again);
    m.Readings.clear();
    ASSERT_TRUE(m.Start(2, false)) << m.Link.LastError().toStdString();
    ASSERT_TRUE(ProcessEventsUntil([&] { return m.Readings.size() >= 2; }, 10000));
    m.Stop();
    EXPECT_EQ(Values(m.Readings).first(), 300);
    EXPECT_EQ(Values(m.Readings).last(), 300);
}

TEST_F(SessionSimTest, ALineThatVanishesDuringAnImportEndsItAndTheNextImportWorks)
{
    auto sim = StartSim({"--hang-up-after-bytes", "200"});
    ASSERT_TRUE(sim);
    TLiveImport im;
    ASSERT_TRUE(im.Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return im.Lost > 0; }, 10000));
    EXPECT_FALSE(im.Session.Importing());
    EXPECT_FALSE(im.Link.Connected());
    EXPECT_TRUE(im.Readings.isEmpty());
    ASSERT_TRUE(sim->WaitForExit());

    auto again = StartSim({});
    ASSERT_TRUE(again);
    ASSERT_TRUE(im.Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !im.Session.Importing(); }, 10000));
    EXPECT_EQ(im.Readings.size(), 80);
}

TEST_F(SessionSimTest, ABusyPortIsRefusedWithoutGroupAdvice)
{
    auto sim = StartSim({});
    ASSERT_TRUE(sim);
    TLiveMeasure first;
    ASSERT_TRUE(first.Start(2, false));
    TLiveMeasure second;
    EXPECT_FALSE(second.Start(2, false));
    EXPECT_FALSE(second.Session.Measuring());
    EXPECT_TRUE(second.Link.LastError().contains(QStringLiteral("COM%1").arg(SimPort)));
    // This user may use the device: it is busy, and joining a group would not help.
    EXPECT_TRUE(second.Link.LastErrorGroup().isEmpty());
    first.Stop();
}

TEST(SerialDeviceGroupTest, TheGroupNamedIsTheDevicesUnlessItIsTheAdministrators)
{
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyFake"));
    {
        QFile f(device);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(TSerialPortAccess::DeviceUsersGroup(dir.filePath(QStringLiteral("missing"))), QStringLiteral("dialout"));
    const QString own = QFileInfo(device).group();
    EXPECT_EQ(TSerialPortAccess::DeviceUsersGroup(device), own == QLatin1String("root") ? QString() : own);
    // A device of the serial group (as root, the file can be given to it).
    const group* serial = ::getgrnam("dialout");
    if (serial && ::chown(QFile::encodeName(device).constData(), uid_t(-1), serial->gr_gid) == 0) {
        EXPECT_EQ(TSerialPortAccess::DeviceUsersGroup(device), QStringLiteral("dialout"));
    }
}

} // namespace
