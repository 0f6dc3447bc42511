#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

} // namespace DeviceNodes
