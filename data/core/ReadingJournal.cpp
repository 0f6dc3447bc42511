#include "data/core/ReadingJournal.h"

#include "common/AppPaths.h"
#include "common/FileErrors.h"
#include "common/LegacyCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const char* const kMark = "\xEF\xBB\xBF";

bool SyncToDisk(QFile& file)
{
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    return file.flush();
#endif
}

// Why no file can be made and written in folder, found by trying: "No space left on device",
// "Permission denied", ...
QString WhyNoFile(const QString& folder)
{
    QFile probe(QDir(folder).filePath(QStringLiteral(".journal-probe-%1").arg(QCoreApplication::applicationPid())));
    errno = 0;
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return FileErrors::Describe(probe, errno);
    errno = 0;
    const QByteArray line(int(TReadingJournal::MaxLineBytes), ' ');
    const bool written = probe.write(line) == line.size() && SyncToDisk(probe);
    const QString reason = written ? QString() : FileErrors::Describe(probe, errno);
    probe.close();
    probe.remove();
    return reason.isEmpty() ? QStringLiteral("the lock file cannot be made") : reason;
}

} // namespace

// --- TLabAppender ----------------------------------------------------------------------------

TLabAppender::TLabAppender() = default;

TLabAppender::~TLabAppender()
{
    Close();
}

bool TLabAppender::Fail(const QString& reason)
{
    FError = QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(FFileName), reason);
    return false;
}

bool TLabAppender::Open(const QString& fileName)
{
    Close();
    FFileName = fileName;
    FError.clear();
    FCount = 0;
    FUnsynced = false;
    auto file = std::make_unique<QFile>(fileName);
    // Unbuffered: every line reaches the system with its own write, nothing waits in a buffer.
    errno = 0;
    if (!file->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return Fail(FileErrors::Describe(*file, errno));
    const qint64 size = file->size();
    FEmpty = size == 0;
    if (size > 0) {
        // A line cut off by a crash gets its own end, so the next reading starts a line.
        char last = 0;
        if (!file->seek(size - 1) || file->read(&last, 1) != 1)
            return Fail(FileErrors::Describe(*file, errno));
        if (last != '\n' && file->write("\r\n", 2) != 2)
            return Fail(FileErrors::Describe(*file, errno));
        if (!file->seek(0)) // reads the mark below; writes still go to the end (Append)
            return Fail(FileErrors::Describe(*file, errno));
        FUtf8 = file->read(3) == QByteArray(kMark);
    } else {
        FUtf8 = false;
    }
    FSize = file->size();
    FCutLine = false;
    FFile = std::move(file);
    FSinceSync.start();
    return true;
}

bool TLabAppender::IsOpen() const
{
    return FFile != nullptr;
}

QByteArray TLabAppender::EncodeLine(const TMeasureRecord& record, bool withMark)
{
    TMeasureTable one;
    one.Append(record.Unit, record.Ems, record.Date, record.Time, record.MeaValue, 0);
    QByteArray bytes = TLabFile::Encode(one, -1);
    if (!withMark && bytes.startsWith(kMark))
        bytes.remove(0, 3);
    return bytes;
}

bool TLabAppender::Append(const TMeasureRecord& record)
{
    if (!FFile)
        return Fail(QStringLiteral("the file is not open"));
    QByteArray line = EncodeLine(record, FEmpty);
    if (FEmpty)
        FUtf8 = line.startsWith(kMark);
    else if (FUtf8 && !LegacyCodec::IsValidUtf8(line))
        line = LegacyCodec::FromLegacy(line).toUtf8(); // a UTF-8 file stays UTF-8
    if (!WriteLine(line))
        return false;
    ++FCount;
    return SyncIfDue();
}

bool TLabAppender::AppendLine(const QByteArray& line)
{
    if (!FFile)
        return Fail(QStringLiteral("the file is not open"));
    // The first line decides the file's encoding: it is a reading's.
    if (FEmpty)
        return Fail(QStringLiteral("no reading in the file yet"));
    return WriteLine(line) && SyncIfDue();
}

bool TLabAppender::WriteLine(QByteArray line)
{
    if (FCutLine) {
        // The part of an earlier line is still there: removed now, or at least ended.
        DropCutLine();
        if (FCutLine)
            line.prepend("\r\n");
    }
    errno = 0;
    const qint64 written = FFile->write(line);
    if (written != line.size()) {
        const QString reason = FileErrors::Describe(*FFile, errno);
        DropCutLine();
        return Fail(reason);
    }
    FSize += written;
    FCutLine = false;
    FEmpty = false;
    if (!FUnsynced)
        FOldestUnsynced.start();
    FUnsynced = true;
    return true;
}

void TLabAppender::DropCutLine()
{
    // The file ends with the complete lines again; a disk that is full still lets a file
    // shrink. Where it does not, the next line begins with a line end of its own.
    FCutLine = !FFile->resize(FSize);
}

bool TLabAppender::SyncIfDue()
{
    if (!FUnsynced)
        return true;
    if (FSinceSync.elapsed() < SyncIntervalMs && FOldestUnsynced.elapsed() < SyncIntervalMs / 2)
        return true;
    return Sync();
}

bool TLabAppender::Sync()
{
    if (!FFile || !FUnsynced)
        return true;
    FSinceSync.start();
    FUnsynced = false;
    errno = 0;
    if (!SyncToDisk(*FFile))
        return Fail(FileErrors::FromErrno(errno));
    return true;
}

void TLabAppender::Close()
{
    if (!FFile)
        return;
    Sync();
    FFile->close();
    FFile.reset();
}

// --- TJournalLock ----------------------------------------------------------------------------

TJournalLock::TJournalLock(const QString& journalFile)
    : FJournalFile(journalFile),
      FLock(std::make_unique<QLockFile>(journalFile + QStringLiteral(".lock")))
{
    // A lock is never taken for stale because of its age: a measurement runs for hours. It is
    // stale only when the process that holds it is gone.
    FLock->setStaleLockTime(0);
}

TJournalLock::~TJournalLock() = default;

bool TJournalLock::TryLock()
{
    return FLock->isLocked() || FLock->tryLock(0);
}

void TJournalLock::Unlock()
{
    FLock->unlock();
}

bool TJournalLock::IsLocked() const
{
    return FLock->isLocked();
}

bool TJournalLock::HeldElsewhere() const
{
    return FLock->error() == QLockFile::LockFailedError;
}

// --- TReadingJournal -------------------------------------------------------------------------

TReadingJournal::TReadingJournal(const QString& folder) : FFolder(folder.isEmpty() ? Folder() : folder) {}

TReadingJournal::~TReadingJournal()
{
    End();
}

QString TReadingJournal::Folder()
{
    return AppPaths::JournalDir();
}

QString TReadingJournal::BaseName(int port, const QDateTime& started)
{
    return QStringLiteral("journal-%1-COM%2").arg(started.toString(QStringLiteral("yyyyMMdd-HHmmss"))).arg(port);
}

bool TReadingJournal::ParseName(const QString& fileName, int& port, QDateTime& started)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^journal-(\d{8}-\d{6})-COM(\d{1,6})(-\d+)?\.lab$)"));
    const QRegularExpressionMatch m = pattern.match(QFileInfo(fileName).fileName());
    if (!m.hasMatch())
        return false;
    started = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
    port = m.captured(2).toInt();
    return started.isValid();
}

