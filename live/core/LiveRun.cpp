#include "live/core/LiveRun.h"

#include "data/core/ReadingJournal.h"

TLiveRun::TLiveRun(const TLiveSettings& settings, const TLiveTimerFactory& timers, QObject* parent)
    : QObject(parent),
      FSettings(settings),
      FTimerFactory(timers)
{
    FLink.OnAfterCommReceiveEvent = TNotifyEvent(this, [this](QObject*) {
        const QString text = FLink.Receive();
        FLink.ClearReceive();
        // Text arriving while idle is dropped by the session.
        Received(text);
    });
    FLink.OnAfterCommEvent = TNotifyEvent(this, [this](QObject*) {
        if (FLink.CommEvent() == TSerialPortAccess::comEvDeviceLost && Running())
            DeviceLost();
    });
    // Lines reach the system at once; the disk gets them within the sync interval even when the
    // next reading is far away.
    FJournalTimer = MakeTimer();
    FJournalTimer->SetInterval(TLabAppender::SyncIntervalMs / 2);
    FJournalTimer->OnTimeout = [this] {
        if (FJournal && FJournal->Active() && !FJournal->SyncIfDue())
            JournalFailed(FJournal->ErrorText());
    };
}

TLiveRun::~TLiveRun()
{
    // The port closes with the link; the run hears nothing of it any more.
    FLink.OnAfterCommReceiveEvent.Clear();
    FLink.OnAfterCommEvent.Clear();
    // A journal still being written stays on disk for the next start.
    EndJournal();
}

QDateTime TLiveRun::Now() const
{
    return FClock ? FClock() : QDateTime::currentDateTime();
}

std::unique_ptr<TLiveTimer> TLiveRun::MakeTimer() const
{
    if (FTimerFactory)
        return FTimerFactory();
    return std::make_unique<TQtLiveTimer>();
}

bool TLiveRun::Open()
{
    // Config.ini's mapping as it is now (the configuration dialog may have changed it), under
    // the ports of this session.
    FLink.SetLine(TSerialLine::ForPort(FSettings.Port,
                                       TComPortMap::Overlaid(TComPortMap::ReadMapping(), FSettings.SessionPorts)));
    FLink.SetConnected(true);
    if (!FLink.Connected())
        return false;
    FLink.ClearReceive();
    return true;
}

void TLiveRun::Close()
{
    FLink.SetConnected(false);
    EndJournal();
}

bool TLiveRun::Start()
{
    if (Running())
        return true;
    if (!FLink.Connected() && !Open())
        return false;
    StartSession();
    return true;
}

void TLiveRun::TakeReading(const ThermoProtocol::TAtrReading& reading, const QDateTime& at)
{
    TLiveReading taken;
    taken.Raw = reading.Value;
    taken.Emissivity = reading.Emissivity;
    taken.Unit = FSettings.Unit;
    taken.At = at;
    ++FReadingCount;
    FTaking = true;
    emit readingTaken(taken);
    FTaking = false;
    if (FSettings.Journal)
        JournalReading(taken);
    // The notes and alarms of this reading follow it in the journal.
    std::vector<std::function<void()>> pending;
    pending.swap(FPendingEntries);
    for (const std::function<void()>& write : pending)
        write();
}

void TLiveRun::JournalEntry(const std::function<void()>& write)
{
    if (!FSettings.Journal)
        return;
    if (FTaking)
        FPendingEntries.push_back(write);
    else
        write();
}

int TLiveRun::JournalRow(int row, int lastRow) const
{
    if (!FJournal || !FJournal->Active() || row < 0)
        return -1;
    const qint64 journalRow = FJournal->Count() - 1 - (lastRow - row);
    return journalRow >= 0 ? int(journalRow) : -1;
}

void TLiveRun::JournalNote(const TCurveNote& note, int lastRow)
{
    JournalEntry([this, note, lastRow] {
        TCurveNote entry = note;
        entry.Row = JournalRow(note.Row, lastRow);
        if (entry.Row >= 0 && !FJournal->AppendNote(entry))
            JournalFailed(FJournal->ErrorText());
    });
}

void TLiveRun::JournalEpisode(const TAlarmEpisode& episode, int lastRow)
{
    JournalEntry([this, episode, lastRow] {
        TAlarmEpisode entry = episode;
        entry.Row = JournalRow(episode.Row, lastRow);
        if (!episode.Ongoing())
            entry.EndRow = JournalRow(episode.EndRow, lastRow);
        if (entry.Row >= 0 && !FJournal->AppendEpisode(entry))
            JournalFailed(FJournal->ErrorText());
    });
}

// --- the journal of the readings not saved yet ------------------------------------------------

void TLiveRun::JournalReading(const TLiveReading& reading)
{
    if (!FJournal)
        FJournal = std::make_unique<TReadingJournal>(FSettings.JournalFolder);
    if (!FJournal->Active()) {
        if (!FJournal->Begin(FSettings.Port, Now())) {
            JournalFailed(FJournal->ErrorText());
            return;
        }
        FJournalTimer->Start();
    }
    if (!FJournal->Append(LiveRecords::MakeRecord(reading, FJournal->Count() + 1)))
        JournalFailed(FJournal->ErrorText());
}

void TLiveRun::JournalFailed(const QString& reason)
{
    // The readings go on; the owner hears once that the copy on disk is missing.
    if (FJournalFailed)
        return;
    FJournalFailed = true;
    emit journalFailed(reason);
}

void TLiveRun::EndJournal()
{
    FJournalTimer->Stop();
    if (!FJournal || !FJournal->Active())
        return;
    // The readings are still only in the owner's table: no other window may offer them.
    if (std::unique_ptr<TJournalLock> lock = FJournal->EndKeepingHold())
        FEndedJournals.push_back(std::move(lock));
}

void TLiveRun::DiscardJournals()
{
    FJournalTimer->Stop();
    if (FJournal && FJournal->Active())
        FJournal->Discard();
    for (const std::unique_ptr<TJournalLock>& lock : FEndedJournals)
        TReadingJournal::Remove(lock->JournalFile());
    FEndedJournals.clear();
    FJournalFailed = false;
}

QStringList TLiveRun::JournalFiles() const
{
    QStringList files;
    if (FJournal && FJournal->Active())
        files << FJournal->FileName();
    for (const std::unique_ptr<TJournalLock>& lock : FEndedJournals)
        files << lock->JournalFile();
    return files;
}
