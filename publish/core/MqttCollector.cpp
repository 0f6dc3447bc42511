/*
 * Stores readings that arrive over MQTT in one .lab file per station, label, day and unit, and
 * writes a reading that arrives again only once. TCollectSource reads the broker address and
 * subscription, and decides which topics are taken. TMqttCollector owns a TMqttClient with a
 * persistent session and hands each message to Handle, which writes readings through
 * TCollectorStore and turns status, alarm and note messages into lines. TCollectorStore keeps one
 * TDayFile per file name, with a limited number open at once. Each TDayFile pairs its .lab file
 * with a .seen file that names the run and sequence number of each line, so TSeqSet can spot
 * repeats. FMutex is taken by Handle, Sync, Finish and the destructor around every use of the
 * store.
 */
#include "publish/core/MqttCollector.h"

#include "common/FileErrors.h"
#include "common/SafeFile.h"
#include "device/core/ThermoProtocol.h"
#include "publish/core/MqttClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// --- TSeqSet ---------------------------------------------------------------------------------

bool TSeqSet::Contains(qint64 seq) const
{
    // upper_bound gives the first range starting after seq, so only the range before it can hold
    // seq. With ranges {1-5, 9-12}, seq 10 finds 9-12 and 10 <= 12 holds; seq 7 finds 1-5 and 7 >
    // 5 fails.
    auto it = FRanges.upper_bound(seq);
    if (it == FRanges.begin())
        return false;
    --it;
    return seq <= it->second;
}

// FRanges stays a map of disjoint, non-touching ranges keyed by their first value, because each
// insert merges with its neighbours. Returns false for a value already held, so FCount counts
// distinct values only.
bool TSeqSet::Insert(qint64 seq)
{
    if (Contains(seq))
        return false;
    ++FCount;
    auto next = FRanges.upper_bound(seq);
    // With ranges {1-5, 7-9}, inserting 6 joins both: next is 7-9, the range before ends at 5, so
    // 1-5 becomes 1-9 and 7-9 is erased.
    const bool joinsNext = next != FRanges.end() && next->first == seq + 1;
    if (next != FRanges.begin()) {
        auto before = std::prev(next);
        if (before->second == seq - 1) {
            before->second = joinsNext ? next->second : seq;
            if (joinsNext)
                FRanges.erase(next);
            return true;
        }
    }
    // No range ends at seq-1. A following range that starts at seq+1 is put back under the key
    // seq, because map keys cannot be changed in place. Otherwise seq becomes a range of its own.
    if (joinsNext) {
        const qint64 last = next->second;
        FRanges.erase(next);
        FRanges.emplace(seq, last);
    } else {
        FRanges.emplace(seq, seq);
    }
    return true;
}

// --- one day's file --------------------------------------------------------------------------

namespace {

// A run's name is kept in the .seen file percent-encoded, so that any text fits on a line.
constexpr int MaxRunLength = 256;

// On Unix, fsync asks the system to put the file's data on the device. Elsewhere only QFile::flush
// is done.
bool SyncToDisk(QFile& file)
{
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    return file.flush();
#endif
}

// Lines of a file (its line feeds), and whether its last line lacks its end.
bool CountLines(const QString& fileName, qint64& lines, bool& cut, QString& error)
{
    // A missing file counts as zero lines and is not an error.
    lines = 0;
    cut = false;
    QFile file(fileName);
    if (!file.exists())
        return true;
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        error = FileErrors::Describe(file, errno);
        return false;
    }
    QByteArray chunk;
    // Starting with a line feed means an empty file does not count as cut.
    char last = '\n';
    // The file is read in 1 MiB chunks, so a large file is never held whole. Only the last byte of
    // each chunk is kept, for the cut check.
    while (!(chunk = file.read(1 << 20)).isEmpty()) {
        lines += chunk.count('\n');
        last = chunk.back();
    }
    if (file.error() != QFileDevice::NoError) {
        error = FileErrors::Describe(file, errno);
        return false;
    }
    // "a\nb" gives one line and cut true. "a\nb\n" gives two lines and cut false.
    cut = last != '\n';
    return true;
}

// One stretch of the .seen file: readings First..Last of a run, one line of the .lab file each.
struct TSeenBlock
{
    QString Run;
    qint64 First = 0;
    qint64 Last = 0;
    // Both ends count: First 3 and Last 7 give 5 readings.
    qint64 Count() const { return Last - First + 1; }
};

} // namespace

// One .lab file and its .seen file. FSeen remembers every run and sequence number written, and it
// survives Suspend and Resume, so a reopened file needs no rereading.
class TCollectorStore::TDayFile
{
public:
    explicit TDayFile(QString name) : FName(std::move(name)), FSeenName(FName + QStringLiteral(".seen")) {}

