#include "publish/core/PublishOutbox.h"

#include "support/TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList Topics(TPublishOutbox& outbox, QList<qint64>* ids = nullptr)
{
    QStringList topics;
    TPublishOutbox::TEntry entry;
    while (outbox.Next(entry)) {
        topics << entry.Topic;
        if (ids != nullptr)
            *ids << entry.Id;
    }
    return topics;
}

} // namespace

// Acknowledged out of order, the outbox moves on only past what is acknowledged without a gap; a
// broken connection hands out everything unacknowledged again, oldest first.
TEST(PublishOutbox, HandsOutInOrderUntilAcknowledged)
{
    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "in a file");
        QTemporaryDir dir;
        TPublishOutbox outbox;
        if (inMemory)
            outbox.OpenInMemory();
        else
            ASSERT_TRUE(outbox.Open(dir.filePath(QStringLiteral("oven.outbox")))) << outbox.ErrorText().toStdString();
        ASSERT_TRUE(outbox.Append(QStringLiteral("p/s/COM3/reading"), R"({"seq":1})", true));
        ASSERT_TRUE(outbox.Append(QStringLiteral("p/s/COM3/alarm"), R"({"state":"begin"})", false));
        ASSERT_TRUE(outbox.Append(QStringLiteral("p/s/COM3/reading"), R"({"seq":2})", true));
        EXPECT_EQ(outbox.WaitingReadings(), 2);

        QList<qint64> ids;
        EXPECT_EQ(Topics(outbox, &ids), QStringList({"p/s/COM3/reading", "p/s/COM3/alarm", "p/s/COM3/reading"}));
        EXPECT_EQ(outbox.InFlight(), 3);
        outbox.Acknowledge(ids[2]);
        EXPECT_EQ(outbox.WaitingReadings(), 2); // the first is still out
        outbox.Acknowledge(ids[0]);
        EXPECT_EQ(outbox.WaitingReadings(), 1);
        EXPECT_EQ(outbox.Waiting(), 2);

        outbox.Rewind();
        TPublishOutbox::TEntry entry;
        ASSERT_TRUE(outbox.Next(entry));
        EXPECT_EQ(entry.Topic, QStringLiteral("p/s/COM3/alarm"));
        EXPECT_EQ(entry.Payload, QByteArray(R"({"state":"begin"})"));
        EXPECT_FALSE(entry.Reading);
        const qint64 alarm = entry.Id;
        ASSERT_TRUE(outbox.Next(entry));
        EXPECT_EQ(entry.Payload, QByteArray(R"({"seq":2})"));
        outbox.Acknowledge(alarm);
        outbox.Acknowledge(entry.Id);
        EXPECT_TRUE(outbox.Empty());
        EXPECT_EQ(outbox.WaitingReadings(), 0);
        EXPECT_FALSE(outbox.Next(entry));
    }
}

// The program ended (or crashed) before the broker had everything: a new outbox on the same file
// hands out what was not acknowledged, drops a line cut short, and removes its files once
// everything is acknowledged.
TEST(PublishOutbox, ContinuesWhatAnEarlierOneLeft)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("oven.outbox"));
    {
        TPublishOutbox first;
        ASSERT_TRUE(first.Open(path));
        for (const char* name : {"t/1", "t/2", "t/3 with\ttab", "t/4"})
            ASSERT_TRUE(first.Append(QString::fromUtf8(name), QByteArray("line\nbreak ") + name, true));
        QList<qint64> ids;
        Topics(first, &ids);
        first.Acknowledge(ids[0]);
        first.Acknowledge(ids[2]); // after a gap: sent again
    }
    ASSERT_TRUE(QFile::exists(path));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("r\tt/5\t{\"seq\""); // the crash came half way through a line
    }
    TPublishOutbox second;
    ASSERT_TRUE(second.Open(path)) << second.ErrorText().toStdString();
    TPublishOutbox third; // one outbox file, one publisher
    EXPECT_FALSE(third.Open(path));
    EXPECT_TRUE(third.ErrorText().contains(QStringLiteral("in use"))) << third.ErrorText().toStdString();
    EXPECT_EQ(second.WaitingReadings(), 3);
    QList<qint64> ids;
    EXPECT_EQ(Topics(second, &ids), QStringList({"t/2", "t/3 with\ttab", "t/4"}));
    second.Rewind();
    TPublishOutbox::TEntry entry;
    ASSERT_TRUE(second.Next(entry));
    ASSERT_TRUE(second.Next(entry));
    EXPECT_EQ(entry.Payload, QByteArray("line\nbreak t/3 with\ttab"));
    ASSERT_TRUE(second.Append(QStringLiteral("t/6"), "{}", false));
    EXPECT_EQ(Topics(second, &ids), QStringList({"t/4", "t/6"}));
    for (const qint64 id : ids)
        second.Acknowledge(id);
    EXPECT_TRUE(second.Empty());
    second.Close();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".done")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".lock")));
}