bool TReadingJournal::Begin(int port, const QDateTime& started)
{
    End();
    FError.clear();
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(FFolder).toStdString()), made);
    if (made || !QFileInfo(FFolder).isDir()) {
        FError = QStringLiteral("Cannot make the folder \"%1\": %2")
                     .arg(QDir::toNativeSeparators(FFolder),
                          made ? FileErrors::FromErrno(made.value()) : FileErrors::FromErrno(ENOTDIR));
        return false;
    }
    const QString base = QDir(FFolder).filePath(BaseName(port, started));
    // Two sessions begun in the same second (two forms, or Stop and Start) get files of their own.
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? base + QStringLiteral(".lab") : QStringLiteral("%1-%2.lab").arg(base).arg(n);
        if (QFileInfo::exists(name))
            continue;
        auto lock = std::make_unique<TJournalLock>(name);
        if (!lock->TryLock()) {
            if (lock->HeldElsewhere())
                continue;
            // Not taken by another program: no file can be made there (no space, no permission).
            FError = QStringLiteral("Cannot make a journal file in \"%1\": %2")
                         .arg(QDir::toNativeSeparators(FFolder), WhyNoFile(FFolder));
            return false;
        }
        if (QFileInfo::exists(name))
            continue;
        if (!FAppender.Open(name)) {
            FError = FAppender.ErrorText();
            lock->Unlock();
            return false;
        }
        FFileName = name;
        FLock = std::move(lock);
        return true;
    }
    FError = QStringLiteral("Cannot make a journal file in \"%1\"").arg(QDir::toNativeSeparators(FFolder));
    return false;
}

bool TReadingJournal::AppendNote(const TCurveNote& note)
{
    if (!FAppender.AppendLine(TCurveNotes::JournalLine(note))) {
        FError = FAppender.ErrorText();
        return false;
    }
    return true;
}

