/*
 * Tests the two alarm sound players and the helpers they use. TWaveAlarmSoundPlayer takes a lookup
 * function at construction, and the tests check how it handles missing, late, unreadable and
 * overlapping sounds. The default player must find the tones beside the program, WaveLengthMs must
 * read a sound's length from its header, and the recording player must keep requests in order. The
 * AlarmSoundFolder fixture gives each test an empty temporary folder and a lookup limited to it,
 * and CopyShipped fills that folder from the resources. MessageCounter swaps Qt's message handler
 * so a test can check that nothing was logged.
 */
#include "device/ui/AlarmSound.h"

#include "device/ui/support/RecordingAlarmSoundPlayer.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts the messages Qt and our code write while it is alive.
class MessageCounter
{
public:
    // Installs the counter and keeps the handler it replaced, which the destructor restores. The
    // count is static because a Qt handler is a plain function with no object.
    MessageCounter() { FPrevious = qInstallMessageHandler(&MessageCounter::Count); }
    ~MessageCounter() { qInstallMessageHandler(FPrevious); }
    MessageCounter(const MessageCounter&) = delete;
    MessageCounter& operator=(const MessageCounter&) = delete;

    static int Messages() { return FCount; }
    // The count outlives each instance, so a test resets it after creating a counter.
    static void Reset() { FCount = 0; }

private:
    static void Count(QtMsgType, const QMessageLogContext&, const QString&) { ++FCount; }

    static inline int FCount = 0;
    QtMessageHandler FPrevious = nullptr;
};

// A folder to play the sounds from.
class AlarmSoundFolder : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    TWaveAlarmSoundPlayer::TFindFile Finder() const
    {
        const QString dir = FDir.path();
        // The folder path is copied into the lambda. A missing file yields an empty string, which
        // the player treats as no sound.
        return [dir](const QString& name) {
            const QString path = dir + QLatin1Char('/') + name;
            return QFile::exists(path) ? path : QString();
        };
    }

    void CopyShipped(TAlarmSound sound) const
    {
        const QString name = AlarmSoundFileName(sound);
        ASSERT_TRUE(QFile::copy(QStringLiteral(IRT_SOURCE_DIR "/resources/sounds/") + name, FDir.filePath(name)));
    }

    QTemporaryDir FDir;
};

bool LoadedWithoutError(const QSoundEffect* effect)
{
    // Loading also counts as no error, because a QSoundEffect loads its source in the background.
    return effect && (effect->status() == QSoundEffect::Ready || effect->status() == QSoundEffect::Loading);
}

} // namespace

TEST(AlarmSound, FileNames)
{
    EXPECT_EQ(AlarmSoundFileName(TAlarmSound::High), QStringLiteral("highalarm.wav"));
    EXPECT_EQ(AlarmSoundFileName(TAlarmSound::Low), QStringLiteral("lowalarm.wav"));
}

TEST_F(AlarmSoundFolder, MissingFilesPlayNothingAndSayNothing)
{
    MessageCounter counter;
    MessageCounter::Reset();
    TWaveAlarmSoundPlayer player(Finder());
    player.PlayHigh();
    player.PlayLow();
    QCoreApplication::processEvents();
    EXPECT_FALSE(player.IsPlaying());
    // No effect is made for a file that is not there.
    EXPECT_EQ(player.Effect(TAlarmSound::High), nullptr);
    EXPECT_TRUE(player.FileOf(TAlarmSound::Low).isEmpty());
    EXPECT_EQ(MessageCounter::Messages(), 0);
}

TEST_F(AlarmSoundFolder, AFileThatAppearsLaterIsFound)
{
    TWaveAlarmSoundPlayer player(Finder());
    EXPECT_TRUE(player.FileOf(TAlarmSound::High).isEmpty());
    // The file is copied only after the player was built; PlayHigh looks it up again and finds it.
    CopyShipped(TAlarmSound::High);
    player.PlayHigh();
    EXPECT_EQ(player.FileOf(TAlarmSound::High), FDir.filePath(QStringLiteral("highalarm.wav")));
    EXPECT_TRUE(LoadedWithoutError(player.Effect(TAlarmSound::High)));
    EXPECT_EQ(player.Effect(TAlarmSound::Low), nullptr);
    // Qt's sample loader leaks its network manager when the process ends in the middle of a load.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return player.Effect(TAlarmSound::High)->status() != QSoundEffect::Loading; }, 5000));
}