    // Opens the file (and its folders) and reconciles the .seen file with it; what is worth
    // telling goes to notes.
    bool Open(QStringList& notes, QString& error)
    {
        const QString folder = QFileInfo(FName).absolutePath();
        if (!QDir().mkpath(folder)) {
            error = QStringLiteral("Cannot make the folder \"%1\"").arg(QDir::toNativeSeparators(folder));
            return false;
        }
        qint64 lines = 0;
        bool cut = false;
        // The lines are counted before the .seen file is read, because every check below compares
        // the .seen file against this count.
        if (!CountLines(FName, lines, cut, error)) {
            error = QStringLiteral("Cannot read \"%1\": %2").arg(QDir::toNativeSeparators(FName), error);
            return false;
        }
        std::vector<TSeenBlock> blocks;
        qint64 base = 0;
        const bool seenExists = QFile::exists(FSeenName);
        QString why;
        // When the .seen file cannot be read, every line becomes part of the base. The lines are
        // kept, but none of them is known as a reading.
        if (seenExists && !ReadSeen(blocks, base, why)) {
            notes << QStringLiteral("%1 cannot be read (%2): the readings in %3 are kept, but one of them that "
                                    "arrives again is written again")
                         .arg(Shown(FSeenName), why, Shown(FName));
            blocks.clear();
            base = lines;
        } else if (!seenExists && lines > 0) {
            notes << QStringLiteral("%1 has no %2 beside it: its %3 readings are kept, but one of them that arrives "
                                    "again is written again")
                         .arg(Shown(FName), QFileInfo(FSeenName).fileName())
                         .arg(lines);
            base = lines;
        }
        // Names beyond the lines of the file are of readings whose line never arrived.
        if (base > lines)
            base = lines;
        // room is the number of lines left for the blocks to name. The blocks are walked in order
        // and cut at that count. With 10 lines, base 2, block A 1-5 and block B 1-6: room is 8, A
        // is kept and leaves 3, B is cut to 1-3, and 3 names are dropped.
        qint64 room = lines - base;
        qint64 dropped = 0;
        std::vector<TSeenBlock> kept;
        for (TSeenBlock& b : blocks) {
            if (room <= 0) {
                dropped += b.Count();
                continue;
            }
            if (b.Count() > room) {
                dropped += b.Count() - room;
                b.Last = b.First + room - 1;
            }
            room -= b.Count();
            kept.push_back(b);
        }
        if (dropped > 0)
            notes << QStringLiteral("%1: %2 reading(s) named in %3 never reached the file; each is written when it "
                                    "arrives again")
                         .arg(Shown(FName))
                         .arg(dropped)
                         .arg(QFileInfo(FSeenName).fileName());
        // Lines no block names are added to the base, so the next name written lines up with the
        // next line. Without a .seen file, room is already 0 here.
        if (room > 0 && seenExists) {
            notes << QStringLiteral("%1 holds %2 reading(s) that %3 does not name: they are kept, but one of them that "
                                    "arrives again is written again")
                         .arg(Shown(FName))
                         .arg(room)
                         .arg(QFileInfo(FSeenName).fileName());
            base += room;
        }
        // A line cut off by a crash is ended when the file is opened (TLabAppender): one more line
        // that names no reading.
        if (cut)
            ++base;
        // Only names that survived the reconciling reach FSeen, so a dropped reading is written
        // again when it arrives.
        for (const TSeenBlock& b : kept)
            for (qint64 s = b.First; s <= b.Last; ++s)
                FSeen[b.Run].Insert(s);
        // The .seen file is rewritten whole, compacted and with the corrected base, before any
        // entry is appended to it.
        if (!WriteSeen(kept, base, error))
            return false;
        // It is opened unbuffered for appending, so each entry goes straight to the file and Write
        // can measure and truncate it.
        FSeenFile = std::make_unique<QFile>(FSeenName);
        errno = 0;
        if (!FSeenFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            error = QStringLiteral("Cannot write \"%1\": %2")
                        .arg(QDir::toNativeSeparators(FSeenName), FileErrors::Describe(*FSeenFile, errno));
            return false;
        }
        // The next Write repeats the "@run" line unless its run is the run of the last kept block.
        FRunNamed = !kept.empty();
        FCurrentRun = FRunNamed ? kept.back().Run : QString();
        if (!FLab.Open(FName)) {
            error = FLab.ErrorText();
            return false;
        }
        return true;
    }

