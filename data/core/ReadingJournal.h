#pragma once

#include "data/core/CurveNotes.h"
#include "data/core/LabFile.h"
#include "data/core/MeasureTable.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <memory>

class QFile;
class QLockFile;

// Appends readings to a .lab file one line at a time, as they arrive. Each line is handed to
// the operating system at once (a killed process loses nothing it appended) and is on disk
// within SyncIntervalMs when the owner calls SyncIfDue() at least every SyncIntervalMs / 2, and
// on Close() (a power loss loses at most the last two seconds).
//
// Lines are encoded as TLabFile::Save writes them. A file that exists is appended to; when its
// last line was cut off (a crash in the middle of a write), the new lines start on a line of
// their own, so the cut line never swallows a reading. A line that fails to reach the file
// whole (a full disk) is taken out again at once, so the next line, once there is room, starts
// where the last complete one ended.
class TLabAppender
{
public:
    static constexpr int SyncIntervalMs = 2000;

    TLabAppender();
    ~TLabAppender();
    TLabAppender(const TLabAppender&) = delete;
    TLabAppender& operator=(const TLabAppender&) = delete;

    // Opens (creates) fileName for appending. False, with ErrorText(), when it cannot.
    bool Open(const QString& fileName);
    bool IsOpen() const;
    // Appends one record as a .lab line and writes it through to the system; syncs when the
    // last sync is SyncIntervalMs old. False, with ErrorText(), when the write failed; the part
    // of the line that was written is removed again (or, where the file cannot be shortened,
    // ended, so that the next line starts a line of its own).
    bool Append(const TMeasureRecord& record);
    // Appends a line that is no reading (ASCII, CR LF ended, no comma: .lab readers skip it),
    // as Append does a record. Only after a reading: false when the file is empty.
    bool AppendLine(const QByteArray& line);
    // Syncs lines not yet on disk when the last sync is SyncIntervalMs old, or the oldest of
    // them SyncIntervalMs / 2 (so that, called every SyncIntervalMs / 2, no line waits longer).
    bool SyncIfDue();
    // Syncs lines not yet on disk now.
    bool Sync();
    // Syncs and closes; the file stays.
    void Close();

    qint64 Count() const { return FCount; } // lines appended since Open
    QString FileName() const { return FFileName; }
    QString ErrorText() const { return FError; }

    // The bytes of one record's .lab line (CR LF included). withMark: a UTF-8 file's
    // byte-order mark goes first when the line needs UTF-8 (for the first line of a file).
    static QByteArray EncodeLine(const TMeasureRecord& record, bool withMark);

private:
    bool Fail(const QString& reason);
    // Takes a line that reached the file only in part out again (see Append).
    void DropCutLine();
    // Writes one whole line (see Append); false, with ErrorText(), when it did not reach the file.
    bool WriteLine(QByteArray line);

    std::unique_ptr<QFile> FFile;
    QString FFileName;
    QString FError;
    qint64 FCount = 0;
    qint64 FSize = 0;       // bytes of the complete lines in the file
    bool FCutLine = false;  // a cut line could not be removed: the next line starts with a line end
    bool FEmpty = true;     // nothing in the file yet
    bool FUtf8 = false;     // the file is UTF-8 with a byte-order mark
    bool FUnsynced = false; // lines written since the last sync
    QElapsedTimer FSinceSync;
    QElapsedTimer FOldestUnsynced; // since the first line written after the last sync
};

// A journal left behind by a measurement or import that never ended with its readings saved.
struct TJournalEntry
{
    QString FileName;
    int Port = 0;      // COM number the readings came from
    QDateTime Started; // when the session began (local time)
    int Readings = 0;  // complete lines
};

// Holds a journal for one program: while held, no other instance offers it for recovery. The
// hold ends with the object, or with the process however it ends (a lock file that names a
// process no longer running counts as free).
class TJournalLock
{
public:
    explicit TJournalLock(const QString& journalFile);
    ~TJournalLock();
    TJournalLock(const TJournalLock&) = delete;
    TJournalLock& operator=(const TJournalLock&) = delete;

    bool TryLock();
    void Unlock();
    bool IsLocked() const;
    // After a TryLock that failed: true when another program holds the journal, false when the
    // lock file could not be made at all (no space, no permission).
    bool HeldElsewhere() const;
    QString JournalFile() const { return FJournalFile; }

private:
    QString FJournalFile;
    std::unique_ptr<QLockFile> FLock;
};

