/*
 * Keeps messages in an append-only line file, with a ".done" file holding the acknowledged offset
 * and a lock file that keeps a second outbox off the same path. Open rebuilds the counts from the
 * first unacknowledged byte and trims a torn last line. Append writes at FEnd, Next reads from
 * FCursor and records each handed-out line in FOut in file order, and Acknowledge moves FDone only
 * across acknowledged entries at the front of FOut, so FDone <= FCursor <= FEnd holds. Rewind
 * drops FOut and moves the cursor back to FDone.
 */
#include "PublishOutbox.h"

namespace {

// Bytes a payload keeps as they are in the file (a JSON object stays readable).
const QByteArray PayloadKept = QByteArrayLiteral("{}[]\":,.+ ");

QString DoneFileName(const QString& path)
{
    return path + QStringLiteral(".done");
}

} // namespace

TPublishOutbox::~TPublishOutbox()
{
    Close();
}

bool TPublishOutbox::Open(const QString& path)
{
    Close();
    FError.clear();
    FDone = FCursor = FEnd = FWaiting = FWaitingReadings = 0;
    FOut.clear();
    FLock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    FLock->setStaleLockTime(0); // a lock is stale only when its program is gone
    // A timeout of 0 makes this return at once instead of waiting for the other holder.
    if (!FLock->tryLock(0)) {
        FError = FLock->error() == QLockFile::LockFailedError
                     ? QStringLiteral("The outbox %1 is in use by another publisher").arg(path)
                     : QStringLiteral("The outbox %1 cannot be written (no lock file beside it)").arg(path);
        FLock.reset();
        return false;
    }
    FFile.setFileName(path);
    if (!FFile.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        FError = QStringLiteral("The outbox %1 cannot be written: %2").arg(path, FFile.errorString());
        FLock.reset();
        return false;
    }
    FDoneFile.setFileName(DoneFileName(path));
    if (!FDoneFile.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        FError =
            QStringLiteral("The outbox %1 cannot be written: %2").arg(FDoneFile.fileName(), FDoneFile.errorString());
        FFile.close();
        FLock.reset();
        return false;
    }
    // How far an earlier outbox got; anything doubtful counts as not acknowledged (sent twice
    // rather than lost).
    const qint64 size = FFile.size();
    bool ok = false;
    // A ".done" text that is not a number, is negative or points past the end restarts from 0. For
    // example, 25 with a 20-byte file gives 0.
    qint64 done = FDoneFile.readAll().trimmed().toLongLong(&ok);
    if (!ok || done < 0 || done > size)
        done = 0;
    if (done > 0) {
        // A valid offset sits just after a newline. For example, done = 40 needs byte 39 to be
        // '\n'; otherwise it points inside a line and everything is sent again.
        FFile.seek(done - 1);
        if (FFile.read(1) != "\n")
            done = 0;
    }
    // Counts what waits and drops a line a crash cut short.
    qint64 end = done;
    FFile.seek(done);
    while (!FFile.atEnd()) {
        // A line longer than the read limit comes back without its '\n' and ends the count like a
        // torn line.
        const QByteArray line = FFile.readLine(1 << 20);
        if (!line.endsWith('\n'))
            break;
        end += line.size();
        ++FWaiting;
        if (line.startsWith("r\t"))
            ++FWaitingReadings;
    }
    // Only bytes past the last complete line are cut, so a file that ends cleanly is left
    // untouched.
    if (end < size && !Truncate(end)) {
        FError = QStringLiteral("The outbox %1 cannot be written: %2").arg(path, FFile.errorString());
        FFile.close();
        FDoneFile.close();
        FLock.reset();
        return false;
    }
    FDevice = &FFile;
    FDone = FCursor = done;
    FEnd = end;
    // Rewrites ".done" in its fixed form at once, including when the stored value was rejected
    // above.
    SaveDone();
    return true;
}

// No lock and no ".done" file here, so SaveDone does nothing while in memory.
void TPublishOutbox::OpenInMemory()
{
    Close();
    FDone = FCursor = FEnd = FWaiting = FWaitingReadings = 0;
    FOut.clear();
    FBuffer.setData(QByteArray());
    FBuffer.open(QIODevice::ReadWrite);
    FDevice = &FBuffer;
}

bool TPublishOutbox::Truncate(qint64 size)
{
    if (FDevice == &FBuffer) {
        FBuffer.buffer().truncate(size);
        return true;
    }
    return FFile.resize(size);
}

