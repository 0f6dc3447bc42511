#pragma once

#include "common/Temperature.h"
#include "device/core/SerialPortAccess.h"
#include "device/core/ThermoProtocol.h"
#include "live/core/LiveReading.h"
#include "live/core/LiveTimer.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TJournalLock;
class TReadingJournal;
struct TAlarmEpisode;
struct TCurveNote;

// What a live run needs to know, handed in by its owner (a thermometer form, the command line):
// nothing is read from the options here.
struct TLiveSettings
{
    int Port = 0; // n of "COM<n>"
    // COM numbers of this session only, over those of Config.ini (see TComPortMap::Overlaid):
    // the program's demo thermometer. Held in memory, never written.
    TComPortMap::TMapping SessionPorts;
    TTempUnit Unit = TTempUnit::Celsius;

    // A measurement: seconds between readings (kept inside 2..9999 at the start), whether the
    // thermometer's settings are left unasked ("ATA"), and whether a line that dies is waited
    // for (tried again every RetryIntervalMs) instead of ending the measurement.
    int SampleInterval = 5;
    bool DontAta = false;
    bool ResumeAfterUnplug = false;
    int RetryIntervalMs = 2000;

    // An import: the link's keep-alive, its tick in ms and the silent ticks before it asks
    // again; 0 or less leaves the link's own.
    int KeepInterval = 0;
    int IdleTimes = 0;

    // Every reading also goes into a reading journal (see TReadingJournal) in JournalFolder
    // (empty: AppPaths::JournalDir()), from the first reading after the port opened until the
    // port closes. The command line writes its own file as it goes and keeps none.
    bool Journal = true;
    QString JournalFolder;
};

// One run of one thermometer: its serial link, its session (a measurement or an import, see
// TMeasureRun and TImportRun), the session's timers, the journal of the readings and the
// conversion of a reading into the unit and time it is shown in. The owner connects its
// listeners to the signals (the data set, the digits, the alarms, the lines of the command
// line) and calls Start and Stop. Runs share nothing: several can run at once, each on its own
// port.
//
// Time: every call into a session takes Now(), the run's clock (the computer's by default), and
// the timers come from the factory given (QTimers by default), so tests run many seconds of a
// run in a moment.
class TLiveRun : public QObject
{
    Q_OBJECT

public:
    using TClock = std::function<QDateTime()>;

    explicit TLiveRun(const TLiveSettings& settings, const TLiveTimerFactory& timers = {}, QObject* parent = nullptr);
    ~TLiveRun() override;

    const TLiveSettings& Settings() const { return FSettings; }
    // The settings of the next start; a running session keeps its port, interval and polling.
    void SetSettings(const TLiveSettings& settings) { FSettings = settings; }
    // The unit of the readings taken from now on.
    void SetUnit(TTempUnit unit) { FSettings.Unit = unit; }
    void SetClock(TClock clock) { FClock = std::move(clock); }
    QDateTime Now() const;

    // The serial link; the owner words its messages from it (port, device, why it failed).
    TSerialPortAccess& Link() { return FLink; }
    const TSerialPortAccess& Link() const { return FLink; }
    bool Connected() const { return FLink.Connected(); }

    // Opens COM<Settings().Port> with an empty receive buffer; nothing is sent. False when it
    // does not open (Link().LastError() says why).
    bool Open();
    // Closes the port (a command sent is written out first) and ends the journal, which stays
    // held (see JournalFiles) until DiscardJournals.
    void Close();
    // Opens the port unless it is open and starts the session. True when running (also when it
    // was already); false when the port does not open.
    bool Start();
    // Ends a running session, keeping every reading it can still give; ended() follows.
    virtual void Stop() = 0;
    virtual bool Running() const = 0;

    // A reading the session gave, taken at `at`: announced in the current unit (readingTaken)
    // and journaled. The sessions call it; so may a caller that feeds readings itself.
    void TakeReading(const ThermoProtocol::TAtrReading& reading, const QDateTime& at);
    // Readings taken since the run was made.
    qint64 ReadingCount() const { return FReadingCount; }
    // A note or an alarm episode of the readings, kept in the journal after the reading it
    // belongs to. Rows count the owner's table, whose last row, lastRow, holds the latest
    // reading of the run; one made while readingTaken is being announced is written after
    // that reading. Entries on readings of an earlier journal, or with no journal, are not kept.
    void JournalNote(const TCurveNote& note, int lastRow);
    void JournalEpisode(const TAlarmEpisode& episode, int lastRow);

    // The journals of the readings of this run that are not saved yet: the one being written
    // first, then the ended ones it still holds.
    QStringList JournalFiles() const;
    // The readings are safe elsewhere or cleared on purpose: every journal goes.
    void DiscardJournals();

signals:
    // A reading, in the unit of the run at the time it was taken.
    void readingTaken(const TLiveReading& reading);
    // true: the thermometer stays silent; false: it answers again.
    void silenceChanged(bool silent);
    // The line died and the run ends with every reading kept (ended() follows).
    void lineLost();
    // The run is over, however it ended; the port is closed.
    void ended();
    // The journal cannot be written (once, until DiscardJournals); the readings go on.
    void journalFailed(const QString& reason);

protected:
    // Starts the session on the open port.
    virtual void StartSession() = 0;
    // Text received from the link.
    virtual void Received(const QString& text) = 0;
    // The link lost its line while Running().
    virtual void DeviceLost() = 0;

    std::unique_ptr<TLiveTimer> MakeTimer() const;
    void EndJournal();

private:
    void JournalReading(const TLiveReading& reading);
    void JournalFailed(const QString& reason);

    TLiveSettings FSettings;
    TLiveTimerFactory FTimerFactory;
    TClock FClock;
    TSerialPortAccess FLink;
    std::unique_ptr<TReadingJournal> FJournal;
    std::vector<std::unique_ptr<TJournalLock>> FEndedJournals;
    std::unique_ptr<TLiveTimer> FJournalTimer;
    bool FJournalFailed = false;
    qint64 FReadingCount = 0;
    // While readingTaken is announced: entries wait for their reading to be journaled.
    bool FTaking = false;
    std::vector<std::function<void()>> FPendingEntries;
    // Runs write (an entry of the journal) once its reading is there.
    void JournalEntry(const std::function<void()>& write);
    // The journal's row for the owner's row (see JournalNote); -1 when not in the journal.
    int JournalRow(int row, int lastRow) const;
};
