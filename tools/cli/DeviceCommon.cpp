/*
 * Collects what the thermometer and broker commands share. It covers option parsing into maps,
 * port and duration parsing, and an output that appends readings either to a .lab file or to a
 * device through TSafeFileWriter. A TConsole keeps a progress line at the bottom of a terminal,
 * and TStopSignals turns SIGINT and SIGTERM into a call on the event loop through a self-pipe.
 * TDeviceRun ties these together: Run checks that the output is free, opens the line, creates the
 * output, installs the stop signals and calls Begin. It then runs FLoop until Finish exits it with
 * the code that Run returns.
 */
#include "DeviceCommon.h"

#include "CliCommand.h"
#include "common/LegacyCodec.h"
#include "device/core/ComPortMap.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cstdio>
#include <limits>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace DeviceCommon {

bool ParseOptions(const char* command, const QStringList& args, const QStringList& withValue,
                  QMap<QString, QString>& values, QTextStream& err)
{
    // Parses into a multimap and keeps one value per key. QMultiMap::value returns the most
    // recently inserted value, so a repeated option keeps its last value: "--user a --user b"
    // gives b.
    QMultiMap<QString, QString> all;
    if (!ParseOptions(command, args, withValue, {}, all, err))
        return false;
    for (auto i = all.cbegin(); i != all.cend(); ++i)
        values.insert(i.key(), all.value(i.key()));
    return true;
}

bool ParseOptions(const char* command, const QStringList& args, const QStringList& withValue, const QStringList& flags,
                  QMultiMap<QString, QString>& values, QTextStream& err)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        QString name = arg;
        QString value;
        bool inlineValue = false;
        // Only "--" options are split, at their first '=': "--user=a=b" gives user "a=b", while
        // "-o=x" stays one unknown name.
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            name = arg.left(arg.indexOf(QLatin1Char('=')));
            value = arg.mid(name.size() + 1);
            inlineValue = true;
        }
        // A flag written as "--flag=x" is not treated as a flag here and fails unless it is also
        // in withValue.
        if (!inlineValue && flags.contains(name)) {
            values.insert(name, QString());
            continue;
        }
        // Every argument must be a known option or its value, and plain arguments are refused too,
        // so callers have to remove positional arguments first.
        if (!withValue.contains(name)) {
            if (arg.startsWith(QLatin1Char('-')))
                err << "irthermo-cli " << command << ": unknown option \"" << arg << "\"\n";
            else
                err << "irthermo-cli " << command << ": unexpected argument \"" << arg << "\"\n";
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                err << "irthermo-cli " << command << ": " << name << " needs a value\n";
                return false;
            }
            // The next argument is taken as the value even when it starts with '-', so "--user -x"
            // sets user to "-x".
            value = args[++i];
        }
        values.insert(name, value);
    }
    return true;
}

int ParsePort(const QString& text)
{
    const int named = TComPortMap::ComNumber(text);
    // A result from ComNumber above 0 wins; otherwise the text is read as plain digits, and 0
    // means neither worked.
    return named > 0 ? named : ParsePositive(text);
}

bool OutputAndPort(const char* command, const QMap<QString, QString>& values, int configPort, QString& output,
                   int& port, QTextStream& err)
{
    output = values.value("-o", values.value("--output"));
    if (output.isEmpty()) {
        err << "irthermo-cli " << command << ": no output file (-o OUT.lab)\n";
        return false;
    }
    // An explicit --port overrides configPort even when it is invalid; in either case a port below
    // 1 is an error.
    port = values.contains("--port") ? ParsePort(values.value("--port")) : configPort;
    if (port <= 0) {
        err << "irthermo-cli " << command << ": --port needs a port number, e.g. 20 or COM20\n";
        return false;
    }
    return true;
}