bool TReadingJournal::AppendEpisode(const TAlarmEpisode& episode)
{
    if (!FAppender.AppendLine(TCurveNotes::JournalLine(episode))) {
        FError = FAppender.ErrorText();
        return false;
    }
    return true;
}

bool TReadingJournal::Append(const TMeasureRecord& record)
{
    if (!FAppender.Append(record)) {
        FError = FAppender.ErrorText();
        return false;
    }
    return true;
}

void TReadingJournal::End()
{
    EndKeepingHold();
}

std::unique_ptr<TJournalLock> TReadingJournal::EndKeepingHold()
{
    FAppender.Close();
    return std::move(FLock);
}

void TReadingJournal::Discard()
{
    const QString name = FFileName;
    FAppender.Close();
    if (!name.isEmpty())
        QFile::remove(name);
    FLock.reset(); // the lock file goes with the lock
    FFileName.clear();
}

int TReadingJournal::CompleteReadings(const QString& fileName)
{
    TMeasureTable table;
    return Recover(fileName, table, TMeasureTable::Celsius).Records;
}

QString TReadingJournal::NotReadable(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (info.isSymLink())
        return QStringLiteral("a link");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (info.size() > MaxJournalBytes)
        return QStringLiteral("larger than any journal (%1 bytes)").arg(info.size());
    if (!info.isReadable())
        return QStringLiteral("not readable");
    return QString();
}

QList<TJournalEntry> TReadingJournal::Pending(const QString& folder, QStringList* leftAlone)
{
    const QDir dir(folder.isEmpty() ? Folder() : folder);
    QList<TJournalEntry> entries;
    // Devices, pipes and links too, so that each is said, not only left out.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("journal-*.lab")},
                                                  QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QFileInfo& info : files) {
        TJournalEntry e;
        e.FileName = info.absoluteFilePath();
        if (!ParseName(e.FileName, e.Port, e.Started))
            continue;
        // Only what a session can have written is opened: a link to a device that never ends
        // (or a file of many gigabytes) would take the program's memory and time for ever.
        const QString why = NotReadable(e.FileName);
        if (!why.isEmpty()) {
            if (leftAlone)
                *leftAlone << QStringLiteral("%1 (%2)").arg(info.fileName(), why);
            continue;
        }
        TJournalLock lock(e.FileName);
        if (!lock.TryLock())
            continue; // a running program writes or shows it
        e.Readings = CompleteReadings(e.FileName);
        if (e.Readings == 0) {
            QFile::remove(e.FileName);
            continue;
        }
        entries << e;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TJournalEntry& a, const TJournalEntry& b) { return a.Started < b.Started; });
    return entries;
}

TLabFile::TOpenResult TReadingJournal::Recover(const QString& fileName, TMeasureTable& table, TTempUnit tempUnit,
                                               int group)
{
    const QString why = NotReadable(fileName);
    QFile file(fileName);
    errno = 0;
    if (!why.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        TLabFile::TOpenResult r;
        r.Error = TLabFile::TError::ReadError;
        r.ErrorText = QStringLiteral("Cannot read \"%1\": %2")
                          .arg(QDir::toNativeSeparators(fileName),
                               why.isEmpty() ? FileErrors::Describe(file, errno) : why);
        return r;
    }
    // Never more than a journal can hold, whatever the file turned into since it was looked at.
    QByteArray bytes = file.read(std::min(file.size(), MaxJournalBytes));
    // A line without its end was being written when the program or the machine stopped.
    bytes.truncate(bytes.lastIndexOf('\n') + 1);
    return TLabFile::OpenBytes(bytes, table, tempUnit, group);
}

void TReadingJournal::RecoverNotes(const QString& fileName, TCurveNotes& notes, const TCurveNotes::TResolve& resolve)
{
    QFile file(fileName);
    if (!NotReadable(fileName).isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    // A block at a time: only the lines of notes are kept.
    constexpr qint64 BlockBytes = 1 << 20;
    QByteArray carry;
    QByteArray entries;
    qint64 left = MaxJournalBytes;
    while (left > 0) {
        const QByteArray block = file.read(std::min(left, BlockBytes));
        if (block.isEmpty())
            break;
        left -= block.size();
        carry += block;
        const qsizetype end = carry.lastIndexOf('\n');
        if (end < 0)
            continue;
        for (const QByteArray& line : carry.left(end + 1).split('\n'))
            if (line.startsWith('#'))
                entries += line + '\n';
        carry.remove(0, end + 1);
    }
    TCurveNotes::ReadJournal(entries, notes, resolve);
}

bool TReadingJournal::Remove(const QString& fileName)
{
    return QFile::remove(fileName) || !QFileInfo::exists(fileName);
}