bool TPublishOutbox::Append(const QString& topic, const QByteArray& payload, bool reading)
{
    if (FDevice == nullptr) {
        FError = QStringLiteral("The outbox is not open");
        return false;
    }
    // The format is "r\t<topic>\t<payload>\n". Percent-encoding turns tabs and newlines inside the
    // fields into escapes, so split('\t') and the line end stay unambiguous.
    QByteArray line = reading ? QByteArrayLiteral("r\t") : QByteArrayLiteral("o\t");
    line += topic.toUtf8().toPercentEncoding("/ ");
    line += '\t';
    line += payload.toPercentEncoding(PayloadKept);
    line += '\n';
    // On a failed or short write the device is cut back to FEnd, so no partial line stays, and the
    // counts are left unchanged.
    if (!FDevice->seek(FEnd) || FDevice->write(line) != line.size()) {
        FError = QStringLiteral("The outbox %1 cannot be written: %2").arg(FFile.fileName(), FDevice->errorString());
        Truncate(FEnd);
        return false;
    }
    FEnd += line.size();
    ++FWaiting;
    if (reading)
        ++FWaitingReadings;
    return true;
}

bool TPublishOutbox::ReadLineAt(qint64 offset, QByteArray& line)
{
    if (FDevice == nullptr || !FDevice->seek(offset))
        return false;
    line = FDevice->readLine(1 << 20);
    return line.endsWith('\n');
}

bool TPublishOutbox::Next(TEntry& entry)
{
    while (FCursor < FEnd) {
        QByteArray line;
        if (!ReadLineAt(FCursor, line))
            return false;
        // The id is the offset just past the line. For example, a 30-byte line at offset 0 gets id
        // 30.
        FCursor += line.size();
        line.chop(1);
        const QList<QByteArray> fields = line.split('\t');
        const bool valid = fields.size() == 3 && (fields[0] == "r" || fields[0] == "o") && !fields[1].isEmpty();
        if (!valid) {
            // Not a line this class wrote: passed over as if acknowledged.
            FOut.push_back({FCursor, false, true});
            // -1 matches no entry, but the call still advances FDone over the unusable line and
            // lowers FWaiting, which Open counted for every complete line.
            Acknowledge(-1);
            continue;
        }
        entry.Id = FCursor;
        entry.Reading = fields[0] == "r";
        entry.Topic = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[1]));
        entry.Payload = QByteArray::fromPercentEncoding(fields[2]);
        FOut.push_back({FCursor, entry.Reading, false});
        return true;
    }
    return false;
}

// Marks the first entry with this id, then pops only from the front. For example, with FOut ends
// 30, 60 and 90, acknowledging 60 leaves FDone where it was; acknowledging 30 afterwards moves
// FDone to 60.
void TPublishOutbox::Acknowledge(qint64 id)
{
    for (TOut& out : FOut) {
        if (out.End == id) {
            out.Acked = true;
            break;
        }
    }
    bool moved = false;
    while (!FOut.empty() && FOut.front().Acked) {
        FDone = FOut.front().End;
        --FWaiting;
        if (FOut.front().Reading)
            --FWaitingReadings;
        FOut.pop_front();
        moved = true;
    }
    if (!moved)
        return;
    // Restarts at zero only when nothing is handed out and everything is acknowledged. If the
    // truncation fails, the offsets are kept as they are.
    if (FDone >= FEnd && FOut.empty() && Truncate(0)) {
        // All acknowledged: the file starts over, so it only grows while the broker is away.
        FDone = FCursor = FEnd = 0;
        FWaiting = FWaitingReadings = 0;
    }
    SaveDone();
}

void TPublishOutbox::Rewind()
{
    // The counts need no change, because unacknowledged lines were never subtracted from them.
    FOut.clear();
    FCursor = FDone;
}

void TPublishOutbox::SaveDone()
{
    if (!FDoneFile.isOpen())
        return;
    // Of one length always, written over in place.
    const QByteArray text = QByteArray::number(FDone).rightJustified(20, '0') + '\n';
    // Twenty digits cover any qint64, so each write covers all of the previous text.
    if (FDoneFile.seek(0))
        FDoneFile.write(text);
}

void TPublishOutbox::Close()
{
    if (FDevice == nullptr)
        return;
    FDevice = nullptr;
    FOut.clear();
    if (FBuffer.isOpen()) {
        FBuffer.close();
        FBuffer.setData(QByteArray());
        return;
    }
    // Taken before closing; only an outbox with everything acknowledged has its two files removed.
    const bool empty = Empty();
    FFile.close();
    FDoneFile.close();
    if (empty) {
        FFile.remove();
        FDoneFile.remove();
    }
    FLock.reset(); // unlocks
}