int ParsePositive(const QString& text)
{
    // The pattern allows up to ten digits, an optional '+' and blanks around them. Ten digits can
    // exceed int, hence the qint64 check below: "9999999999" gives 0 and " +20 " gives 20.
    static const QRegularExpression digits(QStringLiteral("^\\s*\\+?[0-9]{1,10}\\s*$"));
    if (!digits.match(text).hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    // 0 is the failure value, so the text "0" is refused as well.
    return ok && value > 0 && value <= std::numeric_limits<int>::max() ? int(value) : 0;
}

qint64 ParseDuration(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([0-9]{1,12})\\s*([smh]?)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return 0;
    const qint64 number = m.captured(1).toLongLong();
    const QString unit = m.captured(2).toLower();
    // A suffix of s, or none, means seconds, m means minutes and h means hours, in either case;
    // "90m" gives 5400.
    const qint64 factor = unit == QLatin1String("h") ? 3600 : unit == QLatin1String("m") ? 60 : 1;
    constexpr qint64 TenYears = 10LL * 366 * 24 * 3600;
    // TenYears is 316224000 seconds. The bound is divided by factor before multiplying so nothing
    // overflows: "87841h" is above 87840 and gives 0.
    if (number <= 0 || number > TenYears / factor)
        return 0;
    return number * factor;
}

bool OpenLine(TLiveRun& run, const char* command, QTextStream& err)
{
    if (run.Open())
        return true;
    const TSerialPortAccess& link = run.Link();
    const int port = run.Settings().Port;
    err << "irthermo-cli " << command << ": ";
    // The link's own error text is preferred; without one, a generic message names the port.
    if (!link.LastError().isEmpty())
        err << link.LastError() << "\n";
    else
        err << "cannot open " << TComPortMap::ComName(port) << ".\n";
    err << "Turn the thermometer on, pick another port with --port (\"irthermo-cli ports\" lists them), or close "
           "the program that uses "
        << TComPortMap::ComName(port) << ".\n";
    return false;
}

bool TReadingsOutput::IsDevice(const QString& file)
{
    const QFileInfo info(file);
    // Something that exists but is neither a regular file nor a folder, such as a terminal or a
    // pipe, is written through TSafeFileWriter instead of FFile.
    return info.exists() && !info.isFile() && !info.isDir();
}

bool TReadingsOutput::Open(const QString& file)
{
    // Opening resets all state left by a previous file; FError only ever holds the reason a device
    // failed to open.
    Close();
    FFileName = file;
    FError.clear();
    FCount = 0;
    FUtf8 = false;
    if (!IsDevice(file))
        return FFile.Open(file);
    FDevice = std::make_unique<TSafeFileWriter>(file);
    if (FDevice->Open())
        return true;
    FError = FDevice->Reason();
    FDevice.reset();
    return false;
}

bool TReadingsOutput::IsOpen() const
{
    return FDevice != nullptr || FFile.IsOpen();
}

bool TReadingsOutput::Append(const TMeasureRecord& record)
{
    if (!FDevice)
        return FFile.Append(record);
    // As TLabAppender writes a file: a byte-order mark before the first line when it needs
    // UTF-8, and then every line in UTF-8.
    QByteArray line = TLabAppender::EncodeLine(record, FCount == 0);
    // Whether the first line got a byte-order mark decides the encoding of all later lines. When
    // it did, later lines that are not valid UTF-8 are converted from the legacy code page.
    if (FCount == 0)
        FUtf8 = line.startsWith("\xEF\xBB\xBF");
    else if (FUtf8 && !LegacyCodec::IsValidUtf8(line))
        line = LegacyCodec::FromLegacy(line).toUtf8();
    if (!FDevice->Write(line))
        return false;
    // FCount counts only lines actually written, so Count() + 1 numbers the next record.
    ++FCount;
    return true;
}

TReadingsOutput::TAppended TReadingsOutput::AppendReading(const TLiveReading& reading)
{
    // Once a write has failed, later readings are refused without another attempt.
    if (FWriteFailed || !IsOpen())
        return TAppended::Refused;
    // Records are numbered from 1, so the first reading gets 1.
    if (Append(LiveRecords::MakeRecord(reading, Count() + 1)))
        return TAppended::Written;
    // FailOnce decides which failure is reported as the first; any other failure returns Refused.
    return FailOnce() ? TAppended::FirstFailure : TAppended::Refused;
}

QString TReadingsOutput::FailureText(const QString& output) const
{
    return QStringLiteral("cannot write %1: %2; the %3 readings before are in it")
        .arg(output, ErrorText())
        .arg(Count());
}

bool TReadingsOutput::SyncIfDue()
{
    // For a device nothing is synced; the result only says whether its writer has met an error.
    return FDevice ? FDevice->ErrorText().isEmpty() : FFile.SyncIfDue();
}

bool TReadingsOutput::Sync()
{
    return FDevice ? FDevice->ErrorText().isEmpty() : FFile.Sync();
}

void TReadingsOutput::Close()
{
    if (FDevice) {
        // Commit runs before reset so the device writer finishes its output.
        FDevice->Commit();
        FDevice.reset();
    }
    FFile.Close();
}

QString TReadingsOutput::ErrorText() const
{
    if (FDevice)
        return FDevice->Reason();
    // FError is set only by a failed device open; otherwise the file's own error text is returned.
    return FError.isEmpty() ? FFile.ErrorText() : FError;
}

bool OutputIsFree(const QString& file, const char* command, QTextStream& err)
{
    if (TReadingsOutput::IsDevice(file))
        return true;
    // QFileInfo::exists follows symbolic links, so isSymLink is needed to catch a link whose
    // target is missing.
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
        err << "irthermo-cli " << command << ": " << file
            << " exists already; readings are never written over a file: name another one, or move it away first\n";
        return false;
    }
    return true;
}

