/*
 * Tests how the publishing password is read. ReadPasswordFile must accept only a plain file that
 * group and others can neither read nor write, and it returns the file's first line without its
 * line ending. On refusal it leaves the password empty and gives an error naming the path and mode
 * but none of the content. CommandLinePassword takes the environment's value when no file is
 * named.
 */
#include "publish/core/PublishSecret.h"

#include "support/TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A password file anyone but its owner may read is refused, with how to fix it and without the
// password; the owner's own file gives its first line.
TEST(PublishSecret, ThePasswordFileIsTheOwnersAlone)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* content;
        QFile::Permissions mode;
        const char* password; // nullptr: refused
        const char* message;  // a part of the refusal
    };
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    // The \r\n case shows that the whole line ending is stripped, and read-only for the owner
    // (0400) is accepted too.
    const Case cases[] = {
        {"s3cret pass\n", owner, "s3cret pass", ""},
        {"s3cret\r\nsecond line\n", QFile::ReadOwner, "s3cret", ""},
        {"s3cret\n", owner | QFile::ReadGroup | QFile::ReadOther, nullptr,
         "(mode 0644); make it yours alone: chmod 600"},
        {"s3cret\n", owner | QFile::ReadGroup, nullptr, "mode 0640"},
        {"s3cret\n", owner | QFile::WriteOther, nullptr, "mode 0602"},
        {"\n", owner, nullptr, "holds no password"},
    };
    // n gives each case a fresh file, and setting permissions after writing makes the tested mode
    // the file's final one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const QString path = dir.filePath(QStringLiteral("password%1").arg(++n));
        writeBytes(path, c.content);
        ASSERT_TRUE(QFile::setPermissions(path, c.mode));
        QString password;
        QString error;
        const bool ok = PublishSecret::ReadPasswordFile(path, password, error);
        EXPECT_EQ(ok, c.password != nullptr) << error.toStdString();
        if (ok) {
            EXPECT_EQ(password, QString::fromUtf8(c.password));
        } else {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
            EXPECT_TRUE(error.contains(path)) << error.toStdString();
            // No refusal may leak what the file holds.
            EXPECT_FALSE(error.contains(QStringLiteral("s3cret"))) << error.toStdString();
            EXPECT_TRUE(password.isEmpty());
        }
    }
    QString password;
    QString error;
    EXPECT_FALSE(PublishSecret::ReadPasswordFile(dir.filePath(QStringLiteral("none")), password, error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot be read"))) << error.toStdString();
    // A directory is refused as not a plain file.
    EXPECT_FALSE(PublishSecret::ReadPasswordFile(dir.path(), password, error));
    EXPECT_TRUE(error.contains(QStringLiteral("not a plain file"))) << error.toStdString();

    // Without a file, the environment's.
    ASSERT_TRUE(PublishSecret::CommandLinePassword(QString(), QStringLiteral("from-env"), password, error));
    EXPECT_EQ(password, QStringLiteral("from-env"));
}
