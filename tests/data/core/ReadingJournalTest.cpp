#include "data/core/ReadingJournal.h"

#include "common/AppPaths.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TMeasureRecord Reading(const char* time, double value, const char* unit = "℃")
{
    TMeasureRecord r;
    r.Date = QStringLiteral("2026-12-17");
    r.Time = QString::fromLatin1(time);
    r.MeaValue = value;
    r.Ems = QStringLiteral("0.95");
    r.Unit = QString::fromUtf8(unit);
    return r;
}

QByteArray SavedBytes(const QList<TMeasureRecord>& records)
{
    TMeasureTable t;
    for (const TMeasureRecord& r : records)
        t.Append(r.Unit, r.Ems, r.Date, r.Time, r.MeaValue, 0);
    return TLabFile::Encode(t, -1);
}

class ReadingJournalTest : public ::testing::Test
{
protected:
    QTemporaryDir FDir;
    QString Folder() const { return FDir.filePath(QStringLiteral("journal")); }
};

} // namespace

TEST_F(ReadingJournalTest, AppendedLinesAreTheBytesASaveWrites)
{
    // Legacy code page for both units, and a UTF-8 file stays UTF-8 when appended to later.
    const QList<TMeasureRecord> records{Reading("10:00:01", 25.3), Reading("10:00:03", -4.5, "℉"),
                                        Reading("10:00:05", 1000.0)};
    const QString file = FDir.filePath(QStringLiteral("a.lab"));
    {
        TLabAppender a;
        ASSERT_TRUE(a.Open(file)) << a.ErrorText().toStdString();
        for (const TMeasureRecord& r : records)
            ASSERT_TRUE(a.Append(r));
        EXPECT_EQ(a.Count(), 3);
        // Each line is on its way to the disk before Close: another reader sees it at once.
        EXPECT_EQ(readBytes(file), SavedBytes(records));
    }
    EXPECT_EQ(readBytes(file), SavedBytes(records));

    const QString utf8 = FDir.filePath(QStringLiteral("u.lab"));
    const QByteArray first = QByteArray("\xEF\xBB\xBF")
                             + QString::fromUtf8("2026-12-17,10:00:00,20,0.95,°C\r\n").toUtf8();
    writeBytes(utf8, first);
    TLabAppender b;
    ASSERT_TRUE(b.Open(utf8));
    ASSERT_TRUE(b.Append(records[0]));
    b.Close();
    EXPECT_EQ(readBytes(utf8), first + QString::fromUtf8("2026-12-17,10:00:01,25.3,0.95,℃\r\n").toUtf8());
}

TEST_F(ReadingJournalTest, ALineCutByACrashNeitherSwallowsTheNextReadingNorComesBack)
{
    const QString file = FDir.filePath(QStringLiteral("cut.lab"));
    writeBytes(file, SavedBytes({Reading("10:00:01", 21.0), Reading("10:00:03", 22.0)}) + "2026-12-17,10:00:0");
    // Recovered as it is: the two complete lines only.
    TMeasureTable before;
    const TLabFile::TOpenResult r0 = TReadingJournal::Recover(file, before, TMeasureTable::Celsius);
    ASSERT_TRUE(r0.Ok());
    EXPECT_EQ(r0.Records, 2);
    EXPECT_EQ(TReadingJournal::CompleteReadings(file), 2);

    // Appended to after the cut: the new reading starts a line of its own.
    TLabAppender a;
    ASSERT_TRUE(a.Open(file));
    ASSERT_TRUE(a.Append(Reading("10:00:07", 24.0)));
    a.Close();
    TMeasureTable after;
    ASSERT_TRUE(TReadingJournal::Recover(file, after, TMeasureTable::Celsius).Ok());
    ASSERT_EQ(after.RecordCount(), 4); // the cut line reads as a record of its own, empty value
    EXPECT_EQ(after.Record(3).Time, QStringLiteral("10:00:07"));
    EXPECT_DOUBLE_EQ(after.Record(3).MeaValue, 24.0);
}

