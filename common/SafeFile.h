#pragma once

#include <QByteArrayView>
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
