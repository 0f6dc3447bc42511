#pragma once

#include "common/SafeFile.h"
#include "data/core/MeasureTable.h"
#include "data/core/ReadingJournal.h"
#include "live/core/LiveRun.h"

#include <QDateTime>
#include <QEventLoop>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
#include <utility>

class QSocketNotifier;

// What the commands that talk to the thermometer share: their command line, the port, the
// output file, the lines on standard error and a clean stop on Ctrl+C.
namespace DeviceCommon {

// The options of a command line: "--name VALUE" or "--name=VALUE" for every name in
// `withValue` (the value is kept under the name; a later one wins). Anything else is refused
// with "irthermo-cli <command>: ..." on err; the result is then false.
bool ParseOptions(const char* command, const QStringList& args, const QStringList& withValue,
                  QMap<QString, QString>& values, QTextStream& err);
// The same with every value kept, in order (QMultiMap::values(name) lists them newest first),
// and the names in `flags` taken without a value (kept with an empty one).
bool ParseOptions(const char* command, const QStringList& args, const QStringList& withValue, const QStringList& flags,
                  QMultiMap<QString, QString>& values, QTextStream& err);

// A port given as "20" or "COM20"; 0 when it is neither.
int ParsePort(const QString& text);
// The output file (-o or --output) and the port (--port, else configPort) of a command that
// talks to the thermometer. False, with what is wrong on err, when there is no output or the
// port is not one.
bool OutputAndPort(const char* command, const QMap<QString, QString>& values, int configPort, QString& output,
                   int& port, QTextStream& err);
// A positive whole number; 0 when the text is not one (or beyond 2^31 - 1).
int ParsePositive(const QString& text);
// A duration in seconds: "90", "90s", "5m", "2h" (a positive whole number and an optional
// unit); 0 when the text is not one or it is longer than 10 years.
qint64 ParseDuration(const QString& text);

// Opens the port of the run (COM<Settings().Port>) at the thermometer's line settings. False,
// with the reason and what the user can do on err, when the port does not open.
bool OpenLine(TLiveRun& run, const char* command, QTextStream& err);

// Where a command's readings go as they arrive: a new .lab file, appended line by line and
// synced (TLabAppender), or a pipe or a device (/dev/stdout, a named pipe), which the safe
// writer writes into.
class TReadingsOutput
{
public:
    // Whether file names a pipe or a device (also through a link): it is written into.
    static bool IsDevice(const QString& file);

    // Opens the new file or the device; false, with ErrorText(), when it cannot.
    bool Open(const QString& file);
    bool IsOpen() const;
    bool IsDevice() const { return FDevice != nullptr; }
    // One reading as a .lab line; false, with ErrorText(), when the write failed.
    bool Append(const TMeasureRecord& record);
    // A live reading as the next record, numbered on from Count(), as the data view appends it.
    // The first write that fails ends the output for readings: it returns FirstFailure, and
    // every later call Refused (so is a reading while the output is not open).
    enum class TAppended { Written, FirstFailure, Refused };
    TAppended AppendReading(const TLiveReading& reading);
    bool WriteFailed() const { return FWriteFailed; }
    // Ends the output for readings after a failure found elsewhere (a sync): true the first
    // time, when the caller says so.
    bool FailOnce() { return !std::exchange(FWriteFailed, true); }
    // "cannot write <output>: <reason>; the N readings before are in it".
    QString FailureText(const QString& output) const;
    // A file's lines reach the disk (see TLabAppender); a device has nothing to sync.
    bool SyncIfDue();
    bool Sync();
    void Close();