    // Closes the files but keeps what they hold in mind, so that opening them again needs no
    // reconciling: nothing else writes them meanwhile.
    void Suspend()
    {
        // With FRunNamed false, the first entry after Resume names its run again. ReadSeen merges
        // the repeated run's stretches, so the file still reads the same.
        FLab.Close();
        FSeenFile.reset();
        FRunNamed = false;
    }
    bool Suspended() const { return !FSeenFile; }
    bool Resume(QString& error)
    {
        FSeenFile = std::make_unique<QFile>(FSeenName);
        errno = 0;
        if (!FSeenFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            error = QStringLiteral("Cannot write \"%1\": %2")
                        .arg(QDir::toNativeSeparators(FSeenName), FileErrors::Describe(*FSeenFile, errno));
            FSeenFile.reset();
            return false;
        }
        if (!FLab.Open(FName)) {
            error = FLab.ErrorText();
            FSeenFile.reset();
            return false;
        }
        return true;
    }

    bool Holds(const QString& run, qint64 seq) const
    {
        const auto it = FSeen.constFind(run);
        return it != FSeen.constEnd() && it->Contains(seq);
    }

    // The reading's name to the .seen file, then its line to the .lab file.
    bool Write(const QString& run, qint64 seq, const TMeasureRecord& record, QString& error)
    {
        // The "@run" line is written when the run changes, and again after a suspend or any failed
        // write.
        QByteArray entry;
        if (!FRunNamed || run != FCurrentRun)
            entry += '@' + QUrl::toPercentEncoding(run) + '\n';
        entry += QByteArray::number(seq) + '\n';
        // The size before the entry is kept, so that a failed write of either file can truncate
        // the entry away.
        const qint64 before = FSeenFile->size();
        errno = 0;
        if (FSeenFile->write(entry) != entry.size()) {
            error = QStringLiteral("Cannot write \"%1\": %2")
                        .arg(QDir::toNativeSeparators(FSeenName), FileErrors::Describe(*FSeenFile, errno));
            // A partial entry is cut off. FRunNamed false makes the next entry name its run again,
            // in case the "@run" line was what got lost.
            FSeenFile->resize(before);
            FRunNamed = false;
            return false;
        }
        FCurrentRun = run;
        FRunNamed = true;
        // The .seen file is synced only in Close (SyncSeen). The .lab file is synced by the
        // appender on its own schedule.
        FSeenUnsynced = true;
        if (!FLab.Append(record)) {
            error = FLab.ErrorText();
            // The line is not there: neither is its name.
            FSeenFile->resize(before);
            FRunNamed = false;
            return false;
        }
        // The pair is remembered only after both files took it, so a reading whose write failed is
        // written when it arrives again.
        FSeen[run].Insert(seq);
        return true;
    }

    // Only the .lab appender is asked here. The .seen file is synced when the file closes.
    bool SyncIfDue(QString& error)
    {
        if (!FLab.SyncIfDue()) {
            error = FLab.ErrorText();
            return false;
        }
        return true;
    }

    // A failure to sync the .seen file while closing is not reported.
    void Close()
    {
        QString ignored;
        SyncSeen(ignored);
        FLab.Close();
        if (FSeenFile)
            FSeenFile->close();
    }

