#pragma once

#include "data/core/LabFile.h"

#include <QElapsedTimer>

// Calls a progress callback of TLabFile at most every ProgressIntervalMs and once at the end;
// false when it asks to stop.
class TLabProgressGate
{
public:
    explicit TLabProgressGate(const TLabFile::TProgress& progress) : FProgress(progress) { FTimer.start(); }
    bool Report(qint64 done, qint64 total)
    {
        if (!FProgress || FTimer.elapsed() < TLabFile::ProgressIntervalMs)
            return true;
        FTimer.restart();
        return FProgress(done, total);
    }
    bool Final(qint64 total) { return !FProgress || FProgress(total, total); }

private:
    const TLabFile::TProgress& FProgress;
    QElapsedTimer FTimer;
};
