/*
 * Serves redraw requests with a single-shot timer. Request and RequestNow mark a request pending
 * and arm the timer, and Serve runs the redraw callback once for all of them. The Hold and Release
 * count keeps the timer stopped meanwhile.
 */
#include "data/ui/RedrawGate.h"

#include <algorithm>

TRedrawGate::TRedrawGate(std::function<void()> redraw, QObject* parent) : QObject(parent), FRedraw(std::move(redraw))
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] { Serve(); });
}

int TRedrawGate::DataWait() const
{
    if (FUrgent || !FSinceRedraw.isValid())
        return 0;
    // Data waits for what is left of the interval: 250 ms with 100 ms since the last redraw gives
    // 150, and past it 0.
    return int(std::max<qint64>(0, FIntervalMs - FSinceRedraw.elapsed()));
}

void TRedrawGate::Arm(int waitMs)
{
    if (FHolds > 0)
        return;
    // A running timer is only moved earlier, so a data request never delays an urgent one.
    if (!FTimer.isActive() || FTimer.remainingTime() > waitMs)
        FTimer.start(waitMs);
}

void TRedrawGate::Request()
{
    // Asked for by the redraw itself (its parts announce what they change): drawn already.
    if (FRedrawing)
        return;
    FPending = true;
    Arm(DataWait());
}

void TRedrawGate::RequestNow()
{
    if (FRedrawing)
        return;
    FPending = true;
    FUrgent = true;
    Arm(0);
}

void TRedrawGate::Flush()
{
    if (FPending && FHolds == 0)
        Serve();
}

void TRedrawGate::Hold()
{
    ++FHolds;
    FTimer.stop();
}

void TRedrawGate::Release()
{
    if (FHolds > 0 && --FHolds == 0 && FPending)
        Arm(DataWait());
}

void TRedrawGate::SetInterval(int ms)
{
    FIntervalMs = std::max(0, ms);
    if (FPending && FHolds == 0) {
        FTimer.stop();
        Arm(DataWait());
    }
}

void TRedrawGate::Serve()
{
    FTimer.stop();
    if (!FPending || FHolds > 0)
        return;
    FPending = false;
    FUrgent = false;
    FSinceRedraw.start();
    FRedrawing = true;
    FRedraw();
    FRedrawing = false;
    ++FRedraws;
    emit redrawn();
}