    qint64 LastUse = 0;

private:
    static QString Shown(const QString& name) { return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(name)); }

    // The flag is cleared before the attempt, so a failed sync is not tried again.
    bool SyncSeen(QString& error)
    {
        if (!FSeenUnsynced || !FSeenFile)
            return true;
        FSeenUnsynced = false;
        errno = 0;
        if (!SyncToDisk(*FSeenFile)) {
            error = QStringLiteral("Cannot write \"%1\": %2")
                        .arg(QDir::toNativeSeparators(FSeenName), FileErrors::FromErrno(errno));
            return false;
        }
        return true;
    }

    // The .seen file: "base N" (lines of the .lab file that name no reading), then for each run
    // "@<run>" and its readings in the order of their lines, one number a line or "first-last"
    // for a stretch. A last line without its end was cut off while it was written: its reading's
    // line cannot have followed, so it is left out.
    bool ReadSeen(std::vector<TSeenBlock>& blocks, qint64& base, QString& why) const
    {
        QFile file(FSeenName);
        errno = 0;
        if (!file.open(QIODevice::ReadOnly)) {
            why = FileErrors::Describe(file, errno);
            return false;
        }
        QByteArray bytes = file.readAll();
        // Everything after the last line feed is dropped. With no line feed at all, end is -1 and
        // nothing is left.
        const qsizetype end = bytes.lastIndexOf('\n');
        bytes.truncate(end + 1);
        // After the truncate, the split leaves one empty last element. The loop's i + 1 bound
        // skips it.
        const QList<QByteArray> lines = bytes.split('\n');
        QString run;
        bool haveRun = false;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            const auto bad = [&] {
                why = QStringLiteral("line %1 is not understood").arg(i + 1);
                return false;
            };
            // A "base" line is read wherever it stands, and a later one replaces an earlier one.
            if (line.startsWith("base ")) {
                bool ok = false;
                base = line.mid(5).toLongLong(&ok);
                if (!ok || base < 0)
                    return bad();
            } else if (line.startsWith('@')) {
                run = QUrl::fromPercentEncoding(line.mid(1));
                haveRun = true;
            } else {
                if (!haveRun)
                    return bad();
                // A line is either one number or "first-last". Numbers below 1 and reversed
                // stretches are refused.
                const qsizetype dash = line.indexOf('-');
                bool ok1 = false;
                bool ok2 = true;
                const qint64 first = line.left(dash < 0 ? line.size() : dash).toLongLong(&ok1);
                const qint64 last = dash < 0 ? first : line.mid(dash + 1).toLongLong(&ok2);
                if (!ok1 || !ok2 || first < 1 || last < first)
                    return bad();
                // Stretches that follow on in the same run are joined: "3" then "4-6" under the
                // same run give one block 3-6.
                if (!blocks.empty() && blocks.back().Run == run && blocks.back().Last + 1 == first)
                    blocks.back().Last = last;
                else
                    blocks.push_back({run, first, last});
            }
        }
        return true;
    }

    // Writes the "@run" line only when the run changes. Blocks A 1-3 and A 5 give "@A", "1-3" and
    // "5". TSafeFileWriter writes the new file and commits it as a whole.
    bool WriteSeen(const std::vector<TSeenBlock>& blocks, qint64 base, QString& error) const
    {
        QByteArray bytes = "base " + QByteArray::number(base) + '\n';
        QString run;
        for (qsizetype i = 0; i < qsizetype(blocks.size()); ++i) {
            const TSeenBlock& b = blocks[size_t(i)];
            if (i == 0 || b.Run != run)
                bytes += '@' + QUrl::toPercentEncoding(b.Run) + '\n';
            run = b.Run;
            bytes += QByteArray::number(b.First);
            if (b.Last != b.First)
                bytes += '-' + QByteArray::number(b.Last);
            bytes += '\n';
        }
        TSafeFileWriter writer(FSeenName);
        if (!writer.Open() || !writer.Write(bytes) || !writer.Commit()) {
            error = writer.ErrorText();
            return false;
        }
        return true;
    }

    QString FName;
    QString FSeenName;
    TLabAppender FLab;
    std::unique_ptr<QFile> FSeenFile;
    QString FCurrentRun; // the run the last name in the .seen file belongs to
    bool FRunNamed = false;
    QHash<QString, TSeqSet> FSeen;
    bool FSeenUnsynced = false;
};

// --- TCollectorStore -------------------------------------------------------------------------

TCollectorStore::TCollectorStore(const QString& folder, int maxOpenFiles)
    : FFolder(folder),
      FMaxOpen(qMax(1, maxOpenFiles))
{
}

// Closing syncs each open .seen file, so a store that is merely destroyed still leaves its files
// closed.
TCollectorStore::~TCollectorStore()
{
    Close();
}

// Makes one folder level of any text. Characters that are separators or not allowed in file names,
// and control characters, become '_'. A leading dot also becomes '_', so no level is hidden and
// none is "." or "..".
QString TCollectorStore::PathLevel(const QString& level)
{
    QString name = level;
    for (QChar& c : name) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?')
            || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|')
            || c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    // Within the length of a file name, whole characters only.
    while (name.toUtf8().size() > 200) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    // An empty level becomes "_", so no path level is ever empty.
    return name.isEmpty() ? QStringLiteral("_") : name;
}

// Builds folder/station/label/yyyy-MM-dd_C.lab or _F.lab, so each unit gets its own file. A
// station "a/b" becomes the level "a_b", not two folders.
QString TCollectorStore::FileName(const QString& station, const QString& label, const QDate& date, TTempUnit unit) const
{
    return QDir(FFolder).filePath(
        PathLevel(station) + QLatin1Char('/') + PathLevel(label) + QLatin1Char('/')
        + date.toString(QStringLiteral("yyyy-MM-dd"))
        + (unit == TTempUnit::Fahrenheit ? QStringLiteral("_F.lab") : QStringLiteral("_C.lab")));
}

// Emissivity is passed on as hundredths: 0.95 gives qRound(95.0) = 95.
TMeasureRecord TCollectorStore::Record(const MqttLayout::TReadingMessage& reading)
{
    TMeasureRecord record;
    record.MeaValue = TMeasureTable::KeepValue(reading.Value);
    record.Unit = Temperature::Symbol(reading.Unit);
    record.Ems = ThermoProtocol::FormatEmissivity(qRound(reading.Emissivity * 100));
    record.Date = reading.At.date().toString(QStringLiteral("yyyy-MM-dd"));
    record.Time = reading.At.time().toString(QStringLiteral("HH:mm:ss"));
    return record;
}

