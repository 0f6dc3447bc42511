// Benchmark of `irthermo-cli stats` against `wc -l` on the same .lab file of 1 000 000 readings
// (and any other counts given), written by the program's own writer: the median time of each
// whole process, their ratio, and the start-up of irthermo-cli alone (`--help`).
//
//   bench_stats [readings...]     (default: 1000000)
//
// Both programs read the file from the page cache: it is read once before the runs. The runs
// alternate, so that a busy machine slows both alike.

#include "BenchSupport.h"
#include "data/core/LabFile.h"
#include "data/core/MeasureTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace BenchSupport;

namespace {

constexpr int kRuns = 21;

// Milliseconds one run of the program takes, standard output into the file output (a few
// lines); -1 when it fails.
double RunMs(const QStringList& command, const QString& output)
{
    const QByteArray outputName = QFile::encodeName(output);
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(command.size()));
    for (const QString& a : command)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    argv.reserve(bytes.size() + 1);
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return Ms(timer);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QList<int> counts = Sizes(argc, argv, {1000000});
    const QString cli = QCoreApplication::applicationDirPath() + "/irthermo-cli";
    QTemporaryDir dir;
    const QString config = dir.filePath("Config.ini");
    const QString output = dir.filePath("output.txt");
    {
        QFile ini(config);
        if (!ini.open(QIODevice::WriteOnly) || ini.write("[Pyrmo]\r\nTempUnit=0\r\n") <= 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(config));
            return 1;
        }
    }
    std::printf("%10s %10s %12s %8s %12s\n", "readings", "wc -l ms", "stats ms", "ratio", "start-up ms");
    for (const int n : counts) {
        // The file as the program saves it: legacy code page, "℃", CR LF.
        const QString file = dir.filePath(QStringLiteral("readings_%1.lab").arg(n));
        {
            TMeasureTable table;
            TLabFile::OpenBytes(GenerateLab(n, "\xA1\xE6", true), table, TMeasureTable::Celsius);
            if (!TLabFile::Save(file, table, -1).Ok()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
        const QStringList wc{"/usr/bin/wc", "-l", file};
        const QStringList stats{cli, "--config", config, "stats", file};
        const QStringList version{cli, "--config", config, "--help"};
        // Warm up: the file in the page cache, the libraries loaded once.
        for (int i = 0; i < 2; ++i) {
            if (RunMs(wc, output) < 0 || RunMs(stats, output) < 0 || RunMs(version, output) < 0) {
                std::fprintf(stderr, "wc or %s failed\n", qPrintable(cli));
                return 1;
            }
        }
        std::vector<double> wcMs, statsMs, versionMs;
        for (int i = 0; i < kRuns; ++i) {
            wcMs.push_back(RunMs(wc, output));
            statsMs.push_back(RunMs(stats, output));
            versionMs.push_back(RunMs(version, output));
        }
        const double w = Median(wcMs);
        const double s = Median(statsMs);
        std::printf("%10d %10.2f %12.2f %8.2f %12.2f\n", n, w, s, s / w, Median(versionMs));
        std::fflush(stdout);
    }
    return 0;
}
