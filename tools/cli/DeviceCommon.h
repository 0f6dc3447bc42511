#pragma once

#include "data/core/MeasureTable.h"
#include "device/core/ThermoProtocol.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>

class QSocketNotifier;
class TLabAppender;
class TSerialPortAccess;

// What the commands that talk to the thermometer share: their command line, the port, the
// output file, the lines on standard error and a clean stop on Ctrl+C.
namespace DeviceCommon {

// The options of a command line: "--name VALUE" or "--name=VALUE" for every name in
// `withValue` (the value is kept under the name; a later one wins). Anything else is refused
// with "irthermo-cli <command>: ..." on err; the result is then false.
bool ParseOptions(const char* command, const QStringList& args, const QStringList& withValue,
                  QMap<QString, QString>& values, QTextStream& err);

// A port given as "20" or "COM20"; 0 when it is neither.
int ParsePort(const QString& text);
// A positive whole number; 0 when the text is not one (or beyond 2^31 - 1).
int ParsePositive(const QString& text);
// A duration in seconds: "90", "90s", "5m", "2h" (a positive whole number and an optional
// unit); 0 when the text is not one or it is longer than 10 years.
qint64 ParseDuration(const QString& text);

// Opens COM<port> on link at the thermometer's line settings. False, with the reason and what
// the user can do on err, when the port does not open.
bool OpenLine(TSerialPortAccess& link, int port, const char* command, QTextStream& err);

// False, with a message on err, when `file` exists already (readings are never overwritten).
bool OutputIsFree(const QString& file, const char* command, QTextStream& err);
// Creates `file` for the readings; a file that exists already is refused (readings are never
// overwritten). False, with a message on err, when it exists or cannot be made.
bool CreateOutput(TLabAppender& appender, const QString& file, const char* command, QTextStream& err);
// Closes the output; a file that received no reading is removed (nothing is lost with it, and
// the same name works again). Says so on err when it removes one.
void CloseOutput(TLabAppender& appender, const char* command, QTextStream& err);

// A reading as the data view appends it: its value in tempUnit, the emissivity text, the date
// and time `at`, data group 0.
TMeasureRecord MakeRecord(const ThermoProtocol::TAtrReading& reading, int tempUnit, const QDateTime& at, qint64 recNo);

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

} // namespace DeviceCommon
