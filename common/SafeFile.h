#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <memory>

class QFile;
class QSaveFile;

// Writes a file without ever destroying the old one before the new one is complete: the bytes
// go to a temporary file in the target's folder, which is synced to disk and then renamed over
// the target on Commit(). A symbolic link keeps pointing to its (replaced) file. A device or a
// pipe, which cannot be replaced, is written directly.
//
//   TSafeFileWriter w(path);
//   if (!w.Open() || !w.Write(data) || !w.Commit()) report(w.ErrorText());
//
// A writer that is destroyed before Commit() drops what it wrote; after a failed Write(),
// Commit() fails too and the old file stays as it was. Reasons are the system's messages
// (common/FileErrors.h).
class TSafeFileWriter
{
public:
    explicit TSafeFileWriter(const QString& fileName);
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    bool Open();
    bool Write(QByteArrayView bytes);
    bool Write(const char* data, qsizetype size) { return Write(QByteArrayView(data, size)); }
    // Syncs the new contents to disk and puts them in place of the old file.
    bool Commit();
    // Drops what was written; an old file stays as it was.
    void Cancel();

    // "Cannot write "<name>": <reason>" after a failure, empty before.
    QString ErrorText() const { return FError; }
    // The reason alone (the system's message), empty before a failure.
    QString Reason() const { return FReason; }

private:
    bool Fail(const QString& why);

    QString FName;
    QString FError;
    QString FReason;
    std::unique_ptr<QSaveFile> FSave;
    std::unique_ptr<QFile> FDevice;
};

// A TSafeFileWriter as a device, for writers that take a QIODevice (QPdfWriter): open() opens
// the writer, every write goes through it, Commit() puts the file in place. Sequential: it
// writes forwards only, into a file, a pipe or a device alike.
class TSafeFileDevice : public QIODevice
{
public:
    explicit TSafeFileDevice(const QString& fileName, QObject* parent = nullptr);
    ~TSafeFileDevice() override;

    // Write-only; false, with ErrorText(), when the target cannot be written.
    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }
    // Puts what was written in place (see TSafeFileWriter::Commit) and closes the device.
    bool Commit();
    QString ErrorText() const { return FWriter.ErrorText(); }
    QString Reason() const { return FWriter.Reason(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    TSafeFileWriter FWriter;
};

namespace SafeFile {

// Whether the two names lead to one file: after symbolic links, the same device and inode,
// so a hard link is the same file too. False when either names nothing.
bool SameFile(const QString& a, const QString& b);

// Writes the contents of the finished file `from` to `to` by TSafeFileWriter's rules: a file
// is replaced only once complete, a pipe or a device is written into. False, with the
// writer's "Cannot write ..." text in errorText, when `to` cannot be written (or `from` read).
bool CopyInto(const QString& from, const QString& to, QString& errorText);

} // namespace SafeFile
