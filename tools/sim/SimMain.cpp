// irthermo-sim: plays the infrared thermometer on a pseudo-terminal.
//
//   irthermo-sim --link PATH [options]
//
// Opens a pseudo-terminal, links PATH to its slave, prints the slave's path on standard
// output (one line) and answers the thermometer's commands until SIGINT or SIGTERM, which
// remove the link. Every command received is logged (elapsed milliseconds, wall-clock time,
// "CMD", the command) to standard error or to the --log file; replies are logged as "SENT",
// unrecognised bytes as "JUNK". With --unplug-after the line vanishes ("CLOSE") and a new
// pseudo-terminal takes its place on the same link --unplug-for seconds later ("REPLUG").

#include "PseudoTerminal.h"
#include "ThermoSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTime>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int SignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &c, 1);
}

class TLog
{
public:
    explicit TLog(FILE* out) : FOut(out), FStart(Clock::now()) {}
    void Write(const char* kind, const QString& text = {})
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - FStart).count();
        std::fprintf(FOut, "%lld %s %s%s%s\n", static_cast<long long>(ms),
                     qPrintable(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))), kind,
                     text.isEmpty() ? "" : " ", text.toLocal8Bit().constData());
        std::fflush(FOut);
    }

private:
    FILE* FOut;
    Clock::time_point FStart;
};

struct TPending
{
    Clock::time_point Due;
    QByteArray Bytes;
    bool Close = false;
};

bool ParseInt(const QString& text, int& value, int low, int high)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    value = v;
    return true;
}

bool ParseDouble(const QString& text, double& value)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok)
        value = v;
    return ok;
}

