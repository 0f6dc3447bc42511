// Benchmark of several thermometers at once: one irthermo-sim playing N thermometers (one
// process, one poll loop), measured through
//   1. irthermo-cli record --port ... -o DIR/  (a child process: its utime+stime and peak RSS),
//      beside one record process per port (the way before a record took several ports),
//   2. the window's live form, one TfrmRealTimeMeasure per port in this process, offscreen.
// The runs' seconds pass faster: the record takes the hidden --tick-ms, the forms get their
// measuring timer set to the same interval; the number of ticks (and commands, replies, timer
// events) per reading stays that of a real run. Processor time and memory per reading, and
// what N real thermometers at the shortest interval (2 s) cost an hour.
//
//   bench_multi [ports] [readings per port] [tick ms] [rounds]     (default: 8 300 20 3)
//
// 300 readings at 2 s are 10 minutes of measuring. The record's memory per reading is the
// growth of its peak RSS from a run of 10 readings per port to the full run; the forms' the
// growth of this process's peak RSS from 10 readings per port to the end of the first round.
// As later rounds (and the second way) reuse the heap the first freed, the heap in use is also
// measured, from 10 readings per port to the end of every round. MB/hour takes the larger.
// Their processor time counts from the start of the forms to their stop: the forms shown all
// at once (as side by side), and only the first one shown (as tabs).

#include "BenchSupport.h"
#include "common/AppPaths.h"
#include "data/ui/frmDataView.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "forms/frmBase.h"
#include "live/core/MeasureRun.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace BenchSupport;

namespace {

constexpr int FirstPort = 51;
constexpr int ReadingsPerHour = 1800; // one every 2 s
constexpr int SmallRun = 10;

double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// utime + stime of another process in ms (/proc/PID/stat).
double ProcessCpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of the line; 3 is the first after the name.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Bytes the heap holds in use, however much of it the process had already.
double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct TChildRun
{
    int Code = -1;
    double CpuMs = 0;
    long MaxRssKb = 0;
};

// Starts a program with its standard error into errFile; 0 when it does not start.
pid_t Spawn(const QStringList& args, const QString& errFile)
{
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(args.size()));
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    argv.reserve(bytes.size() + 1);
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, QFile::encodeName(errFile).constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : 0;
}

// Waits for a program started by Spawn: its exit code, processor time and peak resident set.
TChildRun Wait(pid_t pid)
{
    TChildRun run;
    int status = 0;
    rusage usage{};
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    run.CpuMs = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
                + usage.ru_stime.tv_usec / 1e3;
    run.MaxRssKb = usage.ru_maxrss;
    return run;
}

// bytesPerReading: the peak RSS growth; heapPerReading the heap's (negative: not measured).
void PrintRow(const char* what, double cpuUsPerReading, double bytesPerReading, double heapPerReading,
              double simUsPerReading, int ports)
{
    const double readingsPerHour = double(ports) * ReadingsPerHour;
    const double cpuSecondsPerHour = cpuUsPerReading * readingsPerHour / 1e6;
    const double memory = std::max(bytesPerReading, heapPerReading);
    std::printf("%-24s | %14.1f | %16.0f | %17s | %12.2f | %9.3f %% | %10.1f | %14.1f\n", what, cpuUsPerReading,
                bytesPerReading, heapPerReading < 0 ? "-" : QByteArray::number(heapPerReading, 'f', 0).constData(),
                cpuSecondsPerHour, cpuSecondsPerHour / 36.0, memory * readingsPerHour / 1e6, simUsPerReading);
}

} // namespace