TEST_F(ReadingJournalTest, AJournalIsOfferedOnlyOnceNobodyHoldsIt)
{
    const QDateTime started(QDate(2026, 12, 17), QTime(10, 15, 0));
    TReadingJournal journal(Folder());
    ASSERT_TRUE(journal.Begin(3, started)) << journal.ErrorText().toStdString();
    EXPECT_EQ(QFileInfo(journal.FileName()).fileName(), QStringLiteral("journal-20261217-101500-COM3.lab"));
    ASSERT_TRUE(journal.Append(Reading("10:15:02", 25.0)));
    ASSERT_TRUE(journal.Append(Reading("10:15:04", 25.5)));
    // While the session writes it, it is nobody's to recover (another instance asks the same).
    EXPECT_TRUE(TReadingJournal::Pending(Folder()).isEmpty());

    // A second session begun in the same second gets a file of its own.
    TReadingJournal second(Folder());
    ASSERT_TRUE(second.Begin(3, started));
    EXPECT_NE(second.FileName(), journal.FileName());
    second.End(); // no reading: removed when the folder is looked at

    journal.End();
    const QList<TJournalEntry> pending = TReadingJournal::Pending(Folder());
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].FileName, journal.FileName());
    EXPECT_EQ(pending[0].Port, 3);
    EXPECT_EQ(pending[0].Started, started);
    EXPECT_EQ(pending[0].Readings, 2);
    EXPECT_FALSE(QFileInfo::exists(second.FileName()));

    // Held for recovery by one window, it is not offered to another.
    TJournalLock claim(pending[0].FileName);
    ASSERT_TRUE(claim.TryLock());
    EXPECT_TRUE(TReadingJournal::Pending(Folder()).isEmpty());
    EXPECT_TRUE(TReadingJournal::Remove(pending[0].FileName));
    claim.Unlock();
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files).isEmpty());
}

TEST_F(ReadingJournalTest, TheLockOfAProcessThatIsGoneDoesNotHideItsJournal)
{
    TReadingJournal journal(Folder());
    ASSERT_TRUE(journal.Begin(7, QDateTime(QDate(2026, 12, 17), QTime(9, 0, 0))));
    ASSERT_TRUE(journal.Append(Reading("09:00:02", 30.0)));
    const QString file = journal.FileName();
    journal.End();
    // What a killed program leaves: its lock file naming a process that no longer runs.
    writeBytes(file + QStringLiteral(".lock"),
               QByteArray("99999999\nirthermo\n") + QSysInfo::machineHostName().toUtf8() + "\n");
    const QList<TJournalEntry> pending = TReadingJournal::Pending(Folder());
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].Readings, 1);
}

TEST_F(ReadingJournalTest, DiscardRemovesTheFileAndNamesThatAreNoJournalAreLeftAlone)
{
    TReadingJournal journal(Folder());
    ASSERT_TRUE(journal.Begin(1, QDateTime::currentDateTime()));
    ASSERT_TRUE(journal.Append(Reading("10:00:00", 20.0)));
    journal.Discard();
    writeBytes(Folder() + QStringLiteral("/notes.lab"), "2026-12-17,10:00:00,20,0.95,C\r\n");
    writeBytes(Folder() + QStringLiteral("/journal-x-COM1.lab"), "2026-12-17,10:00:00,20,0.95,C\r\n");
    EXPECT_TRUE(TReadingJournal::Pending(Folder()).isEmpty());
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files).size(), 2);

    int port = 0;
    QDateTime started;
    EXPECT_FALSE(TReadingJournal::ParseName(QStringLiteral("journal-20261317-101500-COM3.lab"), port, started));
    EXPECT_TRUE(TReadingJournal::ParseName(QStringLiteral("/x/journal-20261217-101500-COM12-2.lab"), port, started));
    EXPECT_EQ(port, 12);
}

TEST_F(ReadingJournalTest, AFolderThatCannotBeMadeIsSaid)
{
    writeBytes(FDir.filePath(QStringLiteral("file")), "x");
    TReadingJournal journal(FDir.filePath(QStringLiteral("file/journal")));
    EXPECT_FALSE(journal.Begin(1, QDateTime::currentDateTime()));
    EXPECT_FALSE(journal.ErrorText().isEmpty());
    EXPECT_FALSE(journal.Active());
}

TEST(ReadingJournalFolder, TestsNeverWriteIntoTheUsersFolder)
{
    EXPECT_FALSE(AppPaths::JournalDir().startsWith(QDir::homePath() + QStringLiteral("/.local")));
}