// A file that is open is simply marked as used. Otherwise room is made among the open files before
// this one is resumed or opened.
TCollectorStore::TDayFile* TCollectorStore::File(const QString& name, QString& error)
{
    const auto it = FFiles.find(name);
    TDayFile* file = it != FFiles.end() ? it->second.get() : nullptr;
    if (file && !file->Suspended()) {
        file->LastUse = ++FUse;
        return file;
    }
    // Room among the open files: the one unused longest is closed, and what it holds kept in mind
    // (up to four times as many files as are open; the rest are forgotten and read again when
    // they are needed).
    qsizetype open = 0;
    auto oldestOpen = FFiles.end();
    auto oldestSuspended = FFiles.end();
    for (auto i = FFiles.begin(); i != FFiles.end(); ++i) {
        // The oldest file is tracked separately among open and among suspended files, by LastUse.
        auto& oldest = i->second->Suspended() ? oldestSuspended : oldestOpen;
        if (!i->second->Suspended())
            ++open;
        if (oldest == FFiles.end() || i->second->LastUse < oldest->second->LastUse)
            oldest = i;
    }
    // At FMaxOpen open files, the least recently used one is suspended to free a slot.
    if (open >= FMaxOpen && oldestOpen != FFiles.end())
        oldestOpen->second->Suspend();
    // With FMaxOpen 2, a fifth suspended file is not kept beyond eight: the oldest is forgotten,
    // unless it is the one being asked for.
    if (qsizetype(FFiles.size()) - open >= 4 * qsizetype(FMaxOpen) && oldestSuspended != FFiles.end()
        && oldestSuspended->second.get() != file)
        FFiles.erase(oldestSuspended);
    if (file) {
        if (!file->Resume(error))
            return nullptr;
        file->LastUse = ++FUse;
        return file;
    }
    auto made = std::make_unique<TDayFile>(name);
    // A new or forgotten file is reconciled with its .seen file. What is worth telling goes to
    // FNotes.
    if (!made->Open(FNotes, error))
        return nullptr;
    made->LastUse = ++FUse;
    return FFiles.emplace(name, std::move(made)).first->second.get();
}

// A reading is refused before any file is touched. Otherwise its file decides whether it is new, a
// duplicate, or fails to be written.
TCollectorStore::TResult TCollectorStore::Add(const QString& station, const QString& label,
                                              const MqttLayout::TReadingMessage& reading)
{
    TResult result;
    if (reading.Run.size() > MaxRunLength) {
        result.Outcome = TOutcome::Refused;
        result.Error = QStringLiteral("\"run\" is longer than %1 characters").arg(MaxRunLength);
        return result;
    }
    // The test is written negated, so NaN is refused as well.
    if (!(reading.Emissivity > 0 && reading.Emissivity <= 1)) {
        result.Outcome = TOutcome::Refused;
        result.Error = QStringLiteral("\"emissivity\" is not above 0 and at most 1: %1")
                           .arg(QString::number(reading.Emissivity, 'g', 6));
        return result;
    }
    result.File = FileName(station, label, reading.At.date(), reading.Unit);
    TDayFile* file = File(result.File, result.Error);
    if (!file)
        return result;
    // Duplicates are looked for only within this file, that is, this station, label, day and unit.
    if (file->Holds(reading.Run, reading.Seq)) {
        result.Outcome = TOutcome::Duplicate;
        return result;
    }
    if (file->Write(reading.Run, reading.Seq, Record(reading), result.Error))
        result.Outcome = TOutcome::Written;
    return result;
}

// Every file is tried even after one fails. Each error becomes a note.
bool TCollectorStore::SyncIfDue()
{
    bool ok = true;
    for (auto& [name, file] : FFiles) {
        QString error;
        if (!file->SyncIfDue(error)) {
            FNotes << error;
            ok = false;
        }
    }
    return ok;
}

void TCollectorStore::Close()
{
    // Each file syncs its .seen file as it closes. All entries are then forgotten.
    for (auto& [name, file] : FFiles)
        file->Close();
    FFiles.clear();
}

// The swap hands over the notes and leaves FNotes empty.
QStringList TCollectorStore::TakeNotes()
{
    QStringList notes;
    notes.swap(FNotes);
    return notes;
}

// --- TCollectSource --------------------------------------------------------------------------

