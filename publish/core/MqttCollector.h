#pragma once

#include "data/core/ReadingJournal.h"
#include "publish/core/MqttLayout.h"
#include "settings/core/PublishSettings.h"

#include <QDate>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

class QFile;
class TMqttClient;

// The numbers of the readings of one run that a file holds, as ranges (a run's readings come
// numbered 1, 2, 3 ... so one range is the usual case however many there are).
class TSeqSet
{
public:
    bool Contains(qint64 seq) const;
    // False when seq was in already.
    bool Insert(qint64 seq);
    qint64 Count() const { return FCount; }

private:
    std::map<qint64, qint64> FRanges; // first -> last
    qint64 FCount = 0;
};

// Where collected readings go: one .lab file per station, port label, day and unit,
//
//   <folder>/<station>/<label>/<yyyy-MM-dd>_C.lab      (_F for Fahrenheit)
//
// the day and time being the reading's own, as the station's clock gave them. A file keeps the
// unit of its readings: a thermometer switched to the other unit in the middle of a day goes
// on in the file of that unit. Station and label become folder names with the characters no
// file name should carry ('\', ':', '*', '?', '"', '<', '>', '|', control characters and a
// leading '.') replaced by '_'.
//
// Each reading is appended the moment it is added (TLabAppender: handed to the system at once,
// on disk within two seconds when SyncIfDue() is called every second). Beside each file,
// "<file>.seen" names the run and number of every reading the file holds, in the order of its
// lines; a reading already there is dropped, also after a restart. The name of a reading goes
// to the .seen file before its line goes to the .lab file, and when a file is opened the two are
// reconciled: a name whose line never arrived (a kill between the two writes) is taken out
// again, so the reading is written when it comes again; lines the .seen file does not name (it
// was deleted) are kept and counted.
class TCollectorStore
{
public:
    // Refused: the reading cannot be a thermometer's (its emissivity, its run's name); Failed: the
    // file could not be opened or written.
    enum class TOutcome { Written, Duplicate, Refused, Failed };
    struct TResult
    {
        TOutcome Outcome = TOutcome::Failed;
        QString File;  // the .lab file of the reading
        QString Error; // why it was not written (Refused, Failed)
    };

    // maxOpenFiles: files kept open at once; the one unused longest is closed for a new one.
    explicit TCollectorStore(const QString& folder, int maxOpenFiles = 256);
    ~TCollectorStore();
    TCollectorStore(const TCollectorStore&) = delete;
    TCollectorStore& operator=(const TCollectorStore&) = delete;

    // Writes the reading of station's thermometer label into its file, unless the file holds it
    // already.
    TResult Add(const QString& station, const QString& label, const MqttLayout::TReadingMessage& reading);
    // Lines not yet on disk reach it when due (see TLabAppender); false when a sync failed.
    bool SyncIfDue();
    // Syncs and closes every file.
    void Close();
    // What the opening of files found worth telling (readings taken out again, lines without a
    // name), since the last call.
    QStringList TakeNotes();

    QString Folder() const { return FFolder; }
    // The .lab file of a reading taken on `date` in `unit`.
    QString FileName(const QString& station, const QString& label, const QDate& date, TTempUnit unit) const;
    // A topic level as a folder name (see above).
    static QString PathLevel(const QString& level);
    // The line a reading becomes in its file.
    static TMeasureRecord Record(const MqttLayout::TReadingMessage& reading);

private:
    class TDayFile;
    TDayFile* File(const QString& name, QString& error);

    QString FFolder;
    int FMaxOpen;
    qint64 FUse = 0;
    std::map<QString, std::unique_ptr<TDayFile>> FFiles;
    QStringList FNotes;
};

// What a collector subscribes to, from "mqtt://host[:port]/filter" ("mqtts://" for TLS; port
// 1883, or 8883 with TLS, when not given; an IPv6 address in brackets). The filter is an MQTT
// subscription ("irthermo/#", "site/+/#"); none, or "/", is "#".
struct TCollectSource
{
    TPublishSettings Broker; // host, port and TLS; the rest is the caller's
    QString Filter;
    // Whether topic, one the filter matched, is one of the layout's (MqttLayout): its last three
    // levels are station, label and one of the four kinds, with at least the levels the filter
    // fixes before them. parts receives them.
    bool Accepts(const QString& topic, MqttLayout::TTopic& parts) const;
};
// False, with why in error, for anything else (a user or password in the address among it:
// the user is an option and a password never goes on a command line).
bool ParseCollectSource(const QString& url, TCollectSource& source, QString& error);

// Collects what the stations publish: subscribes to the source at QoS 1 in a persistent session
// (clean session off, a fixed client id: what is published while the collector is away waits in
// the broker) and writes every reading into its file (TCollectorStore). Status changes, alarms
// and notes become lines; a payload that does not decode or a topic outside the layout is a
// problem said on the way, never an end. Reconnects after a loss as long as it runs.
//
// Messages are handled on the connection's thread, before the client library's acknowledgement
// leaves for the broker: a collector killed at any moment loses no reading, as the broker sends
// again what it never had acknowledged, and the files drop what they hold already.
class TMqttCollector : public QObject
{
    Q_OBJECT

public:
    struct TOptions
    {
        TCollectSource Source; // broker (with TLS files and user) and filter
        QString Password;      // kept in memory only
        QString ClientId;
        QString Folder;
        int MaxOpenFiles = 256;
        int StopWaitMs = 3000; // the longest a stop waits for the broker to let go
    };

    explicit TMqttCollector(const TOptions& options, QObject* parent = nullptr);
    ~TMqttCollector() override;
    TMqttCollector(const TMqttCollector&) = delete;
    TMqttCollector& operator=(const TMqttCollector&) = delete;

    void Start();
    // Disconnects, writes what the broker handed over before, closes the files; stopped()
    // follows (also after failed()).
    void Stop();

    // One message as it came from the broker (on the connection's thread); the signals it emits
    // reach the owner's thread queued.
    void Handle(const QString& topic, const QByteArray& payload, bool retained);

    qint64 Written() const { return FWritten; }
    qint64 Duplicates() const { return FDuplicates; }
    qint64 Skipped() const { return FSkipped; }

signals:
    // Status changes, alarms and notes, one line each (for standard output).
    void line(const QString& text);
    // Messages skipped, the broker's state, what the opening of files found (standard error).
    void problem(const QString& text);
    // received: when the message reached the collector's thread.
    void readingWritten(const QString& station, const QString& label, const MqttLayout::TReadingMessage& reading,
                        const QString& file, const QDateTime& received);
    // The collector cannot go on (a file cannot be written, the broker refuses the user or the
    // TLS set-up); it stops.
    void failed(const QString& text);
    void stopped();

private:
    void Connected();
    void Error(const QString& text);
    void Sync();
    void Finish();
    void SayNotes();

    TOptions FOptions;
    std::mutex FMutex; // the store, the topics said and the end, between the two threads
    TCollectorStore FStore;
    std::unique_ptr<TMqttClient> FClient;
    QTimer FSyncTimer;
    QSet<QString> FForeignSaid; // topics outside the layout said once
    bool FStopping = false;
    bool FFinished = false;
    bool FUnreachableSaid = false;
    bool FEverConnected = false;
    std::atomic<qint64> FWritten = 0;
    std::atomic<qint64> FDuplicates = 0;
    std::atomic<qint64> FSkipped = 0;
};
