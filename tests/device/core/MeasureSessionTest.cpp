// The measurement session driven by injected ticks, a thermometer that answers between ticks
// and a clock of our own: the command cadence, when readings arrive, the sample interval's
// range, the reading waiting at Stop, the buffer at a lost line and the silence report.

#include "device/core/MeasureSession.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

using ThermoProtocol::TAtrReading;

// "ATR" reply of reading number k: 10.0 °C + k tenths, emissivity 0.95 ("_" has code 95).
QString AtrReply(int k)
{
    return QStringLiteral("ATR%1_").arg(100 + k, 5);
}
const QString AtaReply = QStringLiteral("ATA13 1800: 200_");

struct TRow
{
    int Tick;
    TAtrReading Reading;
    QDateTime At;
};

class MeasureSessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        S.OnSend = [this](const QString& command) {
            Sent << command;
            if (!Answers)
                return;
            if (command == QLatin1String("ATR"))
                Outbox += AtrReply(ReadingsAnswered++);
            else if (command == QLatin1String("ATA") && !AtaSilent)
                Outbox += AtaReply;
        };
        S.OnReading = [this](const TAtrReading& r, const QDateTime& at) { Rows.append({TickNo, r, at}); };
        S.OnSettings = [this](const ThermoProtocol::TThermoSettings& s) { Settings.append(s); };
        S.OnSilenceChanged = [this](bool silent) { SilenceReports.append({TickNo, silent}); };
    }

    QDateTime Now() const { return T0.addSecs(TickNo); }

    // The thermometer's answers arrive between two ticks.
    void Deliver()
    {
        if (Outbox.isEmpty())
            return;
        S.Receive(Outbox, Now().addMSecs(200));
        Outbox.clear();
    }
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            Deliver();
            ++TickNo;
            S.Tick(Now());
        }
    }
    QList<int> RowTicks() const
    {
        QList<int> ticks;
        for (const TRow& r : Rows)
            ticks << r.Tick;
        return ticks;
    }
    QList<int> RowValues() const
    {
        QList<int> values;
        for (const TRow& r : Rows)
            values << r.Reading.Value;
        return values;
    }

    TMeasureSession S;
    const QDateTime T0 = QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0));
    int TickNo = 0;
    bool Answers = true;
    bool AtaSilent = false;
    int ReadingsAnswered = 0;
    QString Outbox;
    QStringList Sent;
    QList<TRow> Rows;
    QList<ThermoProtocol::TThermoSettings> Settings;
    QList<std::pair<int, bool>> SilenceReports;
};

