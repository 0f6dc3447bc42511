// irthermo-sim: plays the infrared thermometer on a pseudo-terminal.
//
//   irthermo-sim --link PATH [--link PATH2 ...] [options]
//
// Opens a pseudo-terminal, links PATH to its slave, prints the slave's path on standard
// output (one line) and answers the thermometer's commands until SIGINT or SIGTERM, which
// remove the link. Each further --link is another thermometer with its own state and its own
// pseudo-terminal, all served by one poll loop; --spread makes their readings differ, and their
// log lines carry the link's number ("CMD[2]"). Every command received is logged (elapsed milliseconds, wall-clock time,
// "CMD", the command) to standard error or to the --log file; replies are logged as "SENT",
// unrecognised bytes as "JUNK". With --unplug-after the line vanishes ("CLOSE") and a new
// pseudo-terminal takes its place on the same link --unplug-for seconds later ("REPLUG").

#include "PseudoTerminal.h"
#include "ThermoSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <vector>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Self-pipe for signals: the handler writes one byte to the write end and the poll loop watches
// the read end, so a signal ends the loop at its next wake-up rather than inside a handler.
int SignalPipe[2] = {-1, -1};

// Only calls write(), which may be used from a signal handler; as the pipe is non-blocking a full
// pipe just drops the byte, and one byte already waiting is enough.
void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &c, 1);
}

// Writes one line per event: milliseconds since the log was made, wall-clock time, the kind and,
// if not empty, the text, e.g. "1520 14:03:07.250 CMD[2] ATR". Each line is flushed so the log can
// be followed while the simulator runs.
class TLog
{
public:
    explicit TLog(FILE* out) : FOut(out), FStart(Clock::now()) {}
    void Write(const QByteArray& kind, const QString& text = {})
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - FStart).count();
        std::fprintf(FOut, "%lld %s %s%s%s\n", static_cast<long long>(ms),
                     qPrintable(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))), kind.constData(),
                     text.isEmpty() ? "" : " ", text.toLocal8Bit().constData());
        std::fflush(FOut);
    }

private:
    FILE* FOut;
    Clock::time_point FStart;
};

// One piece of output for a link, written no earlier than Due; Close marks the point where the
// line is to close once everything before it is out.
struct TPending
{
    Clock::time_point Due;
    QByteArray Bytes;
    bool Close = false;
};

// One thermometer of the simulator: its link, its pseudo-terminal, its state and what it still
// has to write.
struct TLink
{
    QString Path;
    int Number = 1; // 1 for the first --link
    TPseudoTerminal Pty;
    std::unique_ptr<TThermoSimulator> Sim;
    // Pieces in order of Due; the loop only takes from its front.
    std::deque<TPending> Queue;
    // Due time of the last queued piece; the next piece is scheduled from here, so a reply never
    // overtakes the one before it.
    Clock::time_point LastDue;
    // Bytes released from Queue and not yet accepted by the master; written whenever poll reports
    // room.
    QByteArray Out;
    // Set when a Close piece is released: nothing more leaves Queue, and the line closes once Out
    // is empty.
    bool Closing = false;
    // Unplugged: no line at all until ReplugAt.
    bool Away = false;
    // Moment at which an Away link gets a new pseudo-terminal: the time of the unplug plus
    // --unplug-for.
    Clock::time_point ReplugAt;
    // Closed for good.
    bool Gone = false;
};

// Bounds are inclusive; on failure value keeps what it held.
bool ParseInt(const QString& text, int& value, int low, int high)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    value = v;
    return true;
}

// No range check here; callers test their limits themselves.
bool ParseDouble(const QString& text, double& value)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok)
        value = v;
    return ok;
}