bool ParseCollectSource(const QString& url, TCollectSource& source, QString& error)
{
    // The source is reset first, so a failed parse leaves no part of an earlier one.
    source = TCollectSource();
    QString rest;
    if (url.startsWith(QLatin1String("mqtt://"), Qt::CaseInsensitive)) {
        rest = url.mid(7);
    } else if (url.startsWith(QLatin1String("mqtts://"), Qt::CaseInsensitive)) {
        rest = url.mid(8);
        // mqtts turns TLS on and changes the default port to 8883. A port in the address still
        // overrides it.
        source.Broker.Tls = true;
        source.Broker.Port = 8883;
    } else {
        error = QStringLiteral("the broker is given as mqtt://HOST[:PORT]/TOPICS or mqtts://HOST[:PORT]/TOPICS");
        return false;
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString authority = slash < 0 ? rest : rest.left(slash);
    source.Filter = slash < 0 ? QString() : rest.mid(slash + 1);
    // An '@' means a user or password was put in the address, and that is refused.
    if (authority.contains(QLatin1Char('@'))) {
        error = QStringLiteral("no user or password in the address: give the user with --user and the password in "
                               "a file with --password-file");
        return false;
    }
    QString host = authority;
    QString port;
    // A bracketed host is an IPv6 address: "[::1]:1883" gives host "::1" and port "1883".
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0) {
            error = QStringLiteral("the address %1 lacks its \"]\"").arg(authority);
            return false;
        }
        host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':'))) {
                error = QStringLiteral("\"%1\" is not a broker's address").arg(authority);
                return false;
            }
            port = after.mid(1);
        }
    } else if (authority.contains(QLatin1Char(':'))) {
        // An unbracketed host ends at the first colon.
        host = authority.left(authority.indexOf(QLatin1Char(':')));
        port = authority.mid(host.size() + 1);
    }
    if (host.isEmpty()) {
        error = QStringLiteral("no broker in the address");
        return false;
    }
    // port stays null when the address gives none, which keeps the default port.
    if (!port.isNull()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        // A leading '+' is refused, because toInt would accept it.
        if (!ok || number < 1 || number > 65535 || port.startsWith(QLatin1Char('+'))) {
            error = QStringLiteral("\"%1\" is not a port (1 to 65535)").arg(port);
            return false;
        }
        source.Broker.Port = number;
    }
    source.Broker.Host = host;
    // No filter, or only "/", subscribes to every topic.
    if (source.Filter.isEmpty() || source.Filter == QLatin1String("/"))
        source.Filter = QStringLiteral("#");
    const QStringList levels = source.Filter.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const QString& level = levels[i];
        // "+" may only stand alone as a level, and "#" only alone as the last level, so "a/b#" and
        // "a/#/b" are refused.
        const bool wildcardOk = level == QLatin1String("+") || (level == QLatin1String("#") && i == levels.size() - 1);
        if ((level.contains(QLatin1Char('+')) || level.contains(QLatin1Char('#'))) && !wildcardOk) {
            error = QStringLiteral("\"%1\" is no subscription: \"+\" stands for a whole level, \"#\" only for the "
                                   "last one")
                        .arg(source.Filter);
            return false;
        }
    }
    return true;
}

// Takes a topic only when it parses into its parts, has at least as many prefix levels as the
// filter, and has one of the four kinds.
bool TCollectSource::Accepts(const QString& topic, MqttLayout::TTopic& parts) const
{
    if (!MqttLayout::ParseTopic(topic, parts))
        return false;
    const QStringList filter = Filter.split(QLatin1Char('/'));
    // The levels of the filter that stand for the prefix: all before a "#", or all but the last
    // three of a filter without one.
    const qsizetype prefixLevels = filter.back() == QLatin1String("#") ? filter.size() - 1
                                                                       : qMax<qsizetype>(0, filter.size() - 3);
    // The filter "plant/#" needs 1 prefix level, "plant/+/+/reading" also needs 1 (4 - 3), and "#"
    // needs none.
    const qsizetype topicPrefixLevels = parts.Prefix.isEmpty() ? 0 : parts.Prefix.count(QLatin1Char('/')) + 1;
    if (topicPrefixLevels < prefixLevels)
        return false;
    return parts.Kind == QLatin1String(MqttLayout::ReadingKind) || parts.Kind == QLatin1String(MqttLayout::StatusKind)
           || parts.Kind == QLatin1String(MqttLayout::AlarmKind) || parts.Kind == QLatin1String(MqttLayout::NoteKind);
}

// --- TMqttCollector --------------------------------------------------------------------------

