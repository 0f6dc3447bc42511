#include "common/SystemMemory.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_LINUX)
QByteArray ReadSmallFile(const char* path)
{
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(64 * 1024); // /proc and /sys files report no size: read, do not ask
}

// "MemAvailable:   23104276 kB" of /proc/meminfo in bytes; -1 when missing (kernels before 3.14).
qint64 MemInfoAvailable()
{
    const QByteArray info = ReadSmallFile("/proc/meminfo");
    for (const QByteArray& line : info.split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        bool ok = false;
        const qint64 kb = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kb * 1024 : -1;
    }
    return -1;
}

// What the memory limit of the process's control group (cgroup v2) still leaves; -1 when
// there is no limit.
qint64 ControlGroupRoom()
{
    const QByteArray self = ReadSmallFile("/proc/self/cgroup"); // "0::/path"
    for (const QByteArray& line : self.split('\n')) {
        if (!line.startsWith("0::"))
            continue;
        const QByteArray dir = "/sys/fs/cgroup" + line.mid(3).trimmed();
        bool okMax = false;
        bool okCurrent = false;
        const qint64 max = ReadSmallFile((dir + "/memory.max").constData()).trimmed().toLongLong(&okMax);
        const qint64 current = ReadSmallFile((dir + "/memory.current").constData()).trimmed().toLongLong(&okCurrent);
        if (okMax && okCurrent) // "max" when unlimited does not parse
            return std::max<qint64>(max - current, 0);
    }
    return -1;
}
#endif

} // namespace

namespace SystemMemory {

qint64 Available()
{
    qint64 bytes = -1;
#if defined(Q_OS_WIN)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status))
        bytes = qint64(status.ullAvailPhys);
#else
#if defined(Q_OS_LINUX)
    bytes = MemInfoAvailable();
    const qint64 room = ControlGroupRoom();
    if (room >= 0)
        bytes = bytes < 0 ? room : std::min(bytes, room);
#endif
#if defined(Q_OS_UNIX) && defined(_SC_AVPHYS_PAGES)
    if (bytes < 0) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            bytes = qint64(pages) * pageSize;
    }
#endif
#endif
    return bytes;
}

} // namespace SystemMemory
