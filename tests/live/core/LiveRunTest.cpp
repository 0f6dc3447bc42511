// Live runs against the thermometer simulator over a pseudo-terminal, through the run object
// alone: no window, no options. The runs' timers and clock belong to the test, so a measurement
// of many seconds takes as long as the simulator needs to answer.

#include "data/core/ReadingJournal.h"
#include "device/support/StartSim.h"
#include "live/core/ImportRun.h"
#include "live/core/LiveTestSupport.h"
#include "live/core/MeasureRun.h"
#include "support/SimulatorProcess.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

using namespace LiveTests;

namespace {

constexpr int PortA = 42;
constexpr int PortB = 43;
// A complete "ATR" reply.
constexpr qsizetype AtrLength = 9;

class LiveRunTest : public ::testing::Test
{
protected:
    TLiveSettings Settings(int port) const
    {
        TLiveSettings settings;
        settings.Port = port;
        settings.SampleInterval = 2;
        settings.DontAta = true;
        settings.JournalFolder = FJournals.path();
        return settings;
    }

    // One second of measurements: the clock moves on and each run's tick goes; the answer to an
    // "ATR" it sent is awaited, as it would have arrived within the second.
    void Second(std::initializer_list<TMeasureRun*> runs)
    {
        FClock.Now = FClock.Now.addSecs(1);
        for (TMeasureRun* run : runs) {
            Manual(run->TickTimer()).Fire();
            if (run->Measuring() && run->Session().SampleTime() == 0) {
                ASSERT_TRUE(ProcessEventsUntil([&] { return run->Session().Buffer().size() >= AtrLength; }));
            }
        }
    }

    TTemporaryConfig FConfig;
    QTemporaryDir FJournals;
    TTestClock FClock;
};

} // namespace

// Twenty seconds of a measurement: "ATQ", "ATR" every two seconds, each reading on the tick
// after its reply with the run's time, in the run's unit, in the journal as it comes; Stop
// keeps the reply still waiting and says "ATU".
TEST_F(LiveRunTest, MeasuresManySecondsOnTheRunsOwnTime)
{
    auto sim = DeviceTests::StartSimOn(PortA, {"--value", "23.5", "--emissivity", "0.93"});
    ASSERT_TRUE(sim);
    TLiveSettings settings = Settings(PortA);
    settings.Unit = TTempUnit::Fahrenheit;
    TMeasureRun run(settings, ManualTimers());
    run.SetClock(FClock.Function());
    TRunLog log(run);
    const QDateTime start = FClock.Now;
    ASSERT_TRUE(run.Start());
    EXPECT_TRUE(run.Measuring());
    EXPECT_TRUE(run.Connected());
    for (int s = 0; s < 20; ++s)
        Second({&run});
    ASSERT_EQ(log.Readings.size(), 9);
    run.Stop();
    EXPECT_FALSE(run.Measuring());
    EXPECT_FALSE(run.Connected());

    ASSERT_EQ(log.Readings.size(), 10);
    for (int i = 0; i < log.Readings.size(); ++i) {
        SCOPED_TRACE(i);
        const TLiveReading& reading = log.Readings[i];
        EXPECT_EQ(reading.Raw, 235);
        EXPECT_EQ(reading.Emissivity, 93);
        EXPECT_EQ(reading.Unit, TTempUnit::Fahrenheit);
        EXPECT_DOUBLE_EQ(reading.Formatted().Value, 74.3);
        // Seconds 3, 5, ..., 19; the last one framed by Stop at second 20.
        EXPECT_EQ(reading.At, start.addSecs(i < 9 ? 3 + 2 * i : 20));
    }
    EXPECT_EQ(log.Events, QStringList{QStringLiteral("ended")});
    ASSERT_TRUE(sim->WaitForCommands(12));
    QStringList expected{QStringLiteral("ATQ")};
    for (int i = 0; i < 10; ++i)
        expected << QStringLiteral("ATR");
    expected << QStringLiteral("ATU");
    EXPECT_EQ(sim->Commands(), expected);

    const QStringList journals = run.JournalFiles();
    ASSERT_EQ(journals.size(), 1);
    EXPECT_TRUE(journals[0].startsWith(FJournals.path()));
    EXPECT_TRUE(journals[0].endsWith(TReadingJournal::BaseName(PortA, start.addSecs(3)) + QStringLiteral(".lab")));
    EXPECT_EQ(TReadingJournal::CompleteReadings(journals[0]), 10);
    run.DiscardJournals();
    EXPECT_TRUE(run.JournalFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(journals[0]));
}