namespace {

QString TimeText(const QDateTime& at)
{
    // Converting to its own offset makes the text carry that offset as a number, with
    // milliseconds.
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString UnitLetter(TTempUnit unit)
{
    return unit == TTempUnit::Fahrenheit ? QStringLiteral("F") : QStringLiteral("C");
}

// Caps how many distinct foreign topics are remembered and reported, so the set cannot grow
// without bound.
constexpr int MaxForeignSaid = 1000;

} // namespace

TMqttCollector::TMqttCollector(const TOptions& options, QObject* parent)
    : QObject(parent),
      FOptions(options),
      FStore(options.Folder, options.MaxOpenFiles)
{
    // CleanSession false asks the broker to keep messages published while the collector was away.
    // That needs a fixed ClientId.
    TMqttClient::TOptions client;
    client.Settings = options.Source.Broker;
    client.Password = options.Password;
    client.ClientId = options.ClientId;
    client.CleanSession = false;
    // A collector catches up soon after the broker is back.
    client.RetryMs = 500;
    client.MaxRetryMs = 5000;
    client.OnMessage = [this](const QString& topic, const QByteArray& payload, bool retained) {
        Handle(topic, payload, retained);
    };
    FClient = std::make_unique<TMqttClient>(client);
    connect(FClient.get(), &TMqttClient::connected, this, &TMqttCollector::Connected);
    // Finish is queued, never run inside the client's signal, since Finish destroys the client.
    connect(FClient.get(), &TMqttClient::disconnected, this, [this] {
        // Not from within the client's own signal: Finish lets go of the client.
        if (FStopping)
            QTimer::singleShot(0, this, &TMqttCollector::Finish);
    });
    connect(FClient.get(), &TMqttClient::errorText, this, &TMqttCollector::Error);
    // Often, so that the files due are few each time (TLabAppender::SyncIfDue).
    FSyncTimer.setInterval(250);
    connect(&FSyncTimer, &QTimer::timeout, this, &TMqttCollector::Sync);
}

// The client goes first, so Handle cannot run while the store closes.
TMqttCollector::~TMqttCollector()
{
    // No message is handed over once the client is gone.
    FClient.reset();
    const std::lock_guard lock(FMutex);
    FStore.Close();
}

// Subscribing before Start makes the subscription part of the first connection and of every
// reconnection.
void TMqttCollector::Start()
{
    FClient->Subscribe(FOptions.Source.Filter, 1);
    FClient->Start();
    FSyncTimer.start();
}

// A second call does nothing. Finish comes at once, or after StopWaitMs when there was a
// connection whose messages may still arrive.
void TMqttCollector::Stop()
{
    if (FStopping)
        return;
    FStopping = true;
    if (!FClient) {
        QTimer::singleShot(0, this, &TMqttCollector::Finish);
        return;
    }
    const bool wasConnected = FClient->IsConnected();
    FClient->Stop();
    // The messages the client handed over before it let go come first; then the files close.
    if (wasConnected)
        QTimer::singleShot(FOptions.StopWaitMs, this, &TMqttCollector::Finish);
    else
        QTimer::singleShot(0, this, &TMqttCollector::Finish);
}

// Finish can be reached from Stop's timer and from the disconnected handler alike. FFinished makes
// the second call return.
void TMqttCollector::Finish()
{
    if (FFinished)
        return;
    // The messages handed over until the connection ended are written; then no more come.
    FClient.reset();
    {
        const std::lock_guard lock(FMutex);
        FFinished = true;
        FSyncTimer.stop();
        FStore.Close();
        SayNotes();
    }
    emit stopped();
}

void TMqttCollector::Connected()
{
    // The first connection and later ones are told apart for the message. FUnreachableSaid is
    // reset, so the next outage is reported again.
    emit problem(FEverConnected ? QStringLiteral("connected to the broker again")
                                : QStringLiteral("connected to the broker"));
    FUnreachableSaid = false;
    FEverConnected = true;
}

// While stopping, errors are ignored. Any error other than an unreachable broker is fatal.
void TMqttCollector::Error(const QString& text)
{
    if (FStopping)
        return;
    if (text.startsWith(QLatin1String("Broker unreachable"))) {
        // Said once per outage; the client tries again by itself.
        if (!FUnreachableSaid)
            emit problem(text + QStringLiteral("; trying again"));
        FUnreachableSaid = true;
        return;
    }
    emit failed(text);
    Stop();
}

// Notes are said while FMutex is held. The failure is reported and Stop runs only after the lock
// is released.
void TMqttCollector::Sync()
{
    bool ok = true;
    {
        const std::lock_guard lock(FMutex);
        ok = FStore.SyncIfDue();
        SayNotes();
    }
    if (!ok) {
        emit failed(QStringLiteral("the collected files cannot be written to disk"));
        Stop();
    }
}

// Callers hold FMutex, because the store is shared with Handle.
void TMqttCollector::SayNotes()
{
    for (const QString& note : FStore.TakeNotes())
        emit problem(note);
}

// Takes FMutex for the whole message. Once Finish has run, messages are dropped.
void TMqttCollector::Handle(const QString& topic, const QByteArray& payload, bool retained)
{
    const std::lock_guard lock(FMutex);
    if (FFinished)
        return;
    const QDateTime received = QDateTime::currentDateTime();
    MqttLayout::TTopic parts;
    if (!FOptions.Source.Accepts(topic, parts)) {
        ++FSkipped;
        // Each unknown topic is reported once, up to MaxForeignSaid topics. FSkipped still counts
        // every message.
        if (FForeignSaid.size() < MaxForeignSaid && !FForeignSaid.contains(topic)) {
            FForeignSaid.insert(topic);
            emit problem(QStringLiteral("%1: not a topic of readings (PREFIX/STATION/LABEL/reading, status, alarm or "
                                        "note), ignored")
                             .arg(topic));
        }
        return;
    }
    const QString who = parts.Station + QLatin1Char('/') + parts.Label;
    QString error;
    if (parts.Kind == QLatin1String(MqttLayout::ReadingKind)) {
        MqttLayout::TReadingMessage reading;
        if (!MqttLayout::DecodeReading(payload, reading, &error)) {
            ++FSkipped;
            emit problem(QStringLiteral("%1: not a reading (%2), skipped").arg(topic, error));
            return;
        }
        // Notes are said right away, so a reconciling note comes before the outcome of this
        // reading.
        const TCollectorStore::TResult r = FStore.Add(parts.Station, parts.Label, reading);
        SayNotes();
        switch (r.Outcome) {
        case TCollectorStore::TOutcome::Written:
            ++FWritten;
            emit readingWritten(parts.Station, parts.Label, reading, r.File, received);
            break;
        case TCollectorStore::TOutcome::Duplicate:
            ++FDuplicates;
            break;
        case TCollectorStore::TOutcome::Refused:
            ++FSkipped;
            emit problem(QStringLiteral("%1: not a reading (%2), skipped").arg(topic, r.Error));
            break;
        case TCollectorStore::TOutcome::Failed:
            emit failed(QStringLiteral("%1; reading %2 of run %3 from %4 is not written")
                            .arg(r.Error)
                            .arg(reading.Seq)
                            .arg(reading.Run, who));
            // Queued, so Stop runs later on this object's thread, not inside Handle while FMutex
            // is held.
            QMetaObject::invokeMethod(this, &TMqttCollector::Stop, Qt::QueuedConnection);
            break;
        }
    } else if (parts.Kind == QLatin1String(MqttLayout::StatusKind)) {
        MqttLayout::TStationState state{};
        QDateTime at;
        if (!MqttLayout::DecodeStatus(payload, state, at, &error)) {
            ++FSkipped;
            emit problem(QStringLiteral("%1: not a status (%2), skipped").arg(topic, error));
            return;
        }
        // A retained status is marked as the last one the broker kept, not a fresh one.
        emit line(QStringLiteral("%1 %2 status %3%4")
                      .arg(TimeText(at), who, MqttLayout::StateText(state),
                           retained ? QStringLiteral(" (as last published)") : QString()));
    } else if (parts.Kind == QLatin1String(MqttLayout::AlarmKind)) {
        MqttLayout::TAlarmMessage alarm;
        if (!MqttLayout::DecodeAlarm(payload, alarm, &error)) {
            ++FSkipped;
            emit problem(QStringLiteral("%1: not an alarm (%2), skipped").arg(topic, error));
            return;
        }
        emit line(QStringLiteral("%1 %2 alarm %3 %4: %5 %6 (limit %7 %6), reading %8 of run %9")
                      .arg(TimeText(alarm.At), who, MqttLayout::AlarmText(alarm.Limit),
                           alarm.Begin ? QStringLiteral("begins") : QStringLiteral("ends"),
                           TMeasureTable::FormatStandard(alarm.Value), UnitLetter(alarm.Unit),
                           TMeasureTable::FormatStandard(alarm.Threshold))
                      .arg(alarm.Seq)
                      .arg(alarm.Run));
    } else {
        MqttLayout::TNoteMessage note;
        if (!MqttLayout::DecodeNote(payload, note, &error)) {
            ++FSkipped;
            emit problem(QStringLiteral("%1: not a note (%2), skipped").arg(topic, error));
            return;
        }
        QString text = note.Text;
        // Line breaks in a note become spaces, so each note takes one line.
        text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        emit line(QStringLiteral("%1 %2 note: %3").arg(TimeText(note.At), who, text));
    }
}