TEST_F(MeasureSessionTest, CommandsFollowTheSampleIntervalAndDontAta)
{
    struct TCase
    {
        const char* Name;
        int Interval;
        bool DontAta;
        int Ticks;
        QStringList Sent;
    };
    const TCase cases[] = {
        {"interval 3", 3, false, 7, {"ATQ", "ATA", "ATA", "ATR", "ATA", "ATA", "ATR", "ATA"}},
        {"interval 3 without ATA", 3, true, 7, {"ATQ", "ATR", "ATR"}},
        {"interval 5", 5, false, 5, {"ATQ", "ATA", "ATA", "ATA", "ATA", "ATR"}},
        // Kept inside the rate control's range, so some ticks still frame the buffer.
        {"interval 1 becomes 2", 1, false, 4, {"ATQ", "ATA", "ATR", "ATA", "ATR"}},
        {"interval 0 becomes 2", 0, true, 4, {"ATQ", "ATR", "ATR"}},
        {"interval 10000 becomes 9999", 10000, true, 3, {"ATQ"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Sent.clear();
        S.Start(c.Interval, c.DontAta, Now());
        EXPECT_EQ(S.SampleInterval(), TMeasureSession::ClampSampleInterval(c.Interval));
        Ticks(c.Ticks);
        EXPECT_EQ(Sent, c.Sent);
        S.Stop(Now());
        EXPECT_FALSE(S.Measuring());
        EXPECT_EQ(Sent.last(), QStringLiteral("ATU"));
    }
}

TEST_F(MeasureSessionTest, SampleIntervalFromTheOptionsStaysInTheControlsRange)
{
    const std::pair<int, int> cases[] = {{0, 5},    {-5000, 5}, {1, 2},          {1000, 2},       {2000, 2},
                                         {3999, 3}, {5000, 5},  {9999000, 9999}, {99999000, 9999}};
    for (const auto& [ms, seconds] : cases)
        EXPECT_EQ(TMeasureSession::SampleIntervalFromOption(ms), seconds) << ms;
}

TEST_F(MeasureSessionTest, ReadingsArriveOnTheFramingTicksAfterTheirReply)
{
    // The first framing tick after each "ATR", with polling and without: the reply is complete
    // once its fields are there, without waiting for the next reply's name behind it.
    S.Start(3, false, Now());
    Ticks(12);
    EXPECT_EQ(RowTicks(), (QList<int>{4, 7, 10}));
    EXPECT_EQ(RowValues(), (QList<int>{100, 101, 102}));
    EXPECT_EQ(Rows.first().At, T0.addSecs(4));
    EXPECT_EQ(Rows.first().Reading.Emissivity, 95);
    ASSERT_FALSE(Settings.isEmpty());
    EXPECT_EQ(Settings.first().MachineMeasureMode, 3);
    EXPECT_EQ(Settings.first().MachineLowTempAlarm, -200);
    S.Stop(Now());

    Rows.clear();
    Outbox.clear();
    ReadingsAnswered = 0;
    TickNo = 0;
    S.Start(3, true, Now());
    Ticks(13);
    EXPECT_EQ(RowTicks(), (QList<int>{4, 7, 10, 13}));
    EXPECT_EQ(RowValues(), (QList<int>{100, 101, 102, 103}));
}

TEST_F(MeasureSessionTest, AnIntervalOfOneSecondFromTheOptionsStillAddsRows)
{
    S.Start(TMeasureSession::SampleIntervalFromOption(1000), false, Now());
    Ticks(10);
    EXPECT_GE(Rows.size(), 3);
}

TEST_F(MeasureSessionTest, StopKeepsACompleteReadingWaitingInTheBuffer)
{
    struct TCase
    {
        const char* Name;
        QString Waiting; // what the buffer holds when Stop runs
        QList<int> Values;
        int SettingsCount;
    };
    const TCase cases[] = {
        {"complete reading", AtrReply(35), {135}, 0},
        {"reading with stray bytes behind", AtrReply(35) + "x\x01", {135}, 0},
        {"reading and settings", AtrReply(35) + AtaReply, {135}, 1},
        {"settings and a reading", AtaReply + AtrReply(35), {135}, 1},
        {"half a reading", QStringLiteral("ATR  13"), {}, 0},
        {"settings only", AtaReply, {}, 1},
        {"a name only", QStringLiteral("ATR"), {}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Rows.clear();
        Settings.clear();
        Sent.clear();
        Answers = false;
        S.Start(3, true, Now());
        S.Receive(c.Waiting, Now());
        S.Stop(Now());
        EXPECT_EQ(RowValues(), c.Values);
        EXPECT_EQ(Settings.size(), c.SettingsCount);
        EXPECT_EQ(Sent, (QStringList{"ATQ", "ATU"}));
        EXPECT_TRUE(S.Buffer().isEmpty());
    }
}

TEST_F(MeasureSessionTest, TheLastReadingWithoutAtaIsKeptOnStop)
{
    S.Start(3, true, Now());
    Ticks(6); // "ATR" at ticks 3 and 6; the first reading is framed at tick 4
    Deliver();
    EXPECT_EQ(RowValues(), (QList<int>{100}));
    EXPECT_FALSE(S.Buffer().isEmpty()); // the second reply came in after the last framing tick
    S.Stop(Now());
    EXPECT_EQ(RowValues(), (QList<int>{100, 101}));
    EXPECT_EQ(Rows.last().At, Now());
    EXPECT_EQ(Sent.last(), QStringLiteral("ATU"));
}

TEST_F(MeasureSessionTest, ALostLineKeepsReadingsSendsNothingAndLeavesNoHalfReply)
{
    S.Start(3, true, Now());
    Ticks(3);
    Deliver();
    S.Receive(QStringLiteral("ATR  1"), Now()); // half of a second reply
    Sent.clear();
    S.DeviceLost(Now());
    EXPECT_FALSE(S.Measuring());
    EXPECT_TRUE(Sent.isEmpty());
    EXPECT_EQ(RowValues(), (QList<int>{100}));
    EXPECT_TRUE(S.Buffer().isEmpty());

    // Text after the loss is dropped; the next line's first bytes do not complete the old half.
    S.Receive(QStringLiteral("ATR  1"), Now());
    EXPECT_TRUE(S.Buffer().isEmpty());
    Rows.clear();
    Answers = false;
    S.Start(3, false, Now());
    S.Receive(QStringLiteral("99_") + AtaReply + AtaReply, Now());
    Ticks(1);
    EXPECT_TRUE(Rows.isEmpty());
    EXPECT_EQ(Settings.size(), 2);
}

// Waiting for the line: the readings so far are kept, nothing goes out and nothing counts
// while away (no silence either); back on the line "ATQ" restarts the same cadence.
TEST_F(MeasureSessionTest, ASuspendedSessionWaitsQuietlyAndResumesTheSameCadence)
{
    Answers = false;
    S.Start(3, false, Now());
    Ticks(7); // the thermometer is silent: reported at tick 6
    ASSERT_TRUE(S.Silent());
    S.Receive(AtrReply(0) + AtaReply + QStringLiteral("ATR  1"), Now());
    const qsizetype reports = SilenceReports.size();
    Sent.clear();
    S.Suspend(Now());
    EXPECT_TRUE(S.Measuring());
    EXPECT_TRUE(S.Suspended());
    EXPECT_EQ(RowValues(), (QList<int>{100})); // the complete reading; the half one is gone
    EXPECT_TRUE(S.Buffer().isEmpty());
    EXPECT_FALSE(S.Silent());
    EXPECT_EQ(SilenceReports.size(), reports); // cleared without a report

    Ticks(20);
    S.Receive(AtrReply(5) + AtaReply, Now());
    S.Suspend(Now()); // once is enough
    S.Start(7, true, Now());
    EXPECT_TRUE(Sent.isEmpty());
    EXPECT_TRUE(S.Buffer().isEmpty());
    EXPECT_EQ(SilenceReports.size(), reports);
    EXPECT_EQ(Rows.size(), 1);

    Answers = true;
    S.Resume(Now());
    EXPECT_FALSE(S.Suspended());
    EXPECT_EQ(S.SampleInterval(), 3);
    EXPECT_FALSE(S.DontAta());
    Ticks(6);
    EXPECT_EQ(Sent, (QStringList{"ATQ", "ATA", "ATA", "ATR", "ATA", "ATA", "ATR"}));
    EXPECT_EQ(RowValues(), (QList<int>{100, 100}));
    EXPECT_EQ(RowTicks().last(), TickNo - 2); // the first framing tick after the "ATR"
    // Not suspended: nothing.
    S.Resume(Now());
    EXPECT_EQ(Sent.count(QStringLiteral("ATQ")), 1);
    S.Stop(Now());
    EXPECT_EQ(Sent.last(), QStringLiteral("ATU"));
}

// Ending a suspended measurement: nothing can be sent, every reading stays, and the session is
// idle and ready for a new Start.
TEST_F(MeasureSessionTest, StopOrALostLineWhileSuspendedEndWithoutSending)
{
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "Stop" : "DeviceLost");
        Rows.clear();
        S.Start(3, true, Now());
        Ticks(6);
        Deliver();
        ASSERT_EQ(RowValues().size(), 1);
        S.Suspend(Now());
        ASSERT_EQ(RowValues().size(), 2); // the reply that came in after the last framing tick
        Sent.clear();
        if (stop)
            S.Stop(Now());
        else
            S.DeviceLost(Now());
        EXPECT_TRUE(Sent.isEmpty());
        EXPECT_FALSE(S.Measuring());
        EXPECT_FALSE(S.Suspended());
        EXPECT_EQ(RowValues().size(), 2);
        S.Resume(Now());
        EXPECT_TRUE(Sent.isEmpty());
        EXPECT_FALSE(S.Measuring());
    }
    S.Suspend(Now()); // idle: nothing
    EXPECT_FALSE(S.Suspended());
}

TEST_F(MeasureSessionTest, SilenceIsReportedAfterFiveSecondsAndClearedByTheNextReply)
{
    Answers = false;
    S.Start(3, false, Now());
    Ticks(5); // the first "ATA" went out at tick 1
    EXPECT_FALSE(S.Silent());
    EXPECT_TRUE(SilenceReports.isEmpty());
    Ticks(1);
    EXPECT_TRUE(S.Silent());
    EXPECT_EQ(SilenceReports, (QList<std::pair<int, bool>>{{6, true}}));
    Ticks(3);
    EXPECT_EQ(SilenceReports.size(), 1); // reported once

    Answers = true;
    Ticks(1); // its "ATA" is answered before the next tick
    Deliver();
    EXPECT_FALSE(S.Silent());
    EXPECT_EQ(SilenceReports.last(), (std::pair<int, bool>{10, false}));

    // Stop clears it without a report; the form clears its status line itself.
    Answers = false;
    Ticks(7);
    EXPECT_TRUE(S.Silent());
    const qsizetype reports = SilenceReports.size();
    S.Stop(Now());
    EXPECT_FALSE(S.Silent());
    EXPECT_EQ(SilenceReports.size(), reports);
}

TEST_F(MeasureSessionTest, AQuietLineWithoutAQuestionIsNoSilence)
{
    // Without polling, the thermometer owes an answer only after each "ATR".
    Answers = false;
    S.Start(10, true, Now());
    Ticks(14);
    EXPECT_FALSE(S.Silent());
    Ticks(1); // "ATR" went out at tick 10
    EXPECT_TRUE(S.Silent());
}

TEST_F(MeasureSessionTest, StartWhileMeasuringChangesNothing)
{
    S.Start(3, false, Now());
    Ticks(2);
    S.Start(7, true, Now());
    EXPECT_EQ(S.SampleInterval(), 3);
    EXPECT_EQ(S.SampleTime(), 2);
    EXPECT_EQ(Sent.count(QStringLiteral("ATQ")), 1);
}

} // namespace