// Silence is measured on the run's clock: six seconds without a look at the line are six
// seconds, however short they were; the next text ends the silence.
TEST_F(LiveRunTest, SilenceFollowsTheRunsClock)
{
    auto sim = DeviceTests::StartSimOn(PortA, {"--value", "20.0"});
    ASSERT_TRUE(sim);
    TLiveSettings settings = Settings(PortA);
    settings.DontAta = false;
    settings.SampleInterval = 9;
    TMeasureRun run(settings, ManualTimers());
    run.SetClock(FClock.Function());
    TRunLog log(run);
    ASSERT_TRUE(run.Start());
    for (int s = 0; s < 5; ++s) {
        FClock.Now = FClock.Now.addSecs(1);
        Manual(run.TickTimer()).Fire();
    }
    EXPECT_TRUE(log.Events.isEmpty());
    FClock.Now = FClock.Now.addSecs(1);
    Manual(run.TickTimer()).Fire();
    EXPECT_EQ(log.Events, QStringList{QStringLiteral("silent")});
    ASSERT_TRUE(ProcessEventsUntil([&] { return log.Events.size() == 2; }));
    EXPECT_EQ(log.Events[1], QStringLiteral("answers"));
    run.Stop();
}

// An import through the run alone: "ATP", the block looked at again on the run's look timer,
// 80 readings with the run's time when it found the block complete, journaled; then the port
// closes.
TEST_F(LiveRunTest, ImportsTheStoredBlockOnTheRunsOwnTime)
{
    auto sim = DeviceTests::StartSimOn(PortA);
    ASSERT_TRUE(sim);
    TImportRun run(Settings(PortA), ManualTimers());
    run.SetClock(FClock.Function());
    TRunLog log(run);
    bool finished = false;
    QObject::connect(&run, &TImportRun::finished, [&] { finished = true; });
    ASSERT_TRUE(run.Start());
    EXPECT_TRUE(run.Running());
    for (int look = 0; look < 20 && run.Running(); ++look) {
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return !run.Running() || TImportSession::BlockComplete(run.Session().Buffer()); }));
        if (!run.Running())
            break; // complete as it arrived
        FClock.Now = FClock.Now.addSecs(1);
        Manual(run.LookTimer()).Fire();
    }
    EXPECT_FALSE(run.Running());
    EXPECT_TRUE(finished);
    EXPECT_FALSE(run.Connected());
    ASSERT_EQ(log.Readings.size(), TImportSession::BlockPairs);
    EXPECT_EQ(log.Values(), sim->SentStoredReadings());
    for (const TLiveReading& reading : log.Readings)
        EXPECT_EQ(reading.At, FClock.Now);
    EXPECT_EQ(log.Events, QStringList{QStringLiteral("ended")});
    EXPECT_EQ(sim->Commands(), QStringList{QStringLiteral("ATP")});
    ASSERT_EQ(run.JournalFiles().size(), 1);
    EXPECT_EQ(TReadingJournal::CompleteReadings(run.JournalFiles()[0]), TImportSession::BlockPairs);
}

