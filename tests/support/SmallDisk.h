#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

// A file system of a few KiB of its own (tmpfs), mounted on a folder inside a test's temporary
// folder, to fill a disk and free it again without touching any other. Mounting needs root;
// Error() says why it did not mount, and the test fails with it. Unmounted when the object
// goes, however the test ended.
class TSmallDisk
{
public:
    TSmallDisk(const QString& dir, int kib) : FDir(dir)
    {
#ifdef Q_OS_LINUX
        if (!QDir().mkpath(dir)) {
            FError = QStringLiteral("cannot make the folder %1").arg(dir);
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) != 0) {
            FError = QStringLiteral("cannot mount a tmpfs of %1 KiB on %2 (%3); the test needs root")
                         .arg(kib)
                         .arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        FMounted = true;
#else
        Q_UNUSED(kib);
        FError = QStringLiteral("a tmpfs of its own needs Linux");
#endif
    }

    ~TSmallDisk()
    {
#ifdef Q_OS_LINUX
        if (FMounted)
            ::umount2(QFile::encodeName(FDir).constData(), MNT_DETACH);
#endif
    }

    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const
    {
        return FMounted;
    }
    QString Error() const
    {
        return FError;
    }
    QString Path() const
    {
        return FDir;
    }
    QString FillerPath() const
    {
        return FDir + QStringLiteral("/filler");
    }

    // Takes every byte still free with the file "filler"; true once a write found no room.
    bool Fill() const
    {
#ifdef Q_OS_LINUX
        const int fd = ::open(QFile::encodeName(FillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0)
            return false;
        char block[512];
        std::memset(block, 'x', sizeof block);
        ssize_t n = 0;
        while ((n = ::write(fd, block, sizeof block)) > 0) {}
        const bool full = n < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
#else
        return false;
#endif
    }

    // Makes the file system read only (what was written stays readable).
    bool MakeReadOnly() const
    {
#ifdef Q_OS_LINUX
        return FMounted
               && ::mount("tmpfs", QFile::encodeName(FDir).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
#else
        return false;
#endif
    }

    // Gives the room back.
    bool Free() const
    {
        return QFile::remove(FillerPath());
    }

private:
    QString FDir;
    QString FError;
    bool FMounted = false;
};