// Exit status 2 marks a bad command line or a failed setup; normal ends return 0.
int Fail(const QString& message)
{
    std::fprintf(stderr, "irthermo-sim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

// Reads the options into one TSimSettings and opens a pseudo-terminal and simulator per --link. It
// then runs a single poll loop until a signal, the parent's end or every link closing, and removes
// the links on the way out.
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
        {"link",
         "Symbolic link to create to the slave (required); repeat it for several thermometers, each on a "
         "pseudo-terminal of its own.",
         "path"},
        {"spread", "Several links: each link reads this many °C above the one before (default 0).", "celsius", "0"},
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
    // parse() reports errors back instead of exiting, so they go through Fail.
    if (!parser.parse(QCoreApplication::arguments()))
        return Fail(parser.errorText());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return Fail(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));
    QStringList linkPaths = parser.values("link");
    // An empty --link value counts as missing.
    if (linkPaths.isEmpty() || linkPaths.contains(QString()))
        return Fail(QStringLiteral("--link PATH is required (see --help)"));
    // removeDuplicates returns how many it dropped, so any count above zero means a path was given
    // twice.
    if (linkPaths.removeDuplicates() > 0)
        return Fail(QStringLiteral("a --link is given twice"));
    double spread = 0;
    if (!ParseDouble(parser.value("spread"), spread))
        return Fail(QStringLiteral("bad --spread"));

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
    // A --values file switches the profile to File whatever --profile says.
    if (parser.isSet("values")) {
        if (!ReadSimValueFile(parser.value("values"), s.Values, error))
            return Fail(error);
        s.Profile = TSimProfile::File;
    } else if (s.Profile == TSimProfile::File) {
        return Fail(QStringLiteral("--profile file needs --values FILE"));
    }
    int seed = 1;
    // The seed is parsed as a non-negative int and stored unsigned; the period must be at least
    // one reading.
    if (!ParseDouble(parser.value("value"), s.Value) || !ParseDouble(parser.value("step"), s.Step)
        || !ParseDouble(parser.value("amplitude"), s.Amplitude)
        || !ParseInt(parser.value("period"), s.Period, 1, 1000000) || !ParseInt(parser.value("seed"), seed, 0, INT_MAX))
        return Fail(QStringLiteral("bad number in the profile options"));
    s.Seed = quint32(seed);

    double ems = 0;
    if (!ParseDouble(parser.value("emissivity"), ems))
        return Fail(QStringLiteral("bad emissivity: %1").arg(parser.value("emissivity")));
    // A value up to 1.0 is a fraction and anything above is hundredths: 0.95 and 95 both give 95,
    // and 1.0 gives 100.
    s.Emissivity = ems <= 1.0 ? qRound(ems * 100) : qRound(ems);
    // The same 0 to 155 range that the memory file's codes and the emissivity character use.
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
    // The '=' must be the fourth character, e.g. "ATX=\x02OK". The three letters become a command
    // the simulator recognises even if it is not one of its own, and the text after '=' is
    // unescaped to bytes.
    for (const QString& r : parser.values("reply")) {
        const qsizetype eq = r.indexOf('=');
        if (eq != 3)
            return Fail(QStringLiteral("--reply wants CMD=TEXT with a three-letter command: %1").arg(r));
        s.CustomReplies.insert(r.left(3).toLatin1(), UnescapeSimBytes(r.mid(4)));
    }
    s.NoAnswer = parser.isSet("no-answer");
    // An option that is not given yields an empty value, so no garbage is written.
    s.GarbageBefore = UnescapeSimBytes(parser.value("garbage-before"));
    s.GarbageBetween = UnescapeSimBytes(parser.value("garbage-between"));
    // --chunk is optional; the two delays always have defaults to parse.
    if ((parser.isSet("chunk") && !ParseInt(parser.value("chunk"), s.ChunkSize, 1, INT_MAX))
        || !ParseInt(parser.value("chunk-delay"), s.ChunkDelayMs, 0, 600000)
        || !ParseInt(parser.value("reply-delay"), s.ReplyDelayMs, 0, 600000))
        return Fail(QStringLiteral("bad --chunk, --chunk-delay or --reply-delay"));
    if (parser.isSet("close-after") && !ParseInt(parser.value("close-after"), s.CloseAfter, 1, INT_MAX))
        return Fail(QStringLiteral("bad --close-after"));
    // E.g. "100,383" sends a 600-byte reply as 100, 383 and 117 bytes.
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
    // --unplug-for has a default, so it is parsed and range-checked even without --unplug-after.
    if ((parser.isSet("unplug-after") && !ParseInt(parser.value("unplug-after"), s.UnplugAfter, 1, INT_MAX))
        || !ParseDouble(parser.value("unplug-for"), unplugForSeconds) || unplugForSeconds < 0
        || unplugForSeconds > 86400)
        return Fail(QStringLiteral("bad --unplug-after or --unplug-for (0 to 86400 seconds)"));
    // isSet is true only when the option is given, not for its default.
    if (parser.isSet("unplug-for") && !parser.isSet("unplug-after"))
        return Fail(QStringLiteral("--unplug-for needs --unplug-after"));
    // Seconds to whole milliseconds: 1.5 gives 1500.
    const auto unplugFor = std::chrono::milliseconds(qRound64(unplugForSeconds * 1000));
    int parentPid = 0;
    if (parser.isSet("parent-pid") && !ParseInt(parser.value("parent-pid"), parentPid, 1, INT_MAX))
        return Fail(QStringLiteral("bad --parent-pid"));

    // Opened for appending, so several runs add to one log.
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
        // Signal 0 only tests whether the process exists; a parent that is already gone ends the
        // simulator at once, before anything is opened.
        if (kill(parentPid, 0) != 0 && errno == ESRCH)
            return 0;
    }
    // The pipe exists before any handler is installed, so a handler never writes to -1.
    if (pipe2(SignalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return Fail(QStringLiteral("pipe failed"));
    // sa_flags stays zero, without SA_RESTART, so a signal interrupts poll with EINTR and the loop
    // reaches the pipe check.
    struct sigaction sa
    {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Ignored so that a write to a closed descriptor fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // With one link, log kinds carry no number: "CMD" rather than "CMD[1]".
    const bool several = linkPaths.size() > 1;
    // A log kind, with the link's number when there are several ("CMD[2]").
    const auto kind = [several](const char* name, const TLink& link) {
        return several ? QByteArray(name) + '[' + QByteArray::number(link.Number) + ']' : QByteArray(name);
    };
    // Heap-held so the TLink pointers collected for each poll stay valid and the non-copyable
    // terminal never moves.
    std::vector<std::unique_ptr<TLink>> links;
    for (qsizetype i = 0; i < linkPaths.size(); ++i) {
        auto link = std::make_unique<TLink>();
        link->Path = linkPaths[i];
        link->Number = int(i) + 1;
        // On failure, returning destroys the links made so far, and each terminal's destructor
        // removes its link.
        if (!link->Pty.Open(error) || !link->Pty.Link(link->Path, error)) {
            log.Write("ERROR", error);
            return Fail(error);
        }
        // Each thermometer its own readings: the profile moved by the spread.
        TSimSettings own = s;
        // Link i (counting from 0) is shifted by spread times i. With --spread 2 the third link
        // reads 4 °C above the first, in its constant or start value, file values and memory
        // records. Step and amplitude stay the same.
        const double offset = spread * double(i);
        own.Value += offset;
        for (double& v : own.Values)
            v += offset;
        for (TSimRecord& r : own.Memory)
            r.Value += offset;
        link->Sim = std::make_unique<TThermoSimulator>(own);
        link->LastDue = Clock::now();
        links.push_back(std::move(link));
    }
    // Printed only once every link is up, one slave path a line in --link order.
    for (const auto& link : links)
        std::printf("%s\n", qPrintable(link->Pty.SlavePath()));
    std::fflush(stdout);
    for (const auto& link : links)
        log.Write(kind("START", *link), QStringLiteral("%1 -> %2").arg(link->Path, link->Pty.SlavePath()));

    // Stays "STOP" when a signal ends the loop.
    const char* stopReason = "STOP";
    // A link whose line has closed for good: with several, it goes and the others go on; the
    // last one (or the only one) ends the simulator with the reason.
    const auto closeForGood = [&](TLink& link, const char* reason) {
        link.Gone = true;
        if (several) {
            link.Pty.Unlink();
            link.Pty.Close();
            log.Write(kind(reason, link));
        }
        if (std::all_of(links.begin(), links.end(), [](const auto& l) { return l->Gone; })) {
            stopReason = reason;
            return true;
        }
        return false;
    };

    bool stop = false;
    // Each pass first handles each link's timers (replug, releasing due pieces, closing) while
    // working out how long poll may wait. It then polls and serves reads and writes.
    while (!stop) {
        Clock::time_point now = Clock::now();
        // -1 waits without limit; with --parent-pid, poll wakes at least every 200 ms to check the
        // parent.
        int timeout = parentPid > 0 ? 200 : -1;
        const auto waitUntil = [&](Clock::time_point due) {
            // One millisecond is added because the cast rounds down: a piece due in 2.4 ms gives a
            // 3 ms wait, so poll does not wake just before the piece is due and spin.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
            timeout = timeout < 0 ? int(wait) : std::min<int>(timeout, int(wait));
        };
        for (const auto& l : links) {
            TLink& link = *l;
            if (link.Gone)
                continue;
            if (link.Away && now >= link.ReplugAt) {
                // A failed re-open ends that link for good.
                if (!link.Pty.Open(error) || !link.Pty.Link(link.Path, error)) {
                    log.Write(kind("ERROR", link), error);
                    stop = closeForGood(link, "LINE-ERROR");
                    continue;
                }
                link.Away = false;
                // Lets the simulator take input again.
                link.Sim->Replug();
                log.Write(kind("REPLUG", link), QStringLiteral("%1 -> %2").arg(link.Path, link.Pty.SlavePath()));
            }
            // A released Close piece stops this loop, so bytes queued after it are never written.
            while (!link.Queue.empty() && link.Queue.front().Due <= now && !link.Closing) {
                link.Out += link.Queue.front().Bytes;
                link.Closing = link.Queue.front().Close;
                link.Queue.pop_front();
            }
            // Waiting for Out to empty lets the last reply bytes reach the program before the line
            // goes.
            if (link.Closing && link.Out.isEmpty()) {
                // A close that is not the simulator's one unplug (--close-after or a hang-up) ends
                // the link for good.
                if (!link.Sim->Unplugged() || link.Away) {
                    stop = closeForGood(link, "CLOSE");
                    continue;
                }
                // The device vanishes as on a close, link and all; the program may retry meanwhile.
                link.Pty.Unlink();
                link.Pty.Close();
                log.Write(kind("CLOSE", link), QStringLiteral("for %1 ms").arg(unplugFor.count()));
                link.Away = true;
                link.Closing = false;
                // Pieces not yet released are dropped with the old line.
                link.Queue.clear();
                link.ReplugAt = now + unplugFor;
            }
            // A closing link with bytes left sets no timer; its Out drains through POLLOUT.
            if (link.Away)
                waitUntil(link.ReplugAt);
            else if (!link.Queue.empty() && !link.Closing)
                waitUntil(link.Queue.front().Due);
        }
        if (stop)
            break;
        // One poll for every line that is there, and the signals.
        std::vector<pollfd> fds;
        std::vector<TLink*> polled;
        for (const auto& l : links) {
            if (l->Gone || l->Away)
                continue;
            // POLLOUT only while bytes wait in Out; otherwise poll would return at once on every
            // pass.
            fds.push_back({l->Pty.MasterFd(), short(POLLIN | (l->Out.isEmpty() ? 0 : POLLOUT)), 0});
            polled.push_back(l.get());
        }
        fds.push_back({SignalPipe[0], POLLIN, 0});
        // EINTR is expected when a signal arrives; any other poll error ends the loop.
        if (poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR)
            break;
        // A byte from OnSignal: stop with the reason "STOP".
        if (fds.back().revents & POLLIN)
            break;
        if (parentPid > 0 && kill(parentPid, 0) != 0 && errno == ESRCH) {
            stopReason = "PARENT-GONE";
            break;
        }
        // Stops early once closeForGood reports every link gone.
        for (size_t i = 0; i < polled.size() && !stop; ++i) {
            TLink& link = *polled[i];
            const short revents = fds[i].revents;
            if (revents & POLLIN) {
                char buf[4096];
                // Non-blocking read; zero or an error such as EAGAIN is simply passed over.
                const ssize_t n = ::read(link.Pty.MasterFd(), buf, sizeof buf);
                if (n > 0) {
                    QList<TSimAction> actions;
                    for (const TSimInput& in : link.Sim->Feed(QByteArray(buf, n), actions))
                        log.Write(kind(in.Command ? "CMD" : "JUNK", link), EscapeSimBytes(in.Bytes));
                    // Delays count from after the input was read, not from the top of the pass.
                    now = Clock::now();
                    for (const TSimAction& a : actions) {
                        // E.g. LastDue in the past, now T, and a reply cut in two with delays 0
                        // and 50: the pieces are due at T and T+50. A reply to the next command
                        // with delay 0 also lands at T+50, behind them.
                        link.LastDue = std::max(link.LastDue, now) + std::chrono::milliseconds(a.DelayMs);
                        link.Queue.push_back({link.LastDue, a.Bytes, a.CloseLine});
                    }
                }
            } else if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
                // Cannot happen while the slave is held open here; stop rather than spin.
                stop = closeForGood(link, "LINE-ERROR");
                continue;
            }
            // A short write leaves the rest in Out for the next POLLOUT.
            if ((revents & POLLOUT) && !link.Out.isEmpty()) {
                const ssize_t n = ::write(link.Pty.MasterFd(), link.Out.constData(), size_t(link.Out.size()));
                if (n > 0) {
                    log.Write(kind("SENT", link), EscapeSimBytes(link.Out.left(n)));
                    link.Out.remove(0, n);
                }
            }
        }
    }
    // Unlink and Close do nothing for a link already removed or closed.
    for (const auto& link : links) {
        link->Pty.Unlink();
        link->Pty.Close();
    }
    // The reason is logged after every link is gone.
    log.Write(stopReason);
    if (logFile != stderr)
        std::fclose(logFile);
    return 0;
}
