// The import session fed with received text, looks of the owner's timer and a clock of our
// own: when the block is complete, what is parsed of it, waiting without blocking, stopping,
// a lost line and the silence report.

#include "device/core/ImportSession.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

using ThermoProtocol::TAtrReading;

// A full memory block: record i holds (100 + i) tenths and emissivity 0.95, the first one
// `firstValue` tenths.
QString Block(int firstValue = 100)
{
    QString block = QStringLiteral("ATP");
    for (int i = 0; i < TImportSession::BlockPairs; ++i)
        block += QStringLiteral("%1_").arg(i == 0 ? firstValue : 100 + i, 5);
    return block;
}

class ImportSessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        S.OnSend = [this](const QString& command) { Sent << command; };
        S.OnReading = [this](const TAtrReading& r, const QDateTime& at) {
            Rows.append(r);
            Stamps.append(at);
        };
        S.OnFinished = [this] { ++Finished; };
        S.OnLookAgain = [this](int ms) { LookRequests << ms; };
        S.OnSilenceChanged = [this](bool silent) { SilenceReports << silent; };
    }
    QDateTime At(int ms) const { return T0.addMSecs(ms); }

    TImportSession S;
    const QDateTime T0 = QDateTime(QDate(2026, 3, 4), QTime(11, 0, 0));
    QStringList Sent;
    QList<TAtrReading> Rows;
    QList<QDateTime> Stamps;
    int Finished = 0;
    QList<int> LookRequests;
    QList<bool> SilenceReports;
};

TEST_F(ImportSessionTest, TheBlockIsCountedFromItsAtpAndParsedOnce)
{
    struct TCase
    {
        const char* Name;
        QStringList Arrivals; // each one received event, a look of the timer between two
        int Rows;             // rows once all has arrived; 0: still importing
    };
    const QString block = Block();
    const TCase cases[] = {
        {"whole block at once", {block}, 80},
        {"100 + 383", {block.left(100), block.mid(100)}, 80},
        {"in many pieces", {block.left(1), block.mid(1, 2), block.mid(3, 400), block.mid(403)}, 80},
        {"stray prefix", {QStringLiteral("xy") + block}, 80},
        {"stray prefix in its own piece", {QStringLiteral("\x01\x02zz"), block}, 80},
        {"3 stray bytes and 480 characters are not a block", {QStringLiteral("abc") + block.left(480)}, 0},
        {"the missing 3 characters end it", {QStringLiteral("abc") + block.left(480), block.mid(480)}, 80},
        {"trailing text adds no 81st row", {block + QStringLiteral(" 1234_x")}, 80},
        {"483 characters without ATP", {QString(483, QLatin1Char('x'))}, 0},
        {"ATP cut between two pieces", {QStringLiteral("xxA"), QStringLiteral("T") + block.mid(2)}, 80},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Rows.clear();
        Sent.clear();
        Finished = 0;
        S.Stop();
        S.Start(At(0));
        EXPECT_EQ(Sent, QStringList{"ATP"});
        int ms = 0;
        for (const QString& text : c.Arrivals) {
            S.Receive(text, At(ms += 100));
            S.LookAgain(At(ms += 1000));
        }
        EXPECT_EQ(Rows.size(), c.Rows);
        EXPECT_EQ(S.Importing(), c.Rows == 0);
        EXPECT_EQ(Finished, c.Rows == 0 ? 0 : 1);
        if (c.Rows == 0) {
            EXPECT_LT(S.Buffer().size(), TImportSession::BlockLength);
            continue;
        }
        EXPECT_EQ(Rows.first(), (TAtrReading{95, 100}));
        EXPECT_EQ(Rows.last(), (TAtrReading{95, 179}));
    }
}

