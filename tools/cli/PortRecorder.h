#pragma once

#include "DeviceCommon.h"
#include "PublishOptions.h"
#include "live/core/LiveTimer.h"
#include "live/core/MeasureRun.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTextStream>

#include <functional>
#include <memory>

class TReadingPublisher;

// What "record" measures with, the same for every port: the cadence, the end, the unit and the
// alarms of Config.ini, and how fast the run's time passes.
struct TRecordOptions
{
    int Interval = 0;    // seconds
    int Count = 0;       // readings per port; 0: no limit
    qint64 Duration = 0; // seconds; 0: no limit
    bool Resume = false; // a line that dies is waited for (TLiveSettings::ResumeAfterUnplug)
    TTempUnit TempUnit = TTempUnit::Celsius;
    bool DontAta = true;
    bool Alarms = true;
    double HighAlarm = 0;
    double LowAlarm = 0;
    // The length of the run's second in ms (a hidden option for the benchmarks): every timer of
    // the run is this share of its length, and its clock runs as much faster.
    int TickMs = 1000;
    // The broker each port publishes its readings to (--publish); Publish.Label, when set, is
    // the one port's name in the topics (--label).
    PublishOptions::TPublishArgs Publish;
};

// A port of a record: its COM number and the label its file and its lines are named with.
struct TRecordPort
{
    int Port = 0;
    QString Label;
    // "COM3" or "COM3 Oven".
    QString Title() const;
    // "COM3.lab" or "COM3-Oven.lab".
    QString FileName() const;
};

// The port's name in the topics it publishes on: --label (one port), else its own label, else
// "COM3".
QString PublishLabel(const TRecordPort& port, const TRecordOptions& options);
// The name of the outbox file of a port's publisher, "irthermo-STATION-LABEL.outbox": the same
// station and label meet the same outbox in a later record into the same folder.
QString OutboxName(const TRecordOptions& options, const QString& label);

// One thermometer of a record: its live run (the live form's TMeasureRun) and the .lab file its
// readings are appended to the moment they arrive, the alarms, the lines it says on standard
// error and its end. This is the one place where a port's run is made and started: whatever
// else listens to the readings connects to Run() before Start.
//
// A recorder ends by itself (the count reached, the time up, the line lost, a write that
// failed) or when asked (Interrupt); OnEnded then tells the owner with the exit code of this port
// (CliExit). With `several`, the lines it says name its port and its end leaves the console's
// progress line to the owner.
//
// With options.Publish enabled, each reading is also published (TReadingPublisher, on its own
// connection, through its own outbox file beside the output); at the end the broker gets a
// moment for the last readings, and what it has not acknowledged stays in the outbox.
class TPortRecorder
{
public:
    TPortRecorder(const TRecordPort& port, const TRecordOptions& options, const QString& output,
                  DeviceCommon::TConsole& console, QTextStream& err, bool several);
    ~TPortRecorder();
    TPortRecorder(const TPortRecorder&) = delete;
    TPortRecorder& operator=(const TPortRecorder&) = delete;

    // Opens the line; false, with the reason on standard error, when it does not open.
    bool Open();
    // Makes the output; false, with the reason, when it cannot (the line is closed again).
    bool CreateOutput();
    // Starts measuring.
    void Start();
    // Ctrl+C or SIGTERM: the run stops as it ends in time.
    void Interrupt();

    std::function<void(int result)> OnEnded;
    // A reading was written (the owner's progress line follows).
    std::function<void()> OnProgress;

    TMeasureRun& Run() { return FRun; }
    const TRecordPort& Port() const { return FPort; }
    QString Output() const { return FOutput; }
    qint64 Count() const { return FOut.Count(); }
    // Ended and its file closed (the broker's moment at the end included).
    bool Ended() const { return FEnded; }
    int Result() const { return FResult; }
    // "12 readings, last 23.5 ℃" (empty before the first).
    QString ProgressText() const { return FProgress; }
    // "23.5 ℃", the last reading (empty before the first).
    QString LastText() const { return FLast; }

private:
    void Ticked();
    void Reading(const TLiveReading& reading);
    void Silence(bool silent);
    void StopSoon(int result);
    void Stop(int result);
    void LineLost();
    bool Append(const TLiveReading& reading);
    void SayWriteFailed();
    bool Ending();
    void Finish(int result);
    QString Where() const;
    void Say(const QString& text);
    qint64 ElapsedMs() const;
    void StartPublishing();
    void EndPublishing();
    QString OutboxFile() const;
    QString Outbox() const;
    QString PublishingTo() const;

    // The broker's moment for the last readings at the end.
    static constexpr int EndDrainMs = 3000;

    const TRecordPort FPort;
    const TRecordOptions FOptions;
    const QString FOutput;
    DeviceCommon::TConsole& FConsole;
    QTextStream& FErr;
    const bool FSeveral;
    QObject FContext; // receives the run's signals and the timers' events
    TMeasureRun FRun;
    DeviceCommon::TReadingsOutput FOut;
    QElapsedTimer FElapsed;
    QString FProgress;
    QString FLast;
    std::unique_ptr<TReadingPublisher> FPublisher; // goes before the run
    QString FPublishError;
    bool FDone = false;  // ending
    bool FEnded = false; // ended
    int FResult = 0;
};

// The run's timers at options.TickMs (QTimers, each this share of its length); the default
// timers for 1000.
TLiveTimerFactory RecordTimers(int tickMs);