int Fail(const QString& message)
{
    std::fprintf(stderr, "irthermo-sim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("irthermo-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays the infrared thermometer on a pseudo-terminal. Prints the slave's path, then "
                       "answers ATR, ATA and ATP until stopped with Ctrl+C or SIGTERM."));
    parser.addHelpOption();
    const QList<QCommandLineOption> options = {
        {"link", "Symbolic link to create to the slave (required).", "path"},
        {"profile", "Readings: constant, ramp, sine, walk or file (default constant).", "name", "constant"},
        {"value", "Constant value, ramp start, sine centre or walk start in °C (default 25).", "celsius", "25"},
        {"step", "Ramp: change per reading; walk: largest change per reading (default 0.5).", "celsius", "0.5"},
        {"amplitude", "Sine amplitude in °C (default 10).", "celsius", "10"},
        {"period", "Sine period in readings (default 60).", "readings", "60"},
        {"seed", "Random walk seed (default 1).", "number", "1"},
        {"values", "File of readings in °C, one a line, repeated (profile file).", "file"},
        {"emissivity", "Emissivity as 0.95 or as hundredths 95 (default 0.95).", "e", "0.95"},
        {"ems-above-100", "Send the emissivity character as its code plus 100."},
        {"model", "Model digit of the ATA reply (default 1).", "digit", "1"},
        {"mode", "Measure mode digit of the ATA reply (default 0).", "digit", "0"},
        {"high-alarm", "High alarm of the ATA reply (default 1800).", "number", "1800"},
        {"low-alarm", "Low alarm of the ATA reply (default -200).", "number", "-200"},
        {"memory",
         "File of stored readings: '<celsius>[,<emissivity code>]' a line, a blank line "
         "is a blank record (default: generated from the profile).",
         "file"},
        {"memory-count", "Records generated for ATP when no --memory file is given (default 80).", "n", "80"},
        {"memory-cut", "Fault: send only the first n characters of the ATP reply.", "n"},
        {"reply", "Answer CMD with TEXT exactly (escapes \\xNN, \\n, \\r, \\0, \\\\); repeatable.", "CMD=TEXT"},
        {"no-answer", "Fault: log commands but never answer."},
        {"garbage-before", "Fault: bytes written before the first reply (escapes allowed).", "text"},
        {"garbage-between", "Fault: bytes written before every later reply (escapes allowed).", "text"},
        {"chunk", "Fault: cut every reply into pieces of n bytes.", "n"},
        {"chunk-delay", "Pause between two pieces in ms (default 50).", "ms", "50"},
        {"reply-delay", "Pause between a command and its reply in ms (default 0).", "ms", "0"},
        {"close-after", "Fault: close the line (the device vanishes) on receiving command number n.", "n"},
        {"chunk-sizes", "Fault: cut every reply into pieces of these sizes, the rest in one piece (e.g. 100,383).",
         "list"},
        {"hang-up-after-bytes", "Fault: close the line (the device vanishes) once n bytes of replies are out.", "n"},
        {"unplug-after",
         "Fault: close the line (the device vanishes) on receiving command number n, then plug a new one in on "
         "the same link after --unplug-for seconds and answer on (once).",
         "n"},
        {"unplug-for", "Seconds the line stays away after --unplug-after (default 5, fractions allowed).", "seconds",
         "5"},
        {"log", "Append the log to this file instead of standard error.", "file"},
        {"parent-pid", "Stop when the process with this id ends.", "pid"},
    };
    parser.addOptions(options);
    if (!parser.parse(QCoreApplication::arguments()))
        return Fail(parser.errorText());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return Fail(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));
    const QString linkPath = parser.value("link");
    if (linkPath.isEmpty())
        return Fail(QStringLiteral("--link PATH is required (see --help)"));

    TSimSettings s;
    QString error;
    const QString profile = parser.value("profile");
    if (profile == "constant")
        s.Profile = TSimProfile::Constant;
    else if (profile == "ramp")
        s.Profile = TSimProfile::Ramp;
    else if (profile == "sine")
        s.Profile = TSimProfile::Sine;
    else if (profile == "walk")
        s.Profile = TSimProfile::Walk;
    else if (profile == "file")
        s.Profile = TSimProfile::File;
    else
        return Fail(QStringLiteral("unknown profile: %1").arg(profile));
    if (parser.isSet("values")) {
        if (!ReadSimValueFile(parser.value("values"), s.Values, error))
            return Fail(error);
        s.Profile = TSimProfile::File;
    } else if (s.Profile == TSimProfile::File) {
        return Fail(QStringLiteral("--profile file needs --values FILE"));
    }
    int seed = 1;
    if (!ParseDouble(parser.value("value"), s.Value) || !ParseDouble(parser.value("step"), s.Step)
        || !ParseDouble(parser.value("amplitude"), s.Amplitude)
        || !ParseInt(parser.value("period"), s.Period, 1, 1000000) || !ParseInt(parser.value("seed"), seed, 0, INT_MAX))
        return Fail(QStringLiteral("bad number in the profile options"));
    s.Seed = quint32(seed);

    double ems = 0;
    if (!ParseDouble(parser.value("emissivity"), ems))
        return Fail(QStringLiteral("bad emissivity: %1").arg(parser.value("emissivity")));
    s.Emissivity = ems <= 1.0 ? qRound(ems * 100) : qRound(ems);
    if (s.Emissivity < 0 || s.Emissivity > 155)
        return Fail(QStringLiteral("emissivity out of range: %1").arg(parser.value("emissivity")));
    s.EmsAbove100 = parser.isSet("ems-above-100");
    if (!ParseInt(parser.value("model"), s.Model, 0, 9) || !ParseInt(parser.value("mode"), s.MeasureMode, 0, 9)
        || !ParseInt(parser.value("high-alarm"), s.HighAlarm, -9999, 99999)
        || !ParseInt(parser.value("low-alarm"), s.LowAlarm, -9999, 99999))
        return Fail(QStringLiteral("bad model, mode or alarm (digits 0-9, alarms -9999 to 99999)"));

    if (parser.isSet("memory") && !ReadSimMemoryFile(parser.value("memory"), s.Memory, error))
        return Fail(error);
    if (!ParseInt(parser.value("memory-count"), s.MemoryCount, 0, 100000))
        return Fail(QStringLiteral("bad --memory-count"));
    if (parser.isSet("memory-cut") && !ParseInt(parser.value("memory-cut"), s.MemoryCut, 0, INT_MAX))
        return Fail(QStringLiteral("bad --memory-cut"));
    for (const QString& r : parser.values("reply")) {
        const qsizetype eq = r.indexOf('=');
        if (eq != 3)
            return Fail(QStringLiteral("--reply wants CMD=TEXT with a three-letter command: %1").arg(r));
        s.CustomReplies.insert(r.left(3).toLatin1(), UnescapeSimBytes(r.mid(4)));
    }
    s.NoAnswer = parser.isSet("no-answer");
    s.GarbageBefore = UnescapeSimBytes(parser.value("garbage-before"));
    s.GarbageBetween = UnescapeSimBytes(parser.value("garbage-between"));
    if ((parser.isSet("chunk") && !ParseInt(parser.value("chunk"), s.ChunkSize, 1, INT_MAX))
        || !ParseInt(parser.value("chunk-delay"), s.ChunkDelayMs, 0, 600000)
        || !ParseInt(parser.value("reply-delay"), s.ReplyDelayMs, 0, 600000))
        return Fail(QStringLiteral("bad --chunk, --chunk-delay or --reply-delay"));
    if (parser.isSet("close-after") && !ParseInt(parser.value("close-after"), s.CloseAfter, 1, INT_MAX))
        return Fail(QStringLiteral("bad --close-after"));
    if (parser.isSet("chunk-sizes")) {
        for (const QString& part : parser.value("chunk-sizes").split(',')) {
            int size = 0;
            if (!ParseInt(part.trimmed(), size, 1, INT_MAX))
                return Fail(QStringLiteral("bad --chunk-sizes (positive numbers separated by commas)"));
            s.ChunkSizes.append(size);
        }
    }
    if (parser.isSet("hang-up-after-bytes")
        && !ParseInt(parser.value("hang-up-after-bytes"), s.HangUpAfterBytes, 1, INT_MAX))
        return Fail(QStringLiteral("bad --hang-up-after-bytes"));
    double unplugForSeconds = 0;
    if ((parser.isSet("unplug-after") && !ParseInt(parser.value("unplug-after"), s.UnplugAfter, 1, INT_MAX))
        || !ParseDouble(parser.value("unplug-for"), unplugForSeconds) || unplugForSeconds < 0
        || unplugForSeconds > 86400)
        return Fail(QStringLiteral("bad --unplug-after or --unplug-for (0 to 86400 seconds)"));
    if (parser.isSet("unplug-for") && !parser.isSet("unplug-after"))
        return Fail(QStringLiteral("--unplug-for needs --unplug-after"));
    const auto unplugFor = std::chrono::milliseconds(qRound64(unplugForSeconds * 1000));
    int parentPid = 0;
    if (parser.isSet("parent-pid") && !ParseInt(parser.value("parent-pid"), parentPid, 1, INT_MAX))
        return Fail(QStringLiteral("bad --parent-pid"));

    FILE* logFile = stderr;
    if (parser.isSet("log")) {
        logFile = std::fopen(QFile::encodeName(parser.value("log")).constData(), "a");
        if (!logFile)
            return Fail(QStringLiteral("cannot open log file %1").arg(parser.value("log")));
    }
    TLog log(logFile);

    if (parentPid > 0) {
        // Ends with the parent at once; the poll below covers a parent that is not ours.
#ifdef __linux__
        if (getppid() == parentPid)
            prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
        if (kill(parentPid, 0) != 0 && errno == ESRCH)
            return 0;
    }
    if (pipe2(SignalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return Fail(QStringLiteral("pipe failed"));
    struct sigaction sa
    {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    TPseudoTerminal pty;
    if (!pty.Open(error) || !pty.Link(linkPath, error)) {
        log.Write("ERROR", error);
        return Fail(error);
    }
    std::printf("%s\n", qPrintable(pty.SlavePath()));
    std::fflush(stdout);
    log.Write("START", QStringLiteral("%1 -> %2").arg(linkPath, pty.SlavePath()));

    TThermoSimulator sim(s);
    std::deque<TPending> queue;
    Clock::time_point lastDue = Clock::now();
    QByteArray out;
    bool closing = false;
    const char* stopReason = "STOP";
    // Unplugged: no line at all until replugAt.
    bool away = false;
    Clock::time_point replugAt;

    for (;;) {
        Clock::time_point now = Clock::now();
        if (away && now >= replugAt) {
            if (!pty.Open(error) || !pty.Link(linkPath, error)) {
                log.Write("ERROR", error);
                stopReason = "LINE-ERROR";
                break;
            }
            away = false;
            sim.Replug();
            log.Write("REPLUG", QStringLiteral("%1 -> %2").arg(linkPath, pty.SlavePath()));
        }
        while (!queue.empty() && queue.front().Due <= now && !closing) {
            out += queue.front().Bytes;
            closing = queue.front().Close;
            queue.pop_front();
        }
        if (closing && out.isEmpty()) {
            if (!sim.Unplugged() || away) {
                stopReason = "CLOSE";
                break;
            }
            // The device vanishes as on a close, link and all; the program may retry meanwhile.
            pty.Unlink();
            pty.Close();
            log.Write("CLOSE", QStringLiteral("for %1 ms").arg(unplugFor.count()));
            away = true;
            closing = false;
            queue.clear();
            replugAt = now + unplugFor;
            continue;
        }
        int timeout = parentPid > 0 ? 200 : -1;
        if (away) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(replugAt - now).count() + 1;
            timeout = timeout < 0 ? int(wait) : std::min<int>(timeout, int(wait));
        }
        if (!queue.empty() && !closing) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(queue.front().Due - now).count()
                              + 1;
            timeout = timeout < 0 ? int(wait) : std::min<int>(timeout, int(wait));
        }
        pollfd fds[2] = {{pty.MasterFd(), short(POLLIN | (out.isEmpty() ? 0 : POLLOUT)), 0},
                         {SignalPipe[0], POLLIN, 0}};
        if (poll(fds, 2, timeout) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            break;
        if (parentPid > 0 && kill(parentPid, 0) != 0 && errno == ESRCH) {
            stopReason = "PARENT-GONE";
            break;
        }
        if (fds[0].revents & POLLIN) {
            char buf[4096];
            const ssize_t n = ::read(pty.MasterFd(), buf, sizeof buf);
            if (n > 0) {
                QList<TSimAction> actions;
                for (const TSimInput& in : sim.Feed(QByteArray(buf, n), actions))
                    log.Write(in.Command ? "CMD" : "JUNK", EscapeSimBytes(in.Bytes));
                now = Clock::now();
                for (const TSimAction& a : actions) {
                    lastDue = std::max(lastDue, now) + std::chrono::milliseconds(a.DelayMs);
                    queue.push_back({lastDue, a.Bytes, a.CloseLine});
                }
            }
        } else if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            // Cannot happen while the slave is held open here; stop rather than spin.
            stopReason = "LINE-ERROR";
            break;
        }
        if ((fds[0].revents & POLLOUT) && !out.isEmpty()) {
            const ssize_t n = ::write(pty.MasterFd(), out.constData(), size_t(out.size()));
            if (n > 0) {
                log.Write("SENT", EscapeSimBytes(out.left(n)));
                out.remove(0, n);
            }
        }
    }
    pty.Unlink();
    pty.Close();
    log.Write(stopReason);
    if (logFile != stderr)
        std::fclose(logFile);
    return 0;
}
