#include "common/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Makes a rename in folder survive a power loss (best effort: not every file system allows it).
void SyncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

} // namespace

TSafeFileWriter::TSafeFileWriter(const QString& fileName) : FName(fileName) {}

TSafeFileWriter::~TSafeFileWriter()
{
    Cancel();
}

bool TSafeFileWriter::Open()
{
    QFileInfo info(FName);
    QString target = FName;
    if (info.isSymLink()) {
        // Replace the file the link points to and keep the link.
        target = info.symLinkTarget();
        info = QFileInfo(target);
    }
    if (info.isDir())
        return Fail(QStringLiteral("it is a folder"));
    if (info.exists() && !info.isFile()) {
        FDevice = std::make_unique<QFile>(target);
        if (!FDevice->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return Fail(FDevice->errorString());
        return true;
    }
    FSave = std::make_unique<QSaveFile>(target);
    FSave->setDirectWriteFallback(false);
    if (!FSave->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Fail(FSave->errorString());
    return true;
}

bool TSafeFileWriter::Write(QByteArrayView bytes)
{
    QFileDevice* dev = FSave ? static_cast<QFileDevice*>(FSave.get()) : FDevice.get();
    if (!dev)
        return Fail(QStringLiteral("the file is not open"));
    if (dev->write(bytes.data(), bytes.size()) != bytes.size())
        return Fail(dev->errorString());
    return true;
}

bool TSafeFileWriter::Commit()
{
    if (FSave) {
#ifdef Q_OS_UNIX
        if (FSave->handle() >= 0 && ::fsync(FSave->handle()) != 0) {
            const QString why = QString::fromLocal8Bit(strerror(errno));
            Cancel();
            return Fail(why);
        }
#endif
        const bool ok = FSave->commit();
        const QString why = FSave->errorString();
        const QString folder = QFileInfo(FSave->fileName()).absolutePath();
        FSave.reset();
        if (!ok)
            return Fail(why);
        SyncFolder(folder);
        return true;
    }
    if (!FDevice)
        return Fail(QStringLiteral("the file is not open"));
    FDevice->close();
    const bool ok = FDevice->error() == QFileDevice::NoError;
    const QString why = FDevice->errorString();
    FDevice.reset();
    return ok || Fail(why);
}

void TSafeFileWriter::Cancel()
{
    if (FSave && FSave->isOpen()) {
        FSave->cancelWriting();
        FSave->commit(); // removes the temporary file
    }
    FSave.reset();
    FDevice.reset();
}

bool TSafeFileWriter::Fail(const QString& why)
{
    if (FError.isEmpty()) {
        FReason = why;
        FError = QStringLiteral("Cannot write \"%1\": %2").arg(FName, why);
    }
    return false;
}
