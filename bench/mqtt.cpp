// Benchmark of publishing and collecting: N stations (TReadingPublisher on a live run each, all in
// this process) take a reading a second and publish it through one
// broker (Debian's mosquitto, started here on a free loopback port) to one collector process
// (irthermo-cli collect, beside this program). Says how many readings were lost (the collector
// never wrote them) or doubled, the delay from the taking of a reading to the collector's write
// (median, 99th percentile, maximum; from the collector's --verbose lines), and the processor
// time and peak memory of the collector, the broker and this process.
//
//   bench_mqtt [--seconds S] [--publishers N] [--interval-ms MS] [--outbox-files]
//              (default: 300 s, 200 stations, 1000 ms, outboxes in memory)
//
// To give the whole system two processors: taskset -c 2,3 bench_mqtt

#include "live/core/LiveRun.h"
#include "publish/core/MqttLayout.h"
#include "publish/core/ReadingPublisher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A live run fed from outside: a reading whenever the benchmark says so.
class TFedRun : public TLiveRun
{
public:
    explicit TFedRun(const TLiveSettings& settings) : TLiveRun(settings) {}
    void Stop() override
    {
        FRunning = false;
        emit ended();
    }
    bool Running() const override { return FRunning; }

protected:
    void StartSession() override {}
    void Received(const QString& /*text*/) override {}
    void DeviceLost() override {}

private:
    bool FRunning = true;
};

int FreeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool Accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Processor time (user + system) of a process in ms, and its peak resident memory in kB.
double CpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The fields after the command name in parentheses; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

long PeakKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

double Percentile(std::vector<qint64> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(std::lround(p * double(values.size() - 1))));
    return double(values[i]);
}

