#include "live/core/MeasureRun.h"

TMeasureRun::TMeasureRun(const TLiveSettings& settings, const TLiveTimerFactory& timers, QObject* parent)
    : TLiveRun(settings, timers, parent),
      FTickTimer(MakeTimer()),
      FRetryTimer(MakeTimer())
{
    FTickTimer->SetInterval(TMeasureSession::TickIntervalMs);
    FTickTimer->OnTimeout = [this] { Tick(); };
    FRetryTimer->SetInterval(settings.RetryIntervalMs);
    FRetryTimer->OnTimeout = [this] { Retry(); };

    FSession.OnSend = [this](const QString& command) { Link().Send(command); };
    FSession.OnReading = [this](const ThermoProtocol::TAtrReading& reading, const QDateTime& at) {
        TakeReading(reading, at);
    };
    FSession.OnSettings = [this](const ThermoProtocol::TThermoSettings& thermo) { emit settingsReceived(thermo); };
    FSession.OnSilenceChanged = [this](bool silent) { emit silenceChanged(silent); };
}

TMeasureRun::~TMeasureRun()
{
    // A run that goes while measuring ends as Stop ends it: "ATU", the port closed.
    Stop();
}

void TMeasureRun::SetResumeAfterUnplug(bool resume)
{
    TLiveSettings settings = Settings();
    settings.ResumeAfterUnplug = resume;
    SetSettings(settings);
}

void TMeasureRun::StartSession()
{
    FRetryTimer->SetInterval(Settings().RetryIntervalMs);
    FSession.Start(Settings().SampleInterval, Settings().DontAta, Now());
    FTickTimer->Start();
}

void TMeasureRun::Tick()
{
    FSession.Tick(Now());
    emit ticked();
}

void TMeasureRun::Received(const QString& text)
{
    FSession.Receive(text, Now());
}

void TMeasureRun::Stop()
{
    if (!Measuring())
        return;
    FTickTimer->Stop();
    FRetryTimer->Stop();
    // The session frames what is still waiting (keeping a complete reading) and, with a line
    // to send it on, says "ATU"; the link writes it out before it closes the port.
    if (Connected())
        FSession.Stop(Now());
    else
        FSession.DeviceLost(Now());
    Close();
    emit ended();
}

void TMeasureRun::DeviceLost()
{
    if (Settings().ResumeAfterUnplug) {
        // The link has closed the port; the tick timer runs on and its ticks do nothing until
        // the line is back. The journal stays open: the readings after the return belong to it.
        FSession.Suspend(Now());
        FRetryTimer->Start();
        emit waitingForResume();
        return;
    }
    FTickTimer->Stop();
    FSession.DeviceLost(Now());
    Close();
    emit lineLost();
    emit ended();
}

void TMeasureRun::Retry()
{
    if (!WaitingForDevice()) {
        FRetryTimer->Stop();
        return;
    }
    // The device of the number again: a mapping edited meanwhile counts.
    if (!Open())
        return; // the next try comes with the timer
    FRetryTimer->Stop();
    // The seconds count from "ATQ", as after a start.
    FTickTimer->Start();
    FSession.Resume(Now());
    emit resumed();
}
