#pragma once

// What the tests of the live runs share: timers the test fires itself, a clock it moves on,
// and a recorder of what a run announces.

#include "live/core/LiveRun.h"
#include "live/core/LiveTimer.h"
#include "support/SimulatorProcess.h"

#include <QDateTime>
#include <QList>

#include <memory>

namespace LiveTests {

// A timer that expires only when the test says so.
class TManualTimer : public TLiveTimer
{
public:
    void SetInterval(int ms) override { FInterval = ms; }
    int Interval() const override { return FInterval; }
    void SetSingleShot(bool singleShot) override { FSingleShot = singleShot; }
    void Start() override { FActive = true; }
    void Stop() override { FActive = false; }
    bool IsActive() const override { return FActive; }

    // One expiry, if the timer runs.
    void Fire()
    {
        if (!FActive)
            return;
        if (FSingleShot)
            FActive = false;
        if (OnTimeout)
            OnTimeout();
    }

private:
    int FInterval = 0;
    bool FSingleShot = false;
    bool FActive = false;
};

inline TLiveTimerFactory ManualTimers()
{
    return [] { return std::make_unique<TManualTimer>(); };
}

inline TManualTimer& Manual(TLiveTimer& timer)
{
    return static_cast<TManualTimer&>(timer);
}

// The time of the runs under test: it moves only when the test moves it.
struct TTestClock
{
    QDateTime Now = QDateTime(QDate(2026, 12, 17), QTime(10, 15, 0));
    TLiveRun::TClock Function()
    {
        return [this] { return Now; };
    }
};

// Everything a run announces, in order.
struct TRunLog
{
    explicit TRunLog(TLiveRun& run)
    {
        QObject::connect(&run, &TLiveRun::readingTaken, [this](const TLiveReading& r) { Readings << r; });
        QObject::connect(&run, &TLiveRun::silenceChanged, [this](bool silent) {
            Events << (silent ? QStringLiteral("silent") : QStringLiteral("answers"));
        });
        QObject::connect(&run, &TLiveRun::lineLost, [this] { Events << QStringLiteral("lineLost"); });
        QObject::connect(&run, &TLiveRun::ended, [this] { Events << QStringLiteral("ended"); });
    }

    QList<double> Values() const
    {
        QList<double> values;
        for (const TLiveReading& r : Readings)
            values << r.Formatted().Value;
        return values;
    }

    QList<TLiveReading> Readings;
    QStringList Events;
};

} // namespace LiveTests