// Runs the event loop for ms, or until done() (asked every 100 ms).
void RunFor(qint64 ms, const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(100);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int IntOption(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = IntOption(args, "--seconds", 300);
    const int publishers = IntOption(args, "--publishers", 200);
    const int intervalMs = IntOption(args, "--interval-ms", 1000);
    // Each station's outbox in a file, as the program keeps it, or in memory. The client library
    // waits on its socket with select(), which takes no descriptor above 1023: with three files an
    // outbox and three sockets a client, one process carries about 165 stations with files.
    const bool outboxFiles = args.contains("--outbox-files");
    QTemporaryDir dir;

    // The broker, as a site would run it: persistence on, no limit on the queue of a client.
    QString mosquitto = QStandardPaths::findExecutable("mosquitto");
    if (mosquitto.isEmpty())
        mosquitto = QStandardPaths::findExecutable("mosquitto", {"/usr/sbin"});
    if (mosquitto.isEmpty()) {
        std::fprintf(stderr, "bench_mqtt: mosquitto is not installed (scripts/install-deps.sh installs it)\n");
        return 1;
    }
    const int port = FreeLoopbackPort();
    QString conf = QStringLiteral("listener %1 127.0.0.1\npersistence true\npersistence_location %2/\n"
                                  "max_queued_messages 0\nallow_anonymous true\nlog_dest none\n")
                       .arg(port)
                       .arg(dir.path());
    if (const passwd* user = ::getpwuid(::geteuid()))
        conf += QStringLiteral("user %1\n").arg(QString::fromLocal8Bit(user->pw_name));
    QFile confFile(dir.filePath("mosquitto.conf"));
    if (!confFile.open(QIODevice::WriteOnly) || confFile.write(conf.toUtf8()) < 0)
        return 1;
    confFile.close();
    QProcess broker;
    broker.start(mosquitto, {"-c", confFile.fileName()});
    QElapsedTimer wait;
    wait.start();
    while (!Accepts(port) && wait.elapsed() < 10000)
        QThread::msleep(20);
    if (!Accepts(port)) {
        std::fprintf(stderr, "bench_mqtt: the broker does not start\n");
        return 1;
    }

    // The collector, its --verbose lines read as they come.
    const QString out = dir.filePath("collected");
    QProcess collector;
    std::vector<qint64> delays;
    std::vector<qint64> writes; // from the collector's receipt to its write
    QSet<QString> seen;
    qint64 repeated = 0;
    bool probeSeen = false;
    QByteArray pending;
    QObject::connect(&collector, &QProcess::readyReadStandardOutput, [&] {
        pending += collector.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            // "<written> reading <station>/<label> run <run> #<seq> taken <taken> received <received>"
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 10 && f[1] == "reading") {
                const QDateTime written = QDateTime::fromString(QString::fromLatin1(f[0]), Qt::ISODateWithMs);
                const QDateTime taken = QDateTime::fromString(QString::fromLatin1(f[7]), Qt::ISODateWithMs);
                const QDateTime received = QDateTime::fromString(QString::fromLatin1(f[9]), Qt::ISODateWithMs);
                delays.push_back(taken.msecsTo(written));
                writes.push_back(received.msecsTo(written));
                const QString key = QString::fromLatin1(f[2] + ' ' + f[4] + ' ' + f[5]);
                if (seen.contains(key))
                    ++repeated;
                seen.insert(key);
            } else if (line.contains("note: probe")) {
                probeSeen = true;
            }
        }
    });
    collector.setProcessChannelMode(QProcess::SeparateChannels);
    collector.setStandardErrorFile(dir.filePath("collector.err"));
    collector.start(QCoreApplication::applicationDirPath() + "/irthermo-cli",
                    {"collect", QStringLiteral("mqtt://127.0.0.1:%1/bench/#").arg(port), "-o", out, "--client-id",
                     "bench-collector", "--verbose"});
    if (!collector.waitForStarted(10000)) {
        std::fprintf(stderr, "bench_mqtt: irthermo-cli does not start\n");
        return 1;
    }

    // The stations.
    std::vector<std::unique_ptr<TFedRun>> runs;
    std::vector<std::unique_ptr<TReadingPublisher>> stations;
    QDir().mkpath(dir.filePath("outbox"));
    for (int i = 0; i < publishers; ++i) {
        TLiveSettings live;
        live.Port = i + 1;
        live.Journal = false;
        runs.push_back(std::make_unique<TFedRun>(live));
        TReadingPublisher::TOptions options;
        options.Settings.Host = "127.0.0.1";
        options.Settings.Port = port;
        options.Settings.Prefix = "bench";
        options.Settings.Station = "bench";
        options.Label = QStringLiteral("T%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        if (outboxFiles)
            options.OutboxFile = dir.filePath(QStringLiteral("outbox/%1.outbox").arg(options.Label));
        stations.push_back(std::make_unique<TReadingPublisher>(*runs.back(), options));
        stations.back()->Start();
    }
    const auto allConnected = [&] {
        return std::all_of(stations.begin(), stations.end(), [](const auto& s) { return s->Connected(); });
    };
    RunFor(60000, [&] {
        if (allConnected() && !probeSeen)
            stations[0]->PublishNote("probe");
        return allConnected() && probeSeen;
    });
    if (!allConnected() || !probeSeen) {
        const auto up = std::count_if(stations.begin(), stations.end(), [](const auto& s) { return s->Connected(); });
        std::fprintf(stderr, "bench_mqtt: %d of %d stations connected, the collector %s\n", int(up), publishers,
                     probeSeen ? "too" : "not (see collector.err)");
        collector.kill();
        broker.kill();
        collector.waitForFinished(5000);
        broker.waitForFinished(5000);
        return 1;
    }
    const double collectorCpu0 = CpuMs(collector.processId());
    const double brokerCpu0 = CpuMs(broker.processId());
    const double selfCpu0 = CpuMs(QCoreApplication::applicationPid());

    // A reading a second from each, spread over the second.
    qint64 taken = 0;
    std::vector<std::unique_ptr<QTimer>> timers;
    for (int i = 0; i < publishers; ++i) {
        auto timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(intervalMs);
        TFedRun* run = runs[size_t(i)].get();
        QObject::connect(timer.get(), &QTimer::timeout, [run, i, &taken] {
            ThermoProtocol::TAtrReading reading;
            reading.Emissivity = 95;
            reading.Value = 200 + (i % 50);
            run->TakeReading(reading, QDateTime::currentDateTime());
            ++taken;
        });
        QTimer::singleShot(i * intervalMs / publishers, timer.get(), [t = timer.get()] { t->start(); });
        timers.push_back(std::move(timer));
    }
    std::printf("bench_mqtt: %d stations, a reading every %d ms each, for %d s\n", publishers, intervalMs, seconds);
    std::fflush(stdout);
    RunFor(qint64(seconds) * 1000, [] { return false; });
    timers.clear();
    // Everything out of the outboxes and written, or a minute at most.
    wait.restart();
    RunFor(60000, [&] { return seen.size() >= taken; });
    const double collectorCpu = CpuMs(collector.processId()) - collectorCpu0;
    const double brokerCpu = CpuMs(broker.processId()) - brokerCpu0;
    const double selfCpu = CpuMs(QCoreApplication::applicationPid()) - selfCpu0;
    const long collectorPeak = PeakKb(collector.processId());
    const long brokerPeak = PeakKb(broker.processId());
    const long selfPeak = PeakKb(QCoreApplication::applicationPid());
    qint64 waiting = 0;
    for (const auto& s : stations)
        waiting += s->WaitingReadings();

    collector.terminate();
    collector.waitForFinished(30000);
    stations.clear();
    broker.terminate();
    broker.waitForFinished(10000);

    // The files: their lines against what the collector said it wrote.
    qint64 lines = 0;
    QDirIterator it(out, {"*.lab"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            lines += f.readAll().count('\n');
    }
    const double wall = double(seconds) + double(wait.elapsed()) / 1000.0;
    std::printf("readings taken          %lld\n", static_cast<long long>(taken));
    std::printf("written (distinct)      %lld\n", static_cast<long long>(seen.size()));
    std::printf("lost                    %lld   (still in outboxes: %lld)\n",
                static_cast<long long>(taken - seen.size()), static_cast<long long>(waiting));
    std::printf("doubled                 %lld   (lines in the .lab files: %lld; said twice: %lld)\n",
                static_cast<long long>(lines - seen.size()), static_cast<long long>(lines),
                static_cast<long long>(repeated));
    std::printf("delay ms                median %.0f, 99th percentile %.0f, max %.0f\n", Percentile(delays, 0.5),
                Percentile(delays, 0.99), Percentile(delays, 1.0));
    std::printf("  of it in the collector median %.0f, 99th percentile %.0f, max %.0f\n", Percentile(writes, 0.5),
                Percentile(writes, 0.99), Percentile(writes, 1.0));
    std::printf("collector               CPU %.1f s (%.1f %% of one core), peak memory %ld kB\n", collectorCpu / 1000,
                collectorCpu / wall / 10, collectorPeak);
    std::printf("broker                  CPU %.1f s (%.1f %% of one core), peak memory %ld kB\n", brokerCpu / 1000,
                brokerCpu / wall / 10, brokerPeak);
    std::printf("stations (this process) CPU %.1f s (%.1f %% of one core), peak memory %ld kB\n", selfCpu / 1000,
                selfCpu / wall / 10, selfPeak);
    return taken == seen.size() && lines == taken ? 0 : 1;
}
