#include "data/core/ReadingJournal.h"

#include "common/AppPaths.h"
#include "support/SmallDisk.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The reading taken i * 2 seconds after 10:00:00, 20.0 + i / 10 degrees.
TMeasureRecord ReadingNo(int i, double value = -1000)
{
    TMeasureRecord r = Reading("10:00:00", value > -1000 ? value : 20.0 + i / 10.0);
    r.Time = QTime(10, 0, 0).addSecs(2 * i).toString(QStringLiteral("HH:mm:ss"));
    return r;
}

// Runs work in a child process whose memory is capped at 1 GiB above what it starts with, and
// returns the lines it gave; a reader that never stops ends there (and fails the test) instead
// of taking the machine's memory. ended: the child came back normally.
QStringList InCappedChild(const QString& scratch, const std::function<QStringList()>& work, bool& ended)
{
    const QString out = scratch + QStringLiteral("/child-lines.txt");
    QFile::remove(out);
    const pid_t pid = ::fork();
    if (pid == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t cap = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
        const rlimit limit{cap, cap};
        ::setrlimit(RLIMIT_AS, &limit);
        ::alarm(120); // a reader that blocks for ever
        int code = 3;
        try {
            const QByteArray text = work().join(QLatin1Char('\n')).toUtf8();
            QFile file(out);
            if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size())
                code = 0;
        } catch (...) {
            code = 4; // out of memory: the child never returns into the test program
        }
        ::_exit(code);
    }
    int status = 0;
    ended = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return QString::fromUtf8(readBytes(out)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
    EXPECT_TRUE(journal.ErrorText().endsWith(QStringLiteral(": Not a directory"))) << journal.ErrorText().toStdString();
    EXPECT_FALSE(journal.Active());
}

TEST(ReadingJournalFolder, TestsNeverWriteIntoTheUsersFolder)
{
    EXPECT_FALSE(AppPaths::JournalDir().startsWith(QDir::homePath() + QStringLiteral("/.local")));
}

// A disk that fills in the middle of a line and is freed later: the cut part goes at once, so
// the next reading starts where the last complete one ended, and recovery gives exactly the
// readings that were written whole, the one taken after the free among them.
TEST_F(ReadingJournalTest, ADiskFullInTheMiddleOfALineLeavesNoFragmentForTheNextReading)
{
    TSmallDisk disk(FDir.filePath(QStringLiteral("disk")), 16);
    ASSERT_TRUE(disk.Mounted()) << disk.Error().toStdString();
    TReadingJournal journal(disk.Path() + QStringLiteral("/journal"));
    ASSERT_TRUE(journal.Begin(3, QDateTime(QDate(2026, 12, 17), QTime(10, 0, 0)))) << journal.ErrorText().toStdString();
    QList<TMeasureRecord> whole{ReadingNo(0)};
    ASSERT_TRUE(journal.Append(whole[0]));
    ASSERT_TRUE(disk.Fill()) << "the filler never met a full disk";

    // The lines fill what the file's last block has left; the one that crosses its end is cut.
    int i = 1;
    while (i < 2000 && journal.Append(ReadingNo(i)))
        whole << ReadingNo(i++);
    ASSERT_LT(i, 2000) << "the disk never filled";
    EXPECT_TRUE(journal.ErrorText().contains(QStringLiteral("No space left on device")))
        << journal.ErrorText().toStdString();
    EXPECT_EQ(readBytes(journal.FileName()), SavedBytes(whole)) << "the cut line is still in the journal";
    // Tried again while the disk is still full: refused the same way, nothing of it stays.
    EXPECT_FALSE(journal.Append(ReadingNo(i + 1)));
    EXPECT_EQ(readBytes(journal.FileName()), SavedBytes(whole));

    ASSERT_TRUE(disk.Free());
    const TMeasureRecord next = ReadingNo(i + 2, 12.3);
    ASSERT_TRUE(journal.Append(next)) << journal.ErrorText().toStdString();
    whole << next;
    const QString file = journal.FileName();
    journal.End();
    EXPECT_EQ(readBytes(file), SavedBytes(whole));
    TMeasureTable table;
    ASSERT_TRUE(TReadingJournal::Recover(file, table, TMeasureTable::Celsius).Ok());
    ASSERT_EQ(table.RecordCount(), whole.size());
    for (int row = 0; row < table.RecordCount(); ++row) {
        EXPECT_EQ(table.Record(row).Date, QStringLiteral("2026-12-17")) << row;
        EXPECT_EQ(table.Record(row).Time, whole[row].Time) << row;
        EXPECT_DOUBLE_EQ(table.Record(row).MeaValue, whole[row].MeaValue) << row;
    }
}

