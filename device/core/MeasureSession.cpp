#include "device/core/MeasureSession.h"

#include <algorithm>

namespace {

const QString CmdQuery = QStringLiteral("ATQ");
const QString CmdSettings = QStringLiteral("ATA");
const QString CmdReading = QStringLiteral("ATR");
const QString CmdEnd = QStringLiteral("ATU");

// A reply whose fixed fields are all there: the emissivity character is the last field.
constexpr qsizetype AtrLength = 9;
constexpr qsizetype AtaLength = 16;

} // namespace

int TMeasureSession::ClampSampleInterval(int seconds)
{
    return std::clamp(seconds, MinSampleInterval, MaxSampleInterval);
}

int TMeasureSession::SampleIntervalFromOption(int milliseconds)
{
    if (milliseconds <= 0)
        return DefaultSampleInterval;
    return ClampSampleInterval(milliseconds / 1000);
}

void TMeasureSession::Start(int sampleInterval, bool dontAta, const QDateTime& now)
{
    if (FMeasuring)
        return;
    FMeasuring = true;
    FDontAta = dontAta;
    FSampleInterval = ClampSampleInterval(sampleInterval);
    FSampleTime = 0;
    // A half reply left from an earlier line would join the first reply of this one.
    FReceive.clear();
    FAwaitingSince = QDateTime();
    FSilent = false;
    Send(CmdQuery, now);
}

void TMeasureSession::Send(const QString& command, const QDateTime& now)
{
    if ((command == CmdReading || command == CmdSettings) && !FAwaitingSince.isValid())
        FAwaitingSince = now;
    if (OnSend)
        OnSend(command);
}

void TMeasureSession::Tick(const QDateTime& now)
{
    if (!FMeasuring || FSuspended)
        return;
    ++FSampleTime;
    if (FSampleTime >= FSampleInterval) {
        FSampleTime = 0;
        Send(CmdReading, now);
    } else {
        if (!FDontAta)
            Send(CmdSettings, now);
        Frame(now);
    }
    if (FMeasuring && FAwaitingSince.isValid() && FAwaitingSince.msecsTo(now) >= SilenceLimitMs)
        SetSilent(true, true);
}

void TMeasureSession::Receive(const QString& text, const QDateTime& now)
{
    Q_UNUSED(now);
    if (!FMeasuring || FSuspended || text.isEmpty())
        return;
    FReceive += text;
    FAwaitingSince = QDateTime();
    SetSilent(false, true);
}

void TMeasureSession::Frame(const QDateTime& now)
{
    ThermoProtocol::ProcessReceive(
        FReceive,
        [&](const ThermoProtocol::TAtrReading& reading) {
            if (OnReading)
                OnReading(reading, now);
        },
        [&](const ThermoProtocol::TThermoSettings& settings) {
            if (OnSettings)
                OnSettings(settings);
        });
    // The framing keeps the last reply waiting for a name behind it. A reply whose fields have
    // all arrived needs none: taken now, a reading reaches the table (and the journal) a tick
    // after its answer instead of an interval later, and a crash loses at most the reply still
    // on its way.
    if (FReceive.startsWith(CmdReading) && FReceive.size() >= AtrLength) {
        const QString last = FReceive;
        FReceive.clear();
        if (OnReading)
            OnReading(ThermoProtocol::ParseAtr(last), now);
    } else if (FReceive.startsWith(CmdSettings) && FReceive.size() >= AtaLength) {
        const QString last = FReceive;
        FReceive.clear();
        if (OnSettings)
            OnSettings(ThermoProtocol::ParseAtaSettings(last));
    }
}

void TMeasureSession::FrameLast(const QDateTime& now)
{
    // At the end of a measurement a reply that is still incomplete is dropped.
    Frame(now);
    FReceive.clear();
}

void TMeasureSession::Stop(const QDateTime& now)
{
    if (!FMeasuring)
        return;
    FrameLast(now);
    // A suspended session has no line to say goodbye on.
    if (!FSuspended)
        Send(CmdEnd, now);
    Finish();
}

void TMeasureSession::DeviceLost(const QDateTime& now)
{
    if (!FMeasuring)
        return;
    FrameLast(now);
    Finish();
}

void TMeasureSession::Suspend(const QDateTime& now)
{
    if (!FMeasuring || FSuspended)
        return;
    FrameLast(now);
    FSuspended = true;
    FSampleTime = 0;
    FAwaitingSince = QDateTime();
    SetSilent(false, false);
}

void TMeasureSession::Resume(const QDateTime& now)
{
    if (!FSuspended)
        return;
    FSuspended = false;
    FSampleTime = 0;
    // Bytes of the old line never reach here, but a half reply must not join the new one.
    FReceive.clear();
    FAwaitingSince = QDateTime();
    Send(CmdQuery, now);
}

void TMeasureSession::Finish()
{
    FMeasuring = false;
    FSuspended = false;
    FSampleTime = 0;
    FReceive.clear();
    FAwaitingSince = QDateTime();
    SetSilent(false, false);
}

void TMeasureSession::SetSilent(bool silent, bool report)
{
    if (FSilent == silent)
        return;
    FSilent = silent;
    if (report && OnSilenceChanged)
        OnSilenceChanged(silent);
}