bool CreateOutput(TReadingsOutput& output, const QString& file, const char* command, QTextStream& err)
{
    if (TReadingsOutput::IsDevice(file)) {
        if (output.Open(file))
            return true;
        err << "irthermo-cli " << command << ": cannot write " << file << ": " << output.ErrorText() << "\n";
        return false;
    }
    // Made here and only here, never over a file that is there (also one that appeared since
    // OutputIsFree was asked): NewOnly refuses it.
    QFile made(file);
    // NewOnly makes creation fail if the file exists, covering a file that appeared after
    // OutputIsFree was asked.
    if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // If the file appeared in the meantime, OutputIsFree prints its own message; otherwise the
        // system's reason is given.
        if (OutputIsFree(file, command, err))
            err << "irthermo-cli " << command << ": cannot create " << file << ": " << made.errorString() << "\n";
        return false;
    }
    made.close();
    if (!output.Open(file)) {
        err << "irthermo-cli " << command << ": " << output.ErrorText() << "\n";
        // The empty file made just above is removed, so a failed start leaves no output behind.
        QFile::remove(file);
        return false;
    }
    return true;
}

void CloseOutput(TReadingsOutput& output, const char* command, QTextStream& err)
{
    const QString file = output.FileName();
    // Emptiness is judged before Close, while IsOpen and Count still describe this output.
    const bool empty = output.IsOpen() && !output.IsDevice() && output.Count() == 0;
    output.Close();
    // The file is removed only while it is still zero bytes on disk, and the note is printed only
    // if the removal worked.
    if (empty && QFileInfo(file).size() == 0 && QFile::remove(file))
        err << "irthermo-cli " << command << ": no reading arrived; " << file << " is not kept\n";
}

// --- standard error ----------------------------------------------------------------------------

TConsole::TConsole(QTextStream& err, bool terminal) : FErr(err), FTerminal(terminal) {}

void TConsole::Line(const QString& text)
{
    // "\r\x1b[K" returns to the start of the line and erases it, so the message replaces the
    // progress line, which is then drawn again below it.
    if (FTerminal && !FProgress.isEmpty())
        FErr << "\r\x1b[K";
    FErr << text << "\n";
    if (FTerminal && !FProgress.isEmpty())
        FErr << FProgress;
    FErr.flush();
}

void TConsole::Progress(const QString& text)
{
    // Without a terminal, progress is dropped entirely, so a redirected standard error gets whole
    // lines only.
    if (!FTerminal)
        return;
    FProgress = text;
    FErr << "\r" << text << "\x1b[K";
    FErr.flush();
}

void TConsole::Finish()
{
    // Ends the progress line so later output starts on a fresh line.
    if (FTerminal && !FProgress.isEmpty())
        FErr << "\n";
    FProgress.clear();
    FErr.flush();
}

bool StderrIsTerminal()
{
#ifdef Q_OS_UNIX
    return isatty(STDERR_FILENO) == 1;
#else
    // Elsewhere no terminal is assumed, so no escape codes are written.
    return false;
#endif
}

int StderrColumns()
{
#ifdef Q_OS_UNIX
    winsize size{};
    // Returns 0 when the width cannot be read, for example when standard error is not a terminal.
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? int(size.ws_col) : 0;
#else
    return 0;
#endif
}

// --- Ctrl+C and SIGTERM ------------------------------------------------------------------------

#ifdef Q_OS_UNIX
namespace {

// The pipe and the saved actions live at file level, so they serve one TStopSignals at a time.
int StopPipe[2] = {-1, -1};
struct sigaction OldInt;
struct sigaction OldTerm;
struct sigaction OldPipe;

extern "C" void StopSignalHandler(int signal)
{
    // Nothing but write(): the event loop does the rest.
    const int saved = errno;
    // errno is saved and restored because write may change it under the code the signal
    // interrupted. The signal number travels as one byte.
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(StopPipe[1], &byte, 1);
    errno = saved;
}

} // namespace
#endif

