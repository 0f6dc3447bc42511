#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

// Outputs that are not regular files, made inside a test's own temporary folder: a test never
// writes to the machine's own nodes (a rename over /dev/full would replace the machine's node).
// Each maker fails the test with what is missing when the node cannot be made.
namespace DeviceNodes {

// The character devices of Linux' memory driver, under names of the test's own.
enum class TKind {
    Null, // (1,3): takes every byte
    Zero, // (1,5): reads as NUL bytes without end
    Full, // (1,7): every write fails with "No space left on device"
};

inline ::testing::AssertionResult MakeCharDevice(const QString& path, TKind kind)
{
    const unsigned minor = kind == TKind::Null ? 3 : kind == TKind::Zero ? 5 : 7;
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, minor)) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot make the character device " << path.toStdString() << " (1," << minor
                                         << "): " << std::strerror(errno)
                                         << "; this test needs to run as root (or with CAP_MKNOD) on a file system "
                                            "that allows device nodes";
}

inline ::testing::AssertionResult MakeFifo(const QString& path)
{
    if (::mkfifo(QFile::encodeName(path).constData(), 0666) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot make the named pipe " << path.toStdString() << ": "
                                         << std::strerror(errno);
}

// A symbolic link at path to this process's standard output (for a child process started with
// it, the child's own standard output), as /dev/stdout is.
inline ::testing::AssertionResult MakeStdoutLink(const QString& path)
{
    if (QFile::link(QStringLiteral("/proc/self/fd/1"), path))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot make the link " << path.toStdString() << " to /proc/self/fd/1";
}

// Everything written into a named pipe while it lives, read on a thread of its own. The pipe
// is opened at once (without waiting for a writer), so it is read even when its name is taken
// by another file meanwhile.
class TFifoReader
{
public:
    explicit TFifoReader(const QString& path)
        : FFd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        EXPECT_GE(FFd, 0) << "cannot open the named pipe " << path.toStdString();
        FThread = std::thread([this] { Read(); });
    }
    ~TFifoReader() { Finish(); }
    TFifoReader(const TFifoReader&) = delete;
    TFifoReader& operator=(const TFifoReader&) = delete;

    // Once the writer is gone: what it wrote. A reader still waiting for a writer (the program
    // never opened the pipe) is let go by a writer of our own that writes nothing.
    QByteArray Finish()
    {
        if (FThread.joinable()) {
            if (!FDone) {
                const QByteArray self = "/proc/self/fd/" + QByteArray::number(FFd);
                const int writer = ::open(self.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                    ::close(writer);
            }
            FThread.join();
        }
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
        return FBytes;
    }

private:
    // Until a writer came and went (Linux reports no hang-up before a first writer).
    void Read()
    {
        pollfd p{FFd, POLLIN, 0};
        char buffer[65536];
        while (FFd >= 0) {
            if (::poll(&p, 1, -1) < 0 && errno != EINTR)
                break;
            const ssize_t n = ::read(FFd, buffer, sizeof buffer);
            if (n > 0)
                FBytes.append(buffer, qsizetype(n));
            else if ((n == 0 && (p.revents & POLLHUP)) || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;
        }
        FDone = true;
    }

    int FFd = -1;
    QByteArray FBytes;
    std::atomic<bool> FDone{false};
    std::thread FThread;
};

} // namespace DeviceNodes
