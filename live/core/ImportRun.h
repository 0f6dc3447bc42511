#pragma once

#include "device/core/ImportSession.h"
#include "live/core/LiveRun.h"

// An import of the readings stored in the thermometer (TImportSession) as a live run: "ATP"
// goes out, the link's text goes into the session and a single-shot timer makes the session
// look at its buffer again. Every stored reading is announced (readingTaken) with the time of
// the look that found the block complete, and journaled; then the port closes (finished,
// ended).
//
// An import cut short (Stop, the line lost) keeps the stored readings that arrived whole: they
// are announced with the time of the end, and cutShort says how many they were.
//
// The link's keep-alive asks for the block again ("ATP") after Settings().IdleTimes silent ticks
// of Settings().KeepInterval ms, as the import form always did.
class TImportRun : public TLiveRun
{
    Q_OBJECT

public:
    explicit TImportRun(const TLiveSettings& settings, const TLiveTimerFactory& timers = {}, QObject* parent = nullptr);
    ~TImportRun() override;

    // Leaves a running import, keeping the stored readings that arrived whole; closes the
    // port. Nothing is said to the thermometer.
    void Stop() override;
    bool Running() const override { return FSession.Importing(); }

    const TImportSession& Session() const { return FSession; }
    TLiveTimer& LookTimer() { return *FLookTimer; }
    // What the look timer calls.
    void LookAgain();

signals:
    // The whole block has been read (ended() follows).
    void finished();
    // The import ended before the block was complete; `arrived` stored readings of
    // TImportSession::BlockPairs were kept (ended() follows).
    void cutShort(int arrived);

protected:
    void StartSession() override;
    void Received(const QString& text) override;
    void DeviceLost() override;

private:
    void KeepCompleteReadings(bool deviceLost);

    TImportSession FSession;
    std::unique_ptr<TLiveTimer> FLookTimer;
};