TEST_F(ImportSessionTest, TextArrivingWhileTheBufferWaitsIsLookedAtByTheNextLook)
{
    const QString block = Block();
    S.Start(At(0));
    LookRequests.clear();
    S.Receive(block.left(100), At(100));
    EXPECT_TRUE(S.Waiting());
    EXPECT_EQ(LookRequests, QList<int>{TImportSession::LookAgainMs});

    // The rest arrives within the wait: collected, not yet looked at.
    S.Receive(block.mid(100), At(300));
    EXPECT_TRUE(Rows.isEmpty());
    EXPECT_TRUE(S.Importing());

    S.LookAgain(At(1100));
    EXPECT_EQ(Rows.size(), 80);
    EXPECT_EQ(Stamps.first(), At(1100));
    EXPECT_FALSE(S.Importing());
    EXPECT_EQ(Finished, 1);

    // A look after the end does nothing.
    S.LookAgain(At(2100));
    EXPECT_EQ(Rows.size(), 80);
}

TEST_F(ImportSessionTest, AWaitThatCollectedNothingLetsTheNextTextInAtOnce)
{
    const QString block = Block();
    S.Start(At(0));
    S.Receive(block.left(100), At(100));
    S.LookAgain(At(1100)); // nothing new: the buffer stops waiting
    EXPECT_FALSE(S.Waiting());
    S.Receive(block.mid(100), At(1500));
    EXPECT_EQ(Rows.size(), 80);
}

TEST_F(ImportSessionTest, ImportingTwiceAddsTwoBlocksOfRows)
{
    for (int run = 0; run < 2; ++run) {
        S.Start(At(0));
        S.Receive(Block(), At(100));
    }
    EXPECT_EQ(Rows.size(), 160);
    EXPECT_EQ(Sent, (QStringList{"ATP", "ATP"}));
    EXPECT_EQ(Finished, 2);
}

TEST_F(ImportSessionTest, AStoredThousandTenthsReadsAs212Fahrenheit)
{
    S.Start(At(0));
    S.Receive(Block(1000), At(100));
    ASSERT_EQ(Rows.size(), 80);
    EXPECT_EQ(Rows.first().Value, 1000);
    EXPECT_EQ(ThermoProtocol::FormatReading(Rows.first().Value, TTempUnit::Fahrenheit).Text, QStringLiteral("212.0"));
    EXPECT_EQ(ThermoProtocol::FormatReading(Rows.first().Value, TTempUnit::Celsius).Text, QStringLiteral("100.0"));
}

TEST_F(ImportSessionTest, StopAndALostLineEndWithoutRowsAndDropLaterText)
{
    const QString block = Block();
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "line lost" : "stopped");
        Rows.clear();
        S.Start(At(0));
        S.Receive(block.left(300), At(100));
        lost ? S.DeviceLost() : S.Stop();
        EXPECT_FALSE(S.Importing());
        EXPECT_TRUE(S.Buffer().isEmpty());
        S.Receive(block.mid(300), At(200));
        S.LookAgain(At(1100));
        EXPECT_TRUE(Rows.isEmpty());

        // The next import starts from an empty buffer.
        S.Start(At(2000));
        S.Receive(block.mid(300), At(2100));
        EXPECT_TRUE(Rows.isEmpty());
        S.Receive(block, At(2200));
        S.LookAgain(At(3100));
        EXPECT_EQ(Rows.size(), 80);
    }
}

TEST_F(ImportSessionTest, SilenceIsReportedAfterFiveSecondsAndClearedByText)
{
    S.Start(At(0));
    for (int s = 1; s <= 4; ++s)
        S.LookAgain(At(s * 1000));
    EXPECT_TRUE(SilenceReports.isEmpty());
    S.LookAgain(At(5000));
    EXPECT_EQ(SilenceReports, QList<bool>{true});
    EXPECT_TRUE(S.Silent());
    // The looks go on while importing, so the owner's timer keeps the clock.
    EXPECT_EQ(LookRequests.size(), 6);
    S.LookAgain(At(6000));
    EXPECT_EQ(SilenceReports.size(), 1);

    S.Receive(Block().left(50), At(6500));
    EXPECT_EQ(SilenceReports, (QList<bool>{true, false}));
    // A block that stalls halfway is silence too.
    S.LookAgain(At(7500));
    S.LookAgain(At(11000));
    EXPECT_FALSE(S.Silent());
    S.LookAgain(At(11500));
    EXPECT_TRUE(S.Silent());
    S.Stop();
    EXPECT_FALSE(S.Silent());
    EXPECT_EQ(SilenceReports.size(), 3);
}

} // namespace
