/*
 * Checks the texts FileErrors gives for a path that cannot be opened or written, and the
 * ErrorReports queue. DescribeMissing for a path and Describe after a failed open of it must
 * agree. Both give either the system's reason for the error number or a message naming the path
 * component whose bytes are not valid UTF-8. The queue stores posts at once but announces them
 * through the notifier's signal only when events are processed, and TakeAll hands each report out
 * once.
 */
#include "common/FileErrors.h"

#include "common/ErrorReports.h"
#include "support/DeviceNodes.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(FileErrors, ReadingNamesTheRealReason)
{
    QTemporaryDir dir;
    // The name holds a byte that is not valid UTF-8, so it is made with open(2) on the raw bytes;
    // a QFile on the decoded name then fails to open, which is the case checked below.
    const QByteArray rawPath = QFile::encodeName(dir.path())
                               + "/fran\xE7"
                                 "ais.ini";
    const int fd = ::open(rawPath.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // This folder's name is valid UTF-8, so it is found and reported as a folder (EISDIR) rather
    // than as an undecodable name.
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub\xC3\xA9"));
    const QByteArray rawFolder = QFile::encodeName(dir.path()) + "/m\xE9sures";
    ASSERT_EQ(::mkdir(rawFolder.constData(), 0755), 0);
    // QTemporaryDir cannot see these two.
    const auto cleanUp = qScopeGuard([&] {
        ::unlink(rawPath.constData());
        ::rmdir(rawFolder.constData());
    });
    writeBytes(dir.filePath("plain.ini"), "[A]\n");

    // Only the component that fails to decode is named; for the missing file inside the odd folder
    // the message names the folder, not day1.lab.
    const QString undecodable = QStringLiteral("the name \"%1\" is not valid UTF-8 (rename it)");
    struct TCase
    {
        const char* Name;
        QString Path;
        QString Reason; // of DescribeMissing, and of Describe after a failed open
    };
    // The last case has a genuine U+FFFD in a name that encodes cleanly, so a replacement
    // character alone must not be taken for a decoding failure; that file is simply missing.
    const TCase cases[] = {
        {"a folder", dir.path(), FileErrors::FromErrno(EISDIR)},
        {"a missing file", dir.filePath("absent.ini"), FileErrors::FromErrno(ENOENT)},
        {"a name that is not UTF-8", QFile::decodeName(rawPath), undecodable.arg(u"fran\uFFFDais.ini")},
        {"inside a folder whose name is not UTF-8", QFile::decodeName(rawFolder) + "/day1.lab",
         undecodable.arg(u"m\uFFFDsures")},
        {"a replacement character that is really there", dir.filePath(QString::fromUtf16(u"x\uFFFD.ini")),
         FileErrors::FromErrno(ENOENT)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FileErrors::DescribeMissing(c.Path), c.Reason);
        QFile file(c.Path);
        ASSERT_FALSE(file.open(QIODevice::ReadOnly));
        // errno is read straight after the failed open, before another call can change it, and
        // must give the same reason as DescribeMissing.
        EXPECT_EQ(FileErrors::Describe(file, errno), c.Reason);
    }
    // An existing regular file has nothing to report, shown by an empty string.
    EXPECT_TRUE(FileErrors::DescribeMissing(dir.filePath("plain.ini")).isEmpty());
    EXPECT_EQ(FileErrors::DescribeMissing(dir.filePath(QString::fromUtf16(u"sub\u00E9"))),
              FileErrors::FromErrno(EISDIR));
    QFile fine(dir.filePath("plain.ini"));
    ASSERT_TRUE(fine.open(QIODevice::ReadOnly));
    // After a successful open with no error number passed, Describe is empty too.
    EXPECT_TRUE(FileErrors::Describe(fine).isEmpty());
}

TEST(FileErrors, AFullDeviceSaysSo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(dir.filePath("full"), DeviceNodes::TKind::Full));
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(dir.filePath("null"), DeviceNodes::TKind::Null));
    QFile full(dir.filePath("full"));
    // Unbuffered sends the write to the device at once, so the failure and its errno come from
    // this call rather than from a later flush.
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_LT(full.write("abc", 3), 0);
    EXPECT_EQ(FileErrors::Describe(full, errno), QStringLiteral("No space left on device"));
    // Where Qt gives no reason, the error number does.
    QFile quiet(dir.filePath("null"));
    // This file was never opened, so Qt holds no error of its own and the text comes from the
    // number passed in; 0 gives nothing.
    EXPECT_EQ(FileErrors::Describe(quiet, ENOSPC), QStringLiteral("No space left on device"));
    EXPECT_TRUE(FileErrors::Describe(quiet, 0).isEmpty());
}

TEST(ErrorReports, QueuedReportsAreAnnouncedLaterAndTakenOnce)
{
    // Empties the queue first, so reports left by earlier tests are not counted here.
    ErrorReports::TakeAll();
    QStringList announced;
    const QMetaObject::Connection connection = QObject::connect(TErrorReportNotifier::Instance(),
                                                                &TErrorReportNotifier::reported,
                                                                [&](const QString& text) { announced << text; });
    ErrorReports::Post(QStringLiteral("Unable to write to /a/Config.ini"));
    ErrorReports::Post(QString()); // nothing to say: ignored
    ErrorReports::Post(QStringLiteral("Unable to write to /b/Config.ini"));
    EXPECT_TRUE(announced.isEmpty()); // never inside Post
    EXPECT_EQ(ErrorReports::Count(), 2);
    // Announcement waits for the event loop, so the lambda runs only here, in posting order.
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, (QStringList{"Unable to write to /a/Config.ini", "Unable to write to /b/Config.ini"}));
    // TakeAll returns the same reports that were announced and leaves the queue empty, so a second
    // call gets nothing.
    EXPECT_EQ(ErrorReports::TakeAll(), announced);
    EXPECT_TRUE(ErrorReports::TakeAll().isEmpty());
    // The notifier is a single instance that outlives this test; without the disconnect the lambda
    // would keep a reference to a local list that no longer exists.
    QObject::disconnect(connection);
}