// The journal of one measuring session: every reading the session appends to its table is also
// appended to a file in the journal folder (AppPaths::JournalDir()), named after the session's
// start and port ("journal-20261217-101500-COM3.lab"). The file is held (TJournalLock) while the
// session writes it. End() leaves it for recovery; Discard() removes it once its readings are
// safe elsewhere (saved by the user) or cleared on purpose.
class TReadingJournal
{
public:
    // folder: where journals go; empty means AppPaths::JournalDir().
    explicit TReadingJournal(const QString& folder = QString());
    ~TReadingJournal();
    TReadingJournal(const TReadingJournal&) = delete;
    TReadingJournal& operator=(const TReadingJournal&) = delete;

    // Makes a new journal file for a session on port that began at started. False, with
    // ErrorText(), when the folder or the file cannot be made.
    bool Begin(int port, const QDateTime& started);
    bool Active() const { return FAppender.IsOpen(); }
    bool Append(const TMeasureRecord& record);
    // A note or an alarm episode of the readings, its row counting this journal's readings: a
    // line of its own after them (see TCurveNotes::JournalLine). False, with ErrorText(), when
    // it cannot be written, or when the journal holds no reading yet.
    bool AppendNote(const TCurveNote& note);
    bool AppendEpisode(const TAlarmEpisode& episode);
    bool SyncIfDue() { return FAppender.SyncIfDue(); }
    // Syncs, closes and lets go of the file; it stays for recovery.
    void End();
    // Syncs and closes, but hands the hold on the file to the caller (null when there was
    // none): for readings still shown, which no other window may offer meanwhile.
    std::unique_ptr<TJournalLock> EndKeepingHold();
    // Ends and removes the file.
    void Discard();

    QString FileName() const { return FFileName; }
    qint64 Count() const { return FAppender.Count(); }
    QString ErrorText() const { return FError; }

    // --- the journal folder ------------------------------------------------------------------
    static QString Folder(); // AppPaths::JournalDir()
    // File name of a journal for port begun at started (without the folder, without suffix).
    static QString BaseName(int port, const QDateTime& started);
    // Reads port and start time back from a journal's file name; false when it is none.
    static bool ParseName(const QString& fileName, int& port, QDateTime& started);

    // The largest journal a session can honestly leave: a reading every 2 seconds (the shortest
    // sample interval) for a year, each line at most MaxLineBytes. Anything larger named like a
    // journal is something else and is never read.
    static constexpr qint64 MaxLineBytes = 64;
    static constexpr qint64 MaxJournalBytes = MaxLineBytes * (365LL * 24 * 3600 / 2);

    // Journals in folder that no running program holds, oldest first. Journals without a
    // complete reading are removed on the way. Entries named like a journal that are no regular
    // file (a link, a device, a pipe) or larger than MaxJournalBytes are never opened: they
    // go to leftAlone (when given), with the reason, e.g. "journal-...-COM3.lab (a link)".
    static QList<TJournalEntry> Pending(const QString& folder = QString(), QStringList* leftAlone = nullptr);
    // Why fileName is not read as a journal ("a link", "not a regular file", "larger than
    // ..."); empty when it may be read.
    static QString NotReadable(const QString& fileName);
    // Complete lines of a journal: lines ended by a line break that hold a reading.
    static int CompleteReadings(const QString& fileName);
    // Reads the complete lines of a journal into table as group `group` (-1: a new group). A
    // line cut off at the end (power loss in the middle of a write) is left out. A file that
    // NotReadable() refuses is not opened (ReadError, with the reason).
    static TLabFile::TOpenResult Recover(const QString& fileName, TMeasureTable& table, TTempUnit tempUnit,
                                         int group = -1);
    // The notes and alarm episodes kept among the journal's readings (see TCurveNotes); a
    // journal without any, or of an older program, gives none.
    static void RecoverNotes(const QString& fileName, TCurveNotes& notes, const TCurveNotes::TResolve& resolve);
    // Removes a journal (its holder lets go of the lock afterwards); true when it is gone.
    static bool Remove(const QString& fileName);

private:
    QString FFolder;
    QString FFileName;
    QString FError;
    TLabAppender FAppender;
    std::unique_ptr<TJournalLock> FLock;
};
