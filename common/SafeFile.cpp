/*
 * For regular files, replaces a file through a temporary copy so that a failed write leaves the
 * old contents in place. TSafeFileWriter writes through a QSaveFile beside the target and renames
 * it on Commit, or writes in place when the target is a special entry. Calls go Open, then Write
 * as often as needed, then Commit; the first failure is kept as the error text. TSafeFileDevice
 * offers the writer as a write-only QIODevice, and CopyInto copies a file through it.
 */
#include "common/SafeFile.h"

#include "common/FileErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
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
        return Fail(FileErrors::FromErrno(EISDIR));
    // An existing entry that is neither file nor folder (a FIFO or device, say) is written in
    // place, since renaming a temporary file over it would replace the entry instead of feeding
    // it.
    if (info.exists() && !info.isFile()) {
        FDevice = std::make_unique<QFile>(target);
        if (!FDevice->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return Fail(FileErrors::Describe(*FDevice, errno));
        return true;
    }
    // A file (or folder) whose name is not valid UTF-8 reaches us under another name: writing
    // would make a second file beside it instead of replacing it.
    const QString undecodable = FileErrors::UndecodableName(target);
    if (!undecodable.isEmpty())
        return Fail(undecodable);
    FSave = std::make_unique<QSaveFile>(target);
    // Without the fallback, QSaveFile fails when it cannot make its temporary file instead of
    // writing the target in place.
    FSave->setDirectWriteFallback(false);
    if (!FSave->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Fail(FileErrors::Describe(*FSave, errno));
    return true;
}

bool TSafeFileWriter::Write(QByteArrayView bytes)
{
    QFileDevice* dev = FSave ? static_cast<QFileDevice*>(FSave.get()) : FDevice.get();
    if (!dev)
        return Fail(QStringLiteral("the file is not open"));
    if (!FError.isEmpty())
        return false; // an earlier part is missing: nothing after it may be written
    // A full disk cuts a write short without a reason; the next attempt fails and tells why.
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // errno is cleared first so that a value left by an earlier call is not reported; a write
        // of nothing that sets no errno is reported as EIO.
        errno = 0;
        const qint64 written = dev->write(data, left);
        if (written <= 0)
            return Fail(FileErrors::Describe(*dev, written < 0 || errno != 0 ? errno : EIO));
        data += written;
        left -= written;
    }
    return true;
}

bool TSafeFileWriter::Commit()
{
    if (!FError.isEmpty()) {
        // A failed write left the new contents incomplete: they must not replace the old file.
        Cancel();
        return false;
    }
    if (FSave) {
#ifdef Q_OS_UNIX
        // Flushes the temporary file to disk before the rename, so the new name never points at
        // partial contents after a power loss. On failure the temporary file is dropped and the
        // old file stays.
        if (FSave->handle() >= 0 && ::fsync(FSave->handle()) != 0) {
            const QString why = FileErrors::FromErrno(errno);
            Cancel();
            return Fail(why);
        }
#endif
        errno = 0;
        const bool ok = FSave->commit();
        // The reason and the folder are taken before reset, as both need the save file; the folder
        // is synced only after a successful rename.
        const QString why = ok ? QString() : FileErrors::Describe(*FSave, errno);
        const QString folder = QFileInfo(FSave->fileName()).absolutePath();
        FSave.reset();
        if (!ok)
            return Fail(why);
        SyncFolder(folder);
        return true;
    }
    if (!FDevice)
        return Fail(QStringLiteral("the file is not open"));
    errno = 0;
    FDevice->close();
    const bool ok = FDevice->error() == QFileDevice::NoError;
    const QString why = ok ? QString() : FileErrors::Describe(*FDevice, errno);
    FDevice.reset();
    return ok || Fail(why);
}

void TSafeFileWriter::Cancel()
{
    // With nothing open this only resets the pointers, so it may run more than once. The
    // destructor calls it, so a writer destroyed before Commit leaves the old file untouched.
    if (FSave && FSave->isOpen()) {
        FSave->cancelWriting();
        FSave->commit(); // removes the temporary file
    }
    FSave.reset();
    FDevice.reset();
}

bool TSafeFileWriter::Fail(const QString& why)
{
    // Only the first failure is kept. FReason holds the bare reason and FError the message, e.g.
    // "Cannot write "Config.ini": No space left on device".
    if (FError.isEmpty()) {
        FReason = why;
        FError = QStringLiteral("Cannot write \"%1\": %2").arg(FName, why);
    }
    return false;
}

// --- TSafeFileDevice -------------------------------------------------------------------------

TSafeFileDevice::TSafeFileDevice(const QString& fileName, QObject* parent) : QIODevice(parent), FWriter(fileName) {}

TSafeFileDevice::~TSafeFileDevice() = default;

bool TSafeFileDevice::open(OpenMode mode)
{
    // Read modes are refused. Any write mode opens as WriteOnly | Unbuffered, so no QIODevice
    // buffer sits between writes and the writer.
    if ((mode & ReadOnly) || !FWriter.Open()) {
        setErrorString(FWriter.ErrorText());
        return false;
    }
    return QIODevice::open(WriteOnly | Unbuffered);
}

bool TSafeFileDevice::Commit()
{
    const bool ok = isOpen() && FWriter.Commit();
    if (!ok)
        setErrorString(FWriter.ErrorText());
    QIODevice::close();
    return ok;
}

qint64 TSafeFileDevice::readData(char* /*data*/, qint64 /*maxSize*/)
{
    return -1;
}

qint64 TSafeFileDevice::writeData(const char* data, qint64 size)
{
    if (FWriter.Write(data, qsizetype(size)))
        return size;
    setErrorString(FWriter.ErrorText());
    return -1;
}

// --- SafeFile --------------------------------------------------------------------------------

namespace SafeFile {

bool SameFile(const QString& a, const QString& b)
{
#ifdef Q_OS_UNIX
    struct stat first
    {};
    struct stat second
    {};
    // Comparing device and inode makes two spellings of one file, or two hard links to it, count
    // as the same; a path that cannot be stat'ed matches nothing.
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 || ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#else
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
#endif
}

bool CopyInto(const QString& from, const QString& to, QString& errorText)
{
    QFile source(from);
    errno = 0;
    if (!source.open(QIODevice::ReadOnly)) {
        errorText = QStringLiteral("Cannot read \"%1\": %2").arg(from, FileErrors::Describe(source, errno));
        return false;
    }
    TSafeFileWriter writer(to);
    bool ok = writer.Open();
    while (ok) {
        const QByteArray chunk = source.read(1 << 20);
        // An empty chunk with no error marks the end of the source. On a read error, the early
        // return leaves the writer to its destructor, which discards the temporary file.
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError) {
                errorText = QStringLiteral("Cannot read \"%1\": %2").arg(from, source.errorString());
                return false; // the writer drops what it wrote
            }
            break;
        }
        ok = writer.Write(chunk);
    }
    if (!ok || !writer.Commit()) {
        errorText = writer.ErrorText();
        return false;
    }
    return true;
}

} // namespace SafeFile
