#pragma once

#include <QTimer>

#include <functional>
#include <memory>

// A timer a live run starts and stops: the measuring tick, the import's next look, the retry of
// a lost line and the journal's sync. The run's own ones are QTimers (TQtLiveTimer); a test
// gives the run timers it fires itself, to run many seconds of a measurement at once.
class TLiveTimer
{
public:
    virtual ~TLiveTimer() = default;

    // Called on every expiry.
    std::function<void()> OnTimeout;

    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    virtual void SetSingleShot(bool singleShot) = 0;
    // Starts (or restarts) with the interval set.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
};

// A TLiveTimer on a QTimer of the event loop.
class TQtLiveTimer : public TLiveTimer
{
public:
    TQtLiveTimer();

    void SetInterval(int ms) override { FTimer.setInterval(ms); }
    int Interval() const override { return FTimer.interval(); }
    void SetSingleShot(bool singleShot) override { FTimer.setSingleShot(singleShot); }
    void Start() override { FTimer.start(); }
    void Stop() override { FTimer.stop(); }
    bool IsActive() const override { return FTimer.isActive(); }

    // The timer itself, for the forms that name it and the tests that speed it up.
    QTimer* Timer() { return &FTimer; }

private:
    QTimer FTimer;
};

// Makes the timers of one live run; the default makes TQtLiveTimers.
using TLiveTimerFactory = std::function<std::unique_ptr<TLiveTimer>()>;
