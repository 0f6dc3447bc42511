#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QLockFile>
#include <QString>

#include <deque>
#include <memory>

// The messages of a publisher on their way to the broker, kept in a file until the broker has
// acknowledged them, so that none is lost while the broker is away, nor when the program ends
// before it is back: the next publisher on the same file sends them first, in order.
//
// The file only grows at its end, one message a line ("r" for a reading, "o" for another
// message, the topic and the payload, tab-separated and percent-encoded); a second file beside it
// (".done") holds how far from the start everything is acknowledged. Once all is acknowledged the
// two start over empty. Memory holds only the messages handed out and not yet acknowledged; the
// rest stays on disk.
//
//   outbox.Append(topic, payload, true);
//   while (connected && outbox.InFlight() < window && outbox.Next(entry)) send(entry) ...
//   outbox.Acknowledge(entry.Id);    // the broker has it
//   outbox.Rewind();                 // the connection broke: all that is unacknowledged again
class TPublishOutbox
{
public:
    struct TEntry
    {
        qint64 Id = 0; // where the entry ends in the file
        QString Topic;
        QByteArray Payload;
        bool Reading = false;
    };

    TPublishOutbox() = default;
    ~TPublishOutbox();
    TPublishOutbox(const TPublishOutbox&) = delete;
    TPublishOutbox& operator=(const TPublishOutbox&) = delete;

    // Opens the file, creating it or continuing what an earlier outbox on it left unacknowledged
    // (a line cut short by a crash is dropped). False, with ErrorText(), when it cannot be
    // written or another outbox (of this program or another running one) holds it.
    bool Open(const QString& path);
    // Keeps the messages in memory instead (no file, or the file could not be written): what the
    // program holds when it ends is lost.
    void OpenInMemory();
    bool IsOpen() const { return FDevice != nullptr; }
    // Empty in memory.
    QString FileName() const { return FDevice == &FFile ? FFile.fileName() : QString(); }
    QString ErrorText() const { return FError; }

    // Appends a message; false, with ErrorText(), when the write failed (the caller keeps it).
    bool Append(const QString& topic, const QByteArray& payload, bool reading);
    // The next message not handed out yet, oldest first; false when there is none.
    bool Next(TEntry& entry);
    // The broker acknowledged the entry with this id.
    void Acknowledge(qint64 id);
    // Everything not acknowledged is handed out again, from the oldest.
    void Rewind();

    // Entries handed out and not acknowledged.
    int InFlight() const { return static_cast<int>(FOut.size()); }
    // Readings not acknowledged yet (handed out or not).
    qint64 WaitingReadings() const { return FWaitingReadings; }
    // Messages of any kind not acknowledged yet.
    qint64 Waiting() const { return FWaiting; }
    bool Empty() const { return FDone >= FEnd; }
    // Closes the files and removes them when nothing is left in them.
    void Close();

private:
    struct TOut
    {
        qint64 End = 0;
        bool Reading = false;
        bool Acked = false;
    };

    bool ReadLineAt(qint64 offset, QByteArray& line);
    bool Truncate(qint64 size);
    void SaveDone();

    QIODevice* FDevice = nullptr; // FFile or FBuffer
    QFile FFile;
    QBuffer FBuffer;
    QFile FDoneFile;
    std::unique_ptr<QLockFile> FLock;
    QString FError;
    qint64 FDone = 0;   // everything before is acknowledged
    qint64 FCursor = 0; // the next entry to hand out
    qint64 FEnd = 0;    // the file's length
    qint64 FWaitingReadings = 0;
    qint64 FWaiting = 0;
    std::deque<TOut> FOut;
};