TEST_F(AlarmSoundFolder, AnUnreadableFileDoesNotCrash)
{
    // Writes a lowalarm.wav whose content is not a playable sound.
    writeBytes(FDir.filePath(QStringLiteral("lowalarm.wav")), QByteArray("RIFF\x10\0\0\0WAVEnonsense", 20));
    TWaveAlarmSoundPlayer player(Finder());
    // Repeated plays 20 ms apart must neither crash nor start playback.
    for (int i = 0; i < 5; ++i) {
        player.PlayLow();
        QTest::qWait(20);
    }
    EXPECT_FALSE(player.Effect(TAlarmSound::Low)->isPlaying());
}

TEST_F(AlarmSoundFolder, ASoundStillPlayingIsNotCutOff)
{
    CopyShipped(TAlarmSound::High);
    CopyShipped(TAlarmSound::Low);
    TWaveAlarmSoundPlayer player(Finder());
    const QSoundEffect* high = player.Effect(TAlarmSound::High);
    const QSoundEffect* low = player.Effect(TAlarmSound::Low);
    ASSERT_TRUE(high && low);
    // Both effects are waited on until Ready, so the first PlayHigh starts at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return high->status() == QSoundEffect::Ready; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return low->status() == QSoundEffect::Ready; }, 5000));

    player.PlayHigh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return high->isPlaying(); }, 2000));
    // While the high tone plays, a low request and a second high request are both dropped rather
    // than cutting it off.
    player.PlayLow();
    player.PlayHigh();
    QCoreApplication::processEvents();
    EXPECT_TRUE(high->isPlaying());
    EXPECT_FALSE(low->isPlaying());

    // Once the first sound has ended (or outlived its length where no audio device reports the
    // end), the next request plays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.IsPlaying(); }, 3000));
    // Once IsPlaying is false, the next request plays.
    player.PlayLow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return low->isPlaying(); }, 2000));
    EXPECT_TRUE(player.IsPlaying());
}

// The program's own player finds the tones shipped beside the built programs.
TEST(AlarmSound, DefaultPlayerLoadsTheShippedTones)
{
    std::unique_ptr<TAlarmSoundPlayer> player = TAlarmSoundPlayer::CreateDefault();
    auto* wave = dynamic_cast<TWaveAlarmSoundPlayer*>(player.get());
    ASSERT_NE(wave, nullptr);
    for (TAlarmSound sound : {TAlarmSound::High, TAlarmSound::Low}) {
        // The default player's files are the shipped names in the application directory.
        EXPECT_EQ(wave->FileOf(sound),
                  QDir(QCoreApplication::applicationDirPath()).filePath(AlarmSoundFileName(sound)));
        EXPECT_TRUE(LoadedWithoutError(wave->Effect(sound)));
    }
    player->PlayHigh();
    QTest::qWait(50);
    EXPECT_NE(wave->Effect(TAlarmSound::High)->status(), QSoundEffect::Error);
}

TEST_F(AlarmSoundFolder, WaveLengthFromTheHeader)
{
    CopyShipped(TAlarmSound::Low);
    // The shipped low tone is 600 ms long by its header.
    EXPECT_EQ(WaveLengthMs(FDir.filePath(QStringLiteral("lowalarm.wav"))), 600);
    const QString bad = FDir.filePath(QStringLiteral("bad.wav"));
    // An empty file, cut-short or malformed headers and plain text all give 0, and so does a
    // missing file.
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("RIFF\x10\0\0\0WAVE", 12), QByteArray("RIFF\x10\0\0\0WAVEfmt \xff\xff\xff\xff", 20),
          QByteArray("RIFF\x10\0\0\0WAVEdata\x10\0\0\0", 20), QByteArray("not a wave")}) {
        writeBytes(bad, bytes);
        EXPECT_EQ(WaveLengthMs(bad), 0) << bytes.toHex().toStdString();
    }
    EXPECT_EQ(WaveLengthMs(FDir.filePath(QStringLiteral("none.wav"))), 0);
}

TEST(AlarmSound, RecordingPlayerKeepsTheOrder)
{
    TRecordingAlarmSoundPlayer player;
    player.PlayHigh();
    player.Play(TAlarmSound::Low);
    player.PlayHigh();
    // Played keeps every request in order, and Count counts each sound separately.
    EXPECT_EQ(player.Played(), (std::vector<TAlarmSound>{TAlarmSound::High, TAlarmSound::Low, TAlarmSound::High}));
    EXPECT_EQ(player.Count(TAlarmSound::High), 2);
    player.Clear();
    EXPECT_TRUE(player.Played().empty());
}
