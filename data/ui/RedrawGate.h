#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Coalesces the redraws of a view. Requests made during one pass of the event loop come to one
// redraw on the next pass. A stream of readings asks through Request(): after a redraw, the
// next one waits until Interval() has passed, so a fast source redraws a few times a second
// and the last request is always served. The user's own gestures ask through RequestNow() and
// are served on the next pass whatever the interval. While held (a file being written) the
// redraw waits; Release() serves what was asked for meanwhile.
class TRedrawGate : public QObject
{
    Q_OBJECT

public:
    // The default spacing of the redraws of a stream of readings.
    static constexpr int DefaultIntervalMs = 250;

    explicit TRedrawGate(std::function<void()> redraw, QObject* parent = nullptr);

    // A redraw for new data: on the next pass, or once the interval since the last one passed.
    void Request();
    // A redraw on the next pass (a gesture, a changed setting).
    void RequestNow();
    // Serves a waiting request at once; nothing happens when none waits or while held.
    void Flush();

    void Hold();
    void Release();
    bool Held() const { return FHolds > 0; }

    // True while a request waits for its redraw.
    bool Pending() const { return FPending; }
    // Redraws so far.
    int Redraws() const { return FRedraws; }

    int Interval() const { return FIntervalMs; }
    // A waiting request is timed anew with the new interval.
    void SetInterval(int ms);

signals:
    // A redraw was done.
    void redrawn();

private:
    // Starts the timer for the waiting request: waitMs from now, or sooner when it runs already.
    void Arm(int waitMs);
    // The wait a data request has before its redraw.
    int DataWait() const;
    void Serve();

    std::function<void()> FRedraw;
    QTimer FTimer;
    QElapsedTimer FSinceRedraw; // invalid until the first redraw
    int FIntervalMs = DefaultIntervalMs;
    int FHolds = 0;
    int FRedraws = 0;
    bool FPending = false;
    bool FUrgent = false;
    bool FRedrawing = false;
};
