#include "live/core/ImportRun.h"

TImportRun::TImportRun(const TLiveSettings& settings, const TLiveTimerFactory& timers, QObject* parent)
    : TLiveRun(settings, timers, parent),
      FLookTimer(MakeTimer())
{
    // The session never waits on this thread: it asks to look at the buffer again later.
    FLookTimer->SetSingleShot(true);
    FLookTimer->OnTimeout = [this] { LookAgain(); };

    FSession.OnSend = [this](const QString& command) { Link().Send(command); };
    FSession.OnReading = [this](const ThermoProtocol::TAtrReading& reading, const QDateTime& at) {
        TakeReading(reading, at);
    };
    FSession.OnFinished = [this] {
        FLookTimer->Stop();
        Close();
        emit finished();
        emit ended();
    };
    FSession.OnLookAgain = [this](int ms) {
        FLookTimer->SetInterval(ms);
        FLookTimer->Start();
    };
    FSession.OnSilenceChanged = [this](bool silent) { emit silenceChanged(silent); };

    Link().OnAfterKeepConnectedEvent = TNotifyEvent(this, [this](QObject*) {
        if (Connected())
            Link().Send(ThermoProtocol::DeviceCommands().value(QStringLiteral("ATP")));
    });
}

TImportRun::~TImportRun()
{
    // A run that goes while importing leaves without a word to the thermometer; the link closes
    // the port.
    FLookTimer->Stop();
    FSession.Stop();
    Link().OnAfterKeepConnectedEvent.Clear();
}

void TImportRun::StartSession()
{
    Link().SetKeepTimerInterval(Settings().KeepInterval);
    Link().SetMaxIdleTimes(Settings().IdleTimes);
    FSession.Start(Now());
}

void TImportRun::LookAgain()
{
    FSession.LookAgain(Now());
}

void TImportRun::Received(const QString& text)
{
    FSession.Receive(text, Now());
}

void TImportRun::Stop()
{
    if (!Running())
        return;
    KeepCompleteReadings(false);
}

void TImportRun::DeviceLost()
{
    KeepCompleteReadings(true);
}

void TImportRun::KeepCompleteReadings(bool deviceLost)
{
    FLookTimer->Stop();
    const QList<ThermoProtocol::TAtrReading> arrived = FSession.CompleteReadings();
    if (deviceLost)
        FSession.DeviceLost();
    else
        FSession.Stop();
    // What arrived whole is a reading like any other.
    const QDateTime now = Now();
    for (const ThermoProtocol::TAtrReading& reading : arrived)
        TakeReading(reading, now);
    Close(); // the port, if still open, and the journal of these readings
    if (deviceLost)
        emit lineLost();
    emit cutShort(int(arrived.size()));
    emit ended();
}