    qint64 Count() const { return FDevice ? FCount : FFile.Count(); }
    QString FileName() const { return FFileName; }
    QString ErrorText() const;

private:
    QString FFileName;
    TLabAppender FFile;
    std::unique_ptr<TSafeFileWriter> FDevice;
    QString FError; // why a device did not open
    qint64 FCount = 0;
    bool FUtf8 = false; // the device's lines went out in UTF-8 with a byte-order mark
    bool FWriteFailed = false;
};

// False, with a message on err, when `file` exists already (readings are never overwritten); a
// pipe or a device is free.
bool OutputIsFree(const QString& file, const char* command, QTextStream& err);
// Creates `file` for the readings, or opens the pipe or device it names; a file that exists
// already is refused (readings are never overwritten). False, with a message on err, when it
// exists or cannot be made.
bool CreateOutput(TReadingsOutput& output, const QString& file, const char* command, QTextStream& err);
// Closes the output; a file that received no reading is removed (nothing is lost with it, and
// the same name works again). Says so on err when it removes one.
void CloseOutput(TReadingsOutput& output, const char* command, QTextStream& err);

// Standard error for a command that runs a while: plain lines, and on a terminal a progress
// line that every new line or progress rewrites.
class TConsole
{
public:
    TConsole(QTextStream& err, bool terminal);
    // One line; a progress line on the screen is cleared first and shown again after it.
    void Line(const QString& text);
    // The progress line (terminal only; elsewhere it is dropped).
    void Progress(const QString& text);
    // Ends the progress line, so that the shell prompt starts on a line of its own.
    void Finish();
    bool Terminal() const { return FTerminal; }

private:
    QTextStream& FErr;
    bool FTerminal;
    QString FProgress;
};

// Whether standard error is a terminal.
bool StderrIsTerminal();
// The columns of standard error's terminal; 0 when it is none or they are unknown.
int StderrColumns();

// Ctrl+C (SIGINT) and SIGTERM as events of the event loop: while it lives, each of the two
// signals calls onStop (with the signal number) from the event loop instead of ending the
// process. The handler only writes a byte to a pipe. A broken pipe (SIGPIPE) is ignored
// meanwhile. The earlier handlers come back with the destructor.
class TStopSignals
{
public:
    explicit TStopSignals(std::function<void(int signal)> onStop);
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

private:
    std::function<void(int)> FOnStop;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

// One run of a command that talks to the thermometer: the event loop it runs in, the output
// file its readings go to as they arrive, what it says on standard error and its end. The
// thermometer's side is a live run (live/core) the command makes and attaches: Begin starts
// it, Interrupted hears of Ctrl+C or SIGTERM.
class TDeviceRun
{
public:
    TDeviceRun(const char* command, const QString& output, QTextStream& err);
    virtual ~TDeviceRun();
    TDeviceRun(const TDeviceRun&) = delete;
    TDeviceRun& operator=(const TDeviceRun&) = delete;

    // An existing output is refused before the thermometer hears anything; then the line opens,
    // the output is made, Begin() is called and the event loop runs until Finish. The exit code.
    int Run();

protected:
    // The command's live run, from its constructor on.
    void Attach(TLiveRun& run) { FRun = &run; }
    virtual void Begin() = 0;
    virtual void Interrupted() = 0;
    // After the first write that failed (said already).
    virtual void AfterWriteFailed() {}

    // "COM20 (/dev/ttyUSB0)".
    QString Where() const;
    // A line "irthermo-cli <command>: text" on standard error.
    void Say(const QString& text);
    // Appends a reading as the data view does. False when it is not written: the output is not
    // open, a write failed before, or this one fails (said once, with how many readings are in
    // the output; then AfterWriteFailed()).
    bool Append(const TLiveReading& reading);
    // True the first time: the run ends now. What ends it checks this first.
    bool Ending();
    // Ends the run with result (CliExit): a good end syncs and closes the output, a failed one
    // closes it and removes it when it got no reading. Once, after Ending().
    void Finish(int result);

    const char* const FCommand;
    const QString FOutput;
    QTextStream& FErr;
    TConsole FConsole;
    QObject FContext; // receives the run's signals and the timers' events
    QEventLoop FLoop;
    TReadingsOutput FOut;
    bool FDone = false;

private:
    TLiveRun* FRun = nullptr;
};

} // namespace DeviceCommon