// A folder where no journal can be made (the disk is full, the file system read only) says
// why, and leaves nothing behind.
TEST_F(ReadingJournalTest, AJournalThatCannotBeMadeSaysWhy)
{
    const struct
    {
        bool readOnly;
        const char* reason;
    } cases[] = {{false, "No space left on device"}, {true, "Read-only file system"}};
    for (const auto& c : cases) {
        TSmallDisk disk(FDir.filePath(QStringLiteral("disk-%1").arg(c.readOnly)), 16);
        ASSERT_TRUE(disk.Mounted()) << disk.Error().toStdString();
        const QString folder = disk.Path() + QStringLiteral("/journal");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(c.readOnly ? disk.MakeReadOnly() : disk.Fill()) << c.reason;
        TReadingJournal journal(folder);
        EXPECT_FALSE(journal.Begin(3, QDateTime::currentDateTime())) << c.reason;
        EXPECT_TRUE(journal.ErrorText().contains(QLatin1String(c.reason))) << journal.ErrorText().toStdString();
        EXPECT_TRUE(journal.ErrorText().contains(folder)) << journal.ErrorText().toStdString();
        EXPECT_FALSE(journal.Active());
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty()) << c.reason;
    }
}

// Entries named like a journal that no session can have written (a link to a device that never
// ends, a pipe, a file larger than any journal) are never opened nor removed, and each is named
// with the reason; the real journal beside them is offered.
TEST_F(ReadingJournalTest, OnlyRegularFilesOfAJournalsSizeAreRead)
{
    TReadingJournal journal(Folder());
    ASSERT_TRUE(journal.Begin(3, QDateTime(QDate(2026, 12, 17), QTime(10, 15, 0))));
    ASSERT_TRUE(journal.Append(Reading("10:15:02", 25.0)));
    const QString real = journal.FileName();
    journal.End();

    const QString link = Folder() + QStringLiteral("/journal-20261217-090000-COM5.lab");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    const QString pipe = Folder() + QStringLiteral("/journal-20261217-091000-COM6.lab");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0) << "mkfifo not permitted here";
    const QString huge = Folder() + QStringLiteral("/journal-20261217-092000-COM7.lab");
    {
        QFile f(huge); // sparse: no disk space taken
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(TReadingJournal::MaxJournalBytes + 1));
    }

    bool ended = false;
    const QStringList lines = InCappedChild(
        FDir.path(),
        [&] {
            QStringList out;
            QStringList leftAlone;
            for (const TJournalEntry& e : TReadingJournal::Pending(Folder(), &leftAlone))
                out << QStringLiteral("offered ") + e.FileName;
            for (const QString& l : leftAlone)
                out << QStringLiteral("left alone ") + l;
            TMeasureTable table;
            out << QStringLiteral("recover link: ")
                       + TReadingJournal::Recover(link, table, TTempUnit::Celsius).ErrorText;
            return out;
        },
        ended);
    ASSERT_TRUE(ended) << "reading the journal folder did not end: " << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("offered ") + real,
                                  QStringLiteral("left alone journal-20261217-090000-COM5.lab (a link)"),
                                  QStringLiteral("left alone journal-20261217-091000-COM6.lab (not a regular file)"),
                                  QStringLiteral("left alone journal-20261217-092000-COM7.lab (larger than any "
                                                 "journal (%1 bytes))")
                                      .arg(TReadingJournal::MaxJournalBytes + 1),
                                  QStringLiteral("recover link: Cannot read \"%1\": a link").arg(link)}));
    for (const QString& entry : {link, pipe, huge})
        EXPECT_TRUE(QFileInfo(entry).isSymLink() || QFileInfo::exists(entry)) << entry.toStdString();
}
