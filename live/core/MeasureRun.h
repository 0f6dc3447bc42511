#pragma once

#include "device/core/MeasureSession.h"
#include "live/core/LiveRun.h"

// A real-time measurement (TMeasureSession) as a live run: a tick timer of
// TMeasureSession::TickIntervalMs drives the session, its commands go out through the link and
// the link's text comes back into it; each reading is announced (readingTaken) and journaled.
//
// With Settings().ResumeAfterUnplug, a line that dies does not end the measurement: the session
// is suspended (waitingForResume), the tick timer runs on without effect and every
// RetryIntervalMs the run opens the port of the same number again; once it opens, "ATQ" goes out
// and the readings go on (resumed). Stop while waiting ends the measurement with every reading
// kept and nothing sent.
class TMeasureRun : public TLiveRun
{
    Q_OBJECT

public:
    explicit TMeasureRun(const TLiveSettings& settings, const TLiveTimerFactory& timers = {},
                         QObject* parent = nullptr);
    ~TMeasureRun() override;

    // Keeps what is still waiting (a complete reading becomes one), sends "ATU" and closes the
    // port; without a line (waiting for it) nothing is sent.
    void Stop() override;
    bool Running() const override { return Measuring(); }
    // The tick timer runs: from Start until Stop or a line lost for good.
    bool Measuring() const { return FTickTimer->IsActive(); }
    // Measuring, with the line gone: waiting for the thermometer to come back.
    bool WaitingForDevice() const { return FSession.Suspended(); }
    // Read when a line dies, maybe hours after the start.
    void SetResumeAfterUnplug(bool resume);

    const TMeasureSession& Session() const { return FSession; }
    TLiveTimer& TickTimer() { return *FTickTimer; }
    TLiveTimer& RetryTimer() { return *FRetryTimer; }

    // What the timers call: one measuring tick, one try to open the lost line again.
    void Tick();
    void Retry();

signals:
    // The thermometer's settings from an "ATA" reply.
    void settingsReceived(const ThermoProtocol::TThermoSettings& settings);
    // The line died; the measurement waits for it.
    void waitingForResume();
    // The line is back and the measurement goes on.
    void resumed();
    // A measuring tick has been handled.
    void ticked();

protected:
    void StartSession() override;
    void Received(const QString& text) override;
    void DeviceLost() override;

private:
    TMeasureSession FSession;
    std::unique_ptr<TLiveTimer> FTickTimer;
    std::unique_ptr<TLiveTimer> FRetryTimer;
};
