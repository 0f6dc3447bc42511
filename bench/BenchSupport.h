#pragma once

// What the benchmarks share: the sizes from the command line, elapsed times, the process's
// resident memory and generated .lab contents. Header only: every bench/*.cpp is a program.

#include "common/AppPaths.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace BenchSupport {

// The benchmarks need no screen: offscreen unless the user chose a platform.
inline void UseOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The options of a data view benchmark: a fresh Config.ini in dir, "." as decimal point.
inline TOption* CreateOptions(const QTemporaryDir& dir)
{
    AppPaths::SetConfigFileOverride(dir.filePath("Config.ini"));
    TPublicHelper::SetNumberSeparators(".", ",");
    return TOption::Create();
}

// The reading counts given as arguments, or defaults when there are none.
inline QList<int> Sizes(int argc, char** argv, std::initializer_list<int> defaults)
{
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = defaults;
    return sizes;
}

// Milliseconds since t started, with sub-millisecond precision.
inline double Ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// Resident set of the process in kB: current (VmRSS) or peak (VmHWM).
inline long ProcStatusKb(const char* key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts a new peak: VmHWM drops back to the current resident set.
inline void ResetPeak()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The value of reading i: a slow wave with some noise, one decimal.
inline double WaveValue(int i)
{
    return std::round((25.0 + 15.0 * std::sin(i / 500.0) + (i % 7) * 0.1) * 10) / 10;
}

// A .lab file's contents: a reading a second from 2024-04-01, the unit cell as given. With
// wrapMonth the days run 1..28 and start over, otherwise they keep counting.
inline QByteArray GenerateLab(int readings, const char* unitCell, bool wrapMonth)
{
    QByteArray out;
    out.reserve(qsizetype(readings) * 36);
    char line[96];
    for (int i = 0; i < readings; ++i) {
        const int secs = i % 86400;
        const int day = wrapMonth ? 1 + (i / 86400) % 28 : 1 + i / 86400;
        const int n = std::snprintf(line, sizeof line, "2024-04-%02d,%02d:%02d:%02d,%.1f,0.95,%s\r\n", day, secs / 3600,
                                    secs / 60 % 60, secs % 60, WaveValue(i), unitCell);
        out.append(line, n);
    }
    return out;
}

} // namespace BenchSupport
