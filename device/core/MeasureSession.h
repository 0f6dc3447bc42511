#pragma once

#include "device/core/ThermoProtocol.h"

#include <QDateTime>
#include <QString>

#include <functional>

// The tick logic of a real-time measurement, without a timer, a port or a window.
//
// The owner (the real-time measurement form) keeps the serial link and a timer of
// TickIntervalMs and drives the session:
//
//   Start:   open the port; if it opened, Start(interval, dontAta). The session empties its
//            buffer and sends "ATQ" through OnSend. Start the timer (TickIntervalMs).
//   timer:   Tick(). One tick = one second of the measurement.
//   receive: Receive(link.Receive()), then link.ClearReceive(). Text received while the
//            session is not measuring is dropped.
//   Stop:    stop the timer, Stop(): what is waiting in the buffer is framed (a complete "ATR"
//            reply at its end still gives its reading through OnReading) and "ATU" goes out
//            through OnSend; then close the port (the link writes out "ATU" before it
//            closes).
//   device lost (the link's OnAfterCommEvent with CommEvent() == comEvDeviceLost; the link
//            has closed the port already): stop the timer, DeviceLost(): the waiting
//            readings are kept as on Stop, nothing is sent (the line is gone) and the buffer is
//            emptied; then tell the user.
//   waiting for the line (the user asked to go on once the thermometer is back): instead of
//            DeviceLost, Suspend(): readings are kept as on DeviceLost, nothing is sent, and the
//            session stays measuring while its ticks and received text do nothing. Once the port
//            opens again, Resume() sends "ATQ" and the cadence starts over with the same interval
//            and polling; the readings go on into the same table. Stop or DeviceLost while
//            suspended end the measurement without sending anything.
//
// On each tick the sample time counts up; the tick that completes the sample interval sends
// "ATR" and does nothing else; every other tick (a framing tick) sends "ATA" unless dontAta,
// then frames the buffer with ThermoProtocol::ProcessReceive: each complete "ATR" reply gives
// OnReading, each complete "ATA" reply OnSettings. A reply counts as complete once the next
// reply's name has arrived behind it, or, for the last reply in the buffer, once all its fields
// have (9 characters for "ATR", 16 for "ATA"): a reading arrives on the first framing tick
// after its "ATR", with or without "ATA" polling. With interval 3: ATQ | ATA, ATA, ATR | ATA,
// ATA, ATR | ... and readings on ticks 4, 7, 10.
//
// The sample interval is kept inside 2..9999 seconds (ClampSampleInterval): an interval of 1
// would send "ATR" on every tick and never frame the buffer, so no reading would ever arrive.
//
// Silence: once a command that the thermometer answers ("ATA", "ATR") has gone out and no text
// has arrived for SilenceLimitMs since, the next Tick reports OnSilenceChanged(true); the next
// received text reports OnSilenceChanged(false). Stop, DeviceLost and Start clear a silence
// without a report. The form shows it as a status line, not as a message box.
//
// Every call takes the current time, which is also the date and time of the readings it gives;
// the form leaves it at its default, tests pass their own. The callbacks run inside the call
// that causes them and may not destroy the session. The session reports no errors of its own:
// a line that fails shows up as the link's device-lost event.
class TMeasureSession
{
public:
    static constexpr int TickIntervalMs = 1000;
    static constexpr int MinSampleInterval = 2;    // seconds
    static constexpr int MaxSampleInterval = 9999; // seconds
    static constexpr int DefaultSampleInterval = 5;
    static constexpr qint64 SilenceLimitMs = 5000;

    // Writes a command text ("ATQ", "ATA", "ATR", "ATU") to the line.
    std::function<void(const QString& command)> OnSend;
    // One reading: emissivity code and raw value in tenths of a degree Celsius (format it with
    // ThermoProtocol::FormatReading / FormatEmissivity), taken at `at`.
    std::function<void(const ThermoProtocol::TAtrReading& reading, const QDateTime& at)> OnReading;
    // The thermometer's settings from an "ATA" reply (store them with ApplyThermoSettings).
    std::function<void(const ThermoProtocol::TThermoSettings& settings)> OnSettings;
    // true: no answer for SilenceLimitMs; false: text arrived again.
    std::function<void(bool silent)> OnSilenceChanged;

    // seconds kept inside MinSampleInterval..MaxSampleInterval.
    static int ClampSampleInterval(int seconds);
    // The interval an options value in milliseconds stands for: DefaultSampleInterval when it is
    // 0 or less, else ms div 1000, clamped (1000 -> 2, 5000 -> 5).
    static int SampleIntervalFromOption(int milliseconds);

    // Starts measuring with `sampleInterval` seconds (clamped): empties the buffer, resets the
    // sample time and the silence clock, sends "ATQ". Does nothing while measuring.
    void Start(int sampleInterval, bool dontAta, const QDateTime& now = QDateTime::currentDateTime());
    // One measuring tick (see above). Does nothing unless measuring.
    void Tick(const QDateTime& now = QDateTime::currentDateTime());
    // Text received from the link; dropped unless measuring.
    void Receive(const QString& text, const QDateTime& now = QDateTime::currentDateTime());
    // Frames the buffer, keeps a complete "ATR" reply at its end, sends "ATU" and stops.
    // Does nothing unless measuring.
    void Stop(const QDateTime& now = QDateTime::currentDateTime());
    // The line is gone: frames and keeps readings as Stop does, sends nothing, empties the
    // buffer and stops. Does nothing unless measuring.
    void DeviceLost(const QDateTime& now = QDateTime::currentDateTime());
    // The line is gone, the measurement is not: frames and keeps readings as DeviceLost does,
    // sends nothing, empties the buffer and clears a silence without a report, and stays
    // measuring. Does nothing unless measuring and not suspended already.
    void Suspend(const QDateTime& now = QDateTime::currentDateTime());
    // The line is back: sends "ATQ" and counts the sample interval from its start again, with
    // the interval and polling fixed at Start. Does nothing unless suspended.
    void Resume(const QDateTime& now = QDateTime::currentDateTime());

    bool Measuring() const { return FMeasuring; }
    bool Suspended() const { return FSuspended; }
    int SampleInterval() const { return FSampleInterval; } // seconds, fixed at Start
    int SampleTime() const { return FSampleTime; }         // ticks counted in this interval
    bool DontAta() const { return FDontAta; }
    bool Silent() const { return FSilent; }
    // The text received and not framed yet.
    QString Buffer() const { return FReceive; }

private:
    void Send(const QString& command, const QDateTime& now);
    void Frame(const QDateTime& now);
    void FrameLast(const QDateTime& now);
    void SetSilent(bool silent, bool report);
    void Finish();

    bool FMeasuring = false;
    bool FSuspended = false;
    bool FDontAta = false;
    int FSampleInterval = DefaultSampleInterval;
    int FSampleTime = 0;
    QString FReceive;
    QDateTime FAwaitingSince; // first answered command sent since text last arrived
    bool FSilent = false;
};