int main(int argc, char** argv)
{
    UseOffscreen();
    QApplication app(argc, argv);
    const QList<int> args = Sizes(argc, argv, {8, 300, 20, 3});
    const int ports = args.value(0, 8);
    const int readings = args.value(1, 300);
    const int tickMs = args.value(2, 20);
    const int rounds = std::max(1, args.value(3, 3));
    if (ports < 1 || readings <= SmallRun || tickMs < 1 || tickMs > 1000) {
        std::fprintf(stderr, "usage: bench_multi [ports] [readings > %d] [tick ms 1..1000] [rounds]\n", SmallRun);
        return 2;
    }
    QTemporaryDir dir;
    const QString bin = QCoreApplication::applicationDirPath();

    // The thermometers: one simulator, a link each, readings a degree apart.
    QStringList simArgs{"--profile",    "sine",
                        "--value",      "25",
                        "--spread",     "1",
                        "--log",        dir.filePath("sim.log"),
                        "--parent-pid", QString::number(QCoreApplication::applicationPid())};
    QByteArray ini = "[Pyrmo]\r\nTempUnit=0\r\nSampleInterval=2000\r\nAlarmSound=0\r\nHighTempAlarm=1000\r\n"
                     "LowTempAlarm=-100\r\n[SerialPorts]\r\n";
    for (int i = 0; i < ports; ++i) {
        const QString link = dir.filePath(QStringLiteral("tty%1").arg(i));
        simArgs << "--link" << link;
        ini += QStringLiteral("COM%1=%2\r\n").arg(FirstPort + i).arg(link).toUtf8();
    }
    QFile config(dir.filePath("Config.ini"));
    if (!config.open(QIODevice::WriteOnly) || config.write(ini) != ini.size())
        return 1;
    config.close();
    QProcess sim;
    sim.start(bin + "/irthermo-sim", simArgs);
    int lines = 0;
    while (lines < ports && sim.waitForReadyRead(10000))
        lines += int(sim.readAllStandardOutput().count('\n'));
    if (lines < ports) {
        std::fprintf(stderr, "irthermo-sim did not start: %s\n", sim.readAllStandardError().constData());
        return 1;
    }
    const qint64 simPid = sim.processId();

    std::printf("%d thermometers, %d readings each at 2 s (%.1f simulated minutes), a run second of %d ms, "
                "medians of %d rounds\n\n",
                ports, readings, readings * 2 / 60.0, tickMs, rounds);
    std::printf("%-24s | %14s | %16s | %17s | %12s | %11s | %10s | %14s\n", "path", "CPU us/reading",
                "RSS bytes/reading", "heap bytes/reading", "CPU s/hour", "of a core", "MB/hour", "sim us/reading");

    // 1. irthermo-cli record, a file per port: one process for all ports, and (as before several
    // ports were taken) one process per port. Processor time and peak RSS summed over the
    // processes.
    const auto record = [&](bool separate, int count, const QString& out) {
        TChildRun sum;
        std::vector<pid_t> pids;
        const QStringList common{"--interval",           "2",         "--count",
                                 QString::number(count), "--tick-ms", QString::number(tickMs)};
        const QStringList head{bin + "/irthermo-cli", "--config", config.fileName(), "record"};
        if (separate) {
            for (int i = 0; i < ports; ++i)
                pids.push_back(Spawn(head
                                         + QStringList{"--port", QString::number(FirstPort + i), "-o",
                                                       out + QStringLiteral("COM%1.lab").arg(FirstPort + i)}
                                         + common,
                                     dir.filePath(QStringLiteral("record%1.err").arg(i))));
        } else {
            QStringList cli = head;
            for (int i = 0; i < ports; ++i)
                cli << "--port" << QString::number(FirstPort + i);
            pids.push_back(Spawn(cli + common + QStringList{"-o", out}, dir.filePath("record0.err")));
        }
        sum.Code = 0;
        for (const pid_t pid : pids) {
            const TChildRun run = Wait(pid);
            sum.Code = std::max(sum.Code, run.Code == 0 ? 0 : 1);
            sum.CpuMs += run.CpuMs;
            sum.MaxRssKb += run.MaxRssKb;
        }
        return sum;
    };
    long rssTotal[2] = {0, 0};
    for (const bool separate : {false, true}) {
        std::vector<double> cliCpu;
        std::vector<double> cliMem;
        std::vector<double> cliSim;
        for (int round = 0; round < rounds; ++round) {
            TChildRun runs[2];
            double simMs = 0;
            const int counts[2] = {SmallRun, readings};
            for (int k = 0; k < 2; ++k) {
                const QString out = dir.filePath(QStringLiteral("out-%1-%2-%3/").arg(int(separate)).arg(round).arg(k));
                QDir().mkpath(out);
                const double simBefore = ProcessCpuMs(simPid);
                runs[k] = record(separate, counts[k], out);
                if (k == 1)
                    simMs = ProcessCpuMs(simPid) - simBefore;
                if (runs[k].Code != 0) {
                    QFile err(dir.filePath("record0.err"));
                    err.open(QIODevice::ReadOnly);
                    std::fprintf(stderr, "record failed: %s\n", err.readAll().constData());
                    return 1;
                }
            }
            const double more = double(ports) * (readings - SmallRun);
            cliCpu.push_back((runs[1].CpuMs - runs[0].CpuMs) * 1000.0 / more);
            cliMem.push_back(double(runs[1].MaxRssKb - runs[0].MaxRssKb) * 1024.0 / more);
            cliSim.push_back(simMs * 1000.0 / (double(ports) * readings));
            rssTotal[int(separate)] = std::max(rssTotal[int(separate)], runs[1].MaxRssKb);
        }
        PrintRow(separate ? "record, a process a port" : "irthermo-cli record", Median(cliCpu), Median(cliMem), -1,
                 Median(cliSim), ports);
    }

    // 2. The live forms, one per port, in this process: every form shown (as side by side), or
    // only the first (as tabs, the others hidden). Memory: the growth from SmallRun readings per
    // port to the end, in the first round only (later rounds reuse the heap the first one freed).
    TOption* option = CreateOptions(dir);
    AppPaths::SetJournalDirOverride(dir.filePath("journal"));
    for (const bool showAll : {true, false}) {
        std::vector<double> formCpu;
        std::vector<double> formSim;
        std::vector<double> formHeap;
        double formMem = 0;
        for (int round = 0; round < rounds; ++round) {
            std::vector<std::unique_ptr<TfrmRealTimeMeasure>> forms;
            for (int i = 0; i < ports; ++i) {
                forms.emplace_back(TfrmBase::Create<TfrmRealTimeMeasure>(nullptr));
                forms.back()->resize(1200, 700);
                if (showAll || i == 0)
                    forms.back()->show();
            }
            QApplication::processEvents();
            const double cpuBefore = CpuMs();
            const double simBefore = ProcessCpuMs(simPid);
            for (int i = 0; i < ports; ++i) {
                option->SetSerialPort(FirstPort + i);
                forms[size_t(i)]->SampleRateEdit()->setValue(2);
                if (!forms[size_t(i)]->Start()) {
                    std::fprintf(stderr, "the form of COM%d did not start\n", FirstPort + i);
                    return 1;
                }
                forms[size_t(i)]->MeasureTimer()->setInterval(tickMs);
            }
            const auto reached = [&](int count) {
                return std::all_of(forms.begin(), forms.end(),
                                   [&](const auto& f) { return f->GetDataView()->RecordCount() >= count; });
            };
            long rssSmall = -1;
            double heapSmall = 0;
            double heapEnd = 0;
            qint64 takenSmall = 0;
            QEventLoop loop;
            QTimer check;
            QObject::connect(&check, &QTimer::timeout, &loop, [&] {
                if (rssSmall < 0 && reached(SmallRun)) {
                    rssSmall = ProcStatusKb("VmRSS:");
                    heapSmall = HeapBytes();
                    ResetPeak();
                    for (const auto& form : forms)
                        takenSmall += form->GetDataView()->RecordCount();
                }
                if (reached(readings)) {
                    heapEnd = HeapBytes();
                    loop.quit();
                }
            });
            check.start(50);
            loop.exec();
            qint64 taken = 0;
            for (const auto& form : forms) {
                form->Stop();
                taken += form->GetDataView()->RecordCount();
            }
            const double cpu = CpuMs() - cpuBefore;
            const double simMs = ProcessCpuMs(simPid) - simBefore;
            if (round == 0)
                formMem = double(ProcStatusKb("VmHWM:") - rssSmall) * 1024.0 / double(taken - takenSmall);
            formHeap.push_back((heapEnd - heapSmall) / double(taken - takenSmall));
            formCpu.push_back(cpu * 1000.0 / double(taken));
            formSim.push_back(simMs * 1000.0 / double(taken));
            for (const auto& form : forms)
                form->ClearData();
        }
        PrintRow(showAll ? "live forms, all shown" : "live forms, one shown", Median(formCpu), formMem,
                 Median(formHeap), Median(formSim), ports);
    }
    std::printf("\npeak RSS of the record: %.1f MB in one process, %.1f MB in %d processes\n", rssTotal[0] / 1024.0,
                rssTotal[1] / 1024.0, ports);
    std::printf("per hour: %d thermometers x %d readings (one every 2 s); \"of a core\": CPU s/hour / 3600 s\n", ports,
                ReadingsPerHour);
    option->Release();
    sim.terminate();
    sim.waitForFinished(3000);
    return 0;
}