TStopSignals::TStopSignals(std::function<void(int signal)> onStop) : FOnStop(std::move(onStop))
{
#ifdef Q_OS_UNIX
    if (pipe(StopPipe) != 0)
        return;
    for (const int fd : StopPipe) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        // The pipe is non-blocking, so the handler never blocks on a full pipe and the reader loop
        // ends once the pipe is empty. Close-on-exec keeps the pipe out of child processes.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    FNotifier = std::make_unique<QSocketNotifier>(StopPipe[0], QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(), [this] {
        unsigned char byte = 0;
        // Drains every pending byte, so two Ctrl+C presses before the loop runs give two calls of
        // FOnStop, each with the signal number.
        while (read(StopPipe[0], &byte, 1) == 1) {
            if (FOnStop)
                FOnStop(byte);
        }
    });
    struct sigaction sa = {};
    sa.sa_handler = StopSignalHandler;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
    sa.sa_flags = SA_RESTART;
    // The previous actions are saved so the destructor can restore them.
    sigaction(SIGINT, &sa, &OldInt);
    sigaction(SIGTERM, &sa, &OldTerm);
    // Standard error piped into a program that has ended (`| head`) fails its writes instead of
    // ending the measurement.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &OldPipe);
#endif
}

TStopSignals::~TStopSignals()
{
#ifdef Q_OS_UNIX
    // FNotifier is null when pipe() failed; in that case no handler was installed and there is
    // nothing to restore.
    if (!FNotifier)
        return;
    // The handlers are restored before the pipe is closed, so no handler writes to a closed
    // descriptor.
    sigaction(SIGINT, &OldInt, nullptr);
    sigaction(SIGTERM, &OldTerm, nullptr);
    sigaction(SIGPIPE, &OldPipe, nullptr);
    FNotifier.reset();
    for (int& fd : StopPipe) {
        close(fd);
        fd = -1;
    }
#endif
}

// --- one run against the thermometer ---------------------------------------------------------

TDeviceRun::TDeviceRun(const char* command, const QString& output, QTextStream& err)
    : FCommand(command),
      FOutput(output),
      FErr(err),
      FConsole(err, StderrIsTerminal())
{
}

TDeviceRun::~TDeviceRun() = default;

int TDeviceRun::Run()
{
    // The output is checked before the port is opened, so an existing file fails without touching
    // the thermometer.
    if (!OutputIsFree(FOutput, FCommand, FErr))
        return CliExit::Failed;
    if (!OpenLine(*FRun, FCommand, FErr))
        return CliExit::Failed;
    if (!CreateOutput(FOut, FOutput, FCommand, FErr)) {
        // The line opened above is closed again when the output cannot be made.
        FRun->Close();
        return CliExit::Failed;
    }
    // The stop handlers live only for the duration of the loop; a signal calls Interrupted.
    const TStopSignals stopSignals([this](int) { Interrupted(); });
    Begin();
    // Returns the code that Finish passes to FLoop.exit.
    return FLoop.exec();
}

QString TDeviceRun::Where() const
{
    return QStringLiteral("%1 (%2)").arg(TComPortMap::ComName(FRun->Settings().Port), FRun->Link().PortDevice());
}

void TDeviceRun::Say(const QString& text)
{
    FConsole.Line(QStringLiteral("irthermo-cli %1: %2").arg(QLatin1String(FCommand), text));
}

bool TDeviceRun::Append(const TLiveReading& reading)
{
    const TReadingsOutput::TAppended appended = FOut.AppendReading(reading);
    // Only the first failed write is reported and handed to AfterWriteFailed; later failures just
    // return false.
    if (appended == TReadingsOutput::TAppended::FirstFailure) {
        Say(FOut.FailureText(FOutput));
        AfterWriteFailed();
    }
    return appended == TReadingsOutput::TAppended::Written;
}

bool TDeviceRun::Ending()
{
    // Returns true only on the first call, so the work that ends a run is done once.
    if (FDone)
        return false;
    FDone = true;
    return true;
}

void TDeviceRun::Finish(int result)
{
    // A run that would end with Ok still fails if the final sync does.
    if (result == CliExit::Ok && !FOut.Sync()) {
        Say(QStringLiteral("cannot write %1: %2").arg(FOutput, FOut.ErrorText()));
        result = CliExit::Failed;
    }
    FConsole.Finish();
    // On failure, CloseOutput deletes an output that received no reading; a successful run keeps
    // its file even when it is empty.
    if (result == CliExit::Ok)
        FOut.Close();
    else
        CloseOutput(FOut, FCommand, FErr);
    FErr.flush();
    FLoop.exit(result);
}

} // namespace DeviceCommon
