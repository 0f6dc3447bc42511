#include "common/SafeFile.h"

#include "common/FileErrors.h"
#include "support/DeviceNodes.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {

// A file whose name on disk is the given bytes (not necessarily UTF-8); removed by the
// destructor, since QTemporaryDir cannot see it.
class TRawNamedFile
{
public:
    TRawNamedFile(const QString& folder, const QByteArray& rawName, const QByteArray& contents)
        : FPath(QFile::encodeName(folder) + '/' + rawName)
    {
        const int fd = ::open(FPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, contents.constData(), size_t(contents.size())), contents.size());
            ::close(fd);
        }
    }
    ~TRawNamedFile() { ::unlink(FPath.constData()); }
    // The name as Qt spells it.
    QString Path() const { return QFile::decodeName(FPath); }

private:
    QByteArray FPath;
};

// Limits the size of files this process may write while it lives; a write past the limit is
// cut short, and the next one fails with EFBIG, as a full disk does with ENOSPC.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        FActive = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    bool Active() const { return FActive; }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
    bool FActive = false;
};

} // namespace

TEST(SafeFile, ReplacesTheFileWithTheNewContentsOnCommitOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.ini");
    writeBytes(path, "old");
    {
        TSafeFileWriter writer(path);
        ASSERT_TRUE(writer.Open());
        ASSERT_TRUE(writer.Write(QByteArrayView("new ")));
        ASSERT_TRUE(writer.Write("contents", 8));
        EXPECT_EQ(readBytes(path), "old"); // nothing in place before the commit
        ASSERT_TRUE(writer.Commit()) << writer.ErrorText().toStdString();
        EXPECT_TRUE(writer.ErrorText().isEmpty());
    }
    EXPECT_EQ(readBytes(path), "new contents");
    {
        TSafeFileWriter dropped(path);
        ASSERT_TRUE(dropped.Open());
        ASSERT_TRUE(dropped.Write(QByteArrayView("lost")));
    }
    EXPECT_EQ(readBytes(path), "new contents");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"data.ini"});
}

