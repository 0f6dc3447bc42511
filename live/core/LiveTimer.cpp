/*
 * Forwards each expiry of the owned QTimer to OnTimeout, skipped while it is unset.
 */
#include "live/core/LiveTimer.h"

TQtLiveTimer::TQtLiveTimer()
{
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
        if (OnTimeout)
            OnTimeout();
    });
}