// Two thermometers at once in one process: each run gets its own readings and its own journal,
// and ending one leaves the other measuring.
TEST_F(LiveRunTest, TwoRunsOnTwoThermometersKeepApart)
{
    auto simA = DeviceTests::StartSimOn(PortA, {"--value", "21.0"});
    auto simB = DeviceTests::StartSimOn(PortB, {"--value", "30.0"});
    ASSERT_TRUE(simA && simB);
    TMeasureRun a(Settings(PortA), ManualTimers());
    TMeasureRun b(Settings(PortB), ManualTimers());
    a.SetClock(FClock.Function());
    b.SetClock(FClock.Function());
    TRunLog logA(a);
    TRunLog logB(b);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    for (int s = 0; s < 10; ++s)
        Second({&a, &b});
    EXPECT_EQ(logA.Values(), QList<double>(4, 21.0));
    EXPECT_EQ(logB.Values(), QList<double>(4, 30.0));

    a.Stop();
    EXPECT_FALSE(a.Measuring());
    EXPECT_TRUE(b.Measuring());
    EXPECT_TRUE(b.Connected());
    // A stopped run's timer does not run: its ticks do nothing.
    for (int s = 0; s < 6; ++s)
        Second({&a, &b});
    EXPECT_EQ(logA.Values(), QList<double>(5, 21.0));
    EXPECT_EQ(logB.Values(), QList<double>(7, 30.0));
    EXPECT_EQ(logA.Events, QStringList{QStringLiteral("ended")});
    EXPECT_TRUE(logB.Events.isEmpty());
    ASSERT_TRUE(simA->WaitForCommands(7));
    EXPECT_EQ(simA->Commands().last(), QStringLiteral("ATU"));
    EXPECT_FALSE(simB->Commands().contains(QStringLiteral("ATU")));

    const QStringList journalsA = a.JournalFiles();
    const QStringList journalsB = b.JournalFiles();
    ASSERT_EQ(journalsA.size(), 1);
    ASSERT_EQ(journalsB.size(), 1);
    EXPECT_NE(journalsA[0], journalsB[0]);
    EXPECT_EQ(TReadingJournal::CompleteReadings(journalsA[0]), 5);
    EXPECT_EQ(TReadingJournal::CompleteReadings(journalsB[0]), 7);
    b.Stop();
    EXPECT_EQ(TReadingJournal::CompleteReadings(journalsB[0]), 8);
}

// A line that dies on the fourth command: without ResumeAfterUnplug the run ends with the two
// readings it took (lineLost, then ended); with it the run waits, tries the port again on its
// retry timer and goes on into the same journal once the thermometer is back.
TEST_F(LiveRunTest, ALostLineEndsTheRunOrIsWaitedFor)
{
    for (const bool resume : {false, true}) {
        SCOPED_TRACE(resume);
        auto sim = DeviceTests::StartSimOn(PortA, {"--value", "24.0", "--unplug-after", "4", "--unplug-for", "0.3"});
        ASSERT_TRUE(sim);
        TLiveSettings settings = Settings(PortA);
        settings.ResumeAfterUnplug = resume;
        TMeasureRun run(settings, ManualTimers());
        run.SetClock(FClock.Function());
        TRunLog log(run);
        QObject::connect(&run, &TMeasureRun::waitingForResume, [&] { log.Events << QStringLiteral("waiting"); });
        QObject::connect(&run, &TMeasureRun::resumed, [&] { log.Events << QStringLiteral("resumed"); });
        ASSERT_TRUE(run.Start());
        for (int s = 0; s < 5; ++s)
            Second({&run});
        // The sixth second asks for the third reading: the line goes instead.
        FClock.Now = FClock.Now.addSecs(1);
        Manual(run.TickTimer()).Fire();
        ASSERT_TRUE(ProcessEventsUntil([&] { return !run.Connected() && !log.Events.isEmpty(); }));
        EXPECT_EQ(log.Values(), QList<double>(2, 24.0));
        ASSERT_EQ(run.JournalFiles().size(), 1);
        const QString journal = run.JournalFiles()[0];
        if (!resume) {
            EXPECT_EQ(log.Events, (QStringList{QStringLiteral("lineLost"), QStringLiteral("ended")}));
            EXPECT_FALSE(run.Measuring());
            EXPECT_FALSE(Manual(run.RetryTimer()).IsActive());
            continue;
        }
        EXPECT_EQ(log.Events, QStringList{QStringLiteral("waiting")});
        EXPECT_TRUE(run.Measuring());
        EXPECT_TRUE(run.WaitingForDevice());
        ASSERT_TRUE(ProcessEventsUntil([&] {
            Manual(run.RetryTimer()).Fire();
            return run.Connected();
        }));
        EXPECT_EQ(log.Events, (QStringList{QStringLiteral("waiting"), QStringLiteral("resumed")}));
        EXPECT_FALSE(Manual(run.RetryTimer()).IsActive());
        for (int s = 0; s < 4; ++s)
            Second({&run});
        run.Stop();
        EXPECT_EQ(log.Values(), QList<double>(4, 24.0));
        EXPECT_EQ(run.JournalFiles(), QStringList{journal});
        EXPECT_EQ(TReadingJournal::CompleteReadings(journal), 4);
        EXPECT_EQ(sim->Commands().count(QStringLiteral("ATQ")), 2);
    }
}