// Each failure names the system's reason, never Qt's "Unknown error" nor a wrong one.
TEST(SafeFile, FailuresGiveTheSystemsReason)
{
    QTemporaryDir dir;
    const TRawNamedFile rawNamed(dir.path(), "caf\xE9.ini", "[A]\nk=1\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    QTemporaryDir devices;
    const QString full = devices.filePath("full");
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(full, DeviceNodes::TKind::Full));
    struct TCase
    {
        const char* Name;
        QString Target;
        QString Reason;
    };
    const TCase cases[] = {
        {"a full device", full, FileErrors::FromErrno(ENOSPC)},
        {"a folder", dir.filePath("folder"), FileErrors::FromErrno(EISDIR)},
        {"a missing folder", dir.filePath("missing/Config.ini"), FileErrors::FromErrno(ENOENT)},
        {"a name that is not UTF-8", rawNamed.Path(),
         QStringLiteral("the name \"caf\uFFFD.ini\" is not valid UTF-8 (rename it)")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSafeFileWriter writer(c.Target);
        const bool written = writer.Open() && writer.Write(QByteArrayView("[Pyrmo]\r\n")) && writer.Commit();
        EXPECT_FALSE(written);
        EXPECT_EQ(writer.Reason(), c.Reason);
        EXPECT_EQ(writer.ErrorText(), QStringLiteral("Cannot write \"%1\": %2").arg(c.Target, c.Reason));
    }
    EXPECT_EQ(FileErrors::FromErrno(ENOSPC), QStringLiteral("No space left on device"));
    // The file with the odd name keeps its contents and gets no sibling of a similar name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"folder"});
}

// A disk that fills up in the middle of a write: the write is cut short without a reason, and
// what arrived must not replace the old file.
TEST(SafeFile, AWriteCutShortFailsWithItsReasonAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.ini");
    writeBytes(path, "old contents");
    const QByteArray big(64 * 1024, 'x');
    TSafeFileWriter writer(path);
    ASSERT_TRUE(writer.Open());
    bool written = false;
    bool committed = false;
    {
        TFileSizeLimit limit(16 * 1024);
        ASSERT_TRUE(limit.Active());
        written = writer.Write(big);
        committed = writer.Commit();
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(committed);
    EXPECT_EQ(writer.Reason(), FileErrors::FromErrno(EFBIG));
    EXPECT_EQ(readBytes(path), "old contents");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Config.ini"});
}

// Every way of writing (the writer, its device, a finished file handed over) puts a file in
// place through a temporary file, and writes into a device or a link to one without replacing
// it.
TEST(SafeFile, DevicesAreWrittenIntoAndFilesReplacedByEveryWay)
{
    QTemporaryDir dir;
    const QString null = dir.filePath("null");
    const QString full = dir.filePath("full");
    const QString linkToFull = dir.filePath("link-to-full");
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(null, DeviceNodes::TKind::Null));
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(full, DeviceNodes::TKind::Full));
    ASSERT_TRUE(QFile::link(full, linkToFull));
    const QString finished = dir.filePath("finished");
    writeBytes(finished, "new contents");
    const QString file = dir.filePath("file");

    using TWay = std::function<bool(const QString& target, QString& error)>;
    const std::pair<const char*, TWay> ways[] = {
        {"writer",
         [](const QString& target, QString& error) {
             TSafeFileWriter writer(target);
             const bool ok = writer.Open() && writer.Write(QByteArrayView("new contents")) && writer.Commit();
             error = writer.ErrorText();
             return ok;
         }},
        {"device",
         [](const QString& target, QString& error) {
             TSafeFileDevice device(target);
             const bool ok = device.open(QIODevice::WriteOnly) && device.write("new contents") == 12 && device.Commit();
             error = device.ErrorText();
             return ok;
         }},
        {"finished file",
         [&](const QString& target, QString& error) { return SafeFile::CopyInto(finished, target, error); }},
    };
    for (const auto& [name, write] : ways) {
        SCOPED_TRACE(name);
        writeBytes(file, "old");
        QString error;
        EXPECT_TRUE(write(file, error)) << error.toStdString();
        EXPECT_EQ(readBytes(file), "new contents");
        EXPECT_TRUE(write(null, error)) << error.toStdString();
        for (const QString& target : {full, linkToFull}) {
            EXPECT_FALSE(write(target, error));
            EXPECT_EQ(error, QStringLiteral("Cannot write \"%1\": No space left on device").arg(target));
        }
        EXPECT_FALSE(QFileInfo(null).isFile());
        EXPECT_FALSE(QFileInfo(full).isFile());
        EXPECT_TRUE(QFileInfo(linkToFull).isSymLink());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot),
                  (QStringList{"file", "finished", "full", "link-to-full", "null"}));
    }
}

TEST(SafeFile, SameFileSeesThroughSymbolicAndHardLinks)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.lab");
    writeBytes(a, "1");
    writeBytes(dir.filePath("b.lab"), "1");
    ASSERT_TRUE(QFile::link(a, dir.filePath("symbolic")));
    ASSERT_TRUE(QFile::link(dir.filePath("symbolic"), dir.filePath("link-to-link")));
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(dir.filePath("hard")).constData()), 0);
    const struct
    {
        QString Other;
        bool Same;
    } cases[] = {
        {a, true},
        {dir.path() + "/./a.lab", true},
        {dir.filePath("symbolic"), true},
        {dir.filePath("link-to-link"), true},
        {dir.filePath("hard"), true},
        {dir.filePath("b.lab"), false}, // the same contents are not the same file
        {dir.filePath("missing.lab"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeFile::SameFile(c.Other, a), c.Same) << c.Other.toStdString();
        EXPECT_EQ(SafeFile::SameFile(a, c.Other), c.Same) << c.Other.toStdString();
    }
}
