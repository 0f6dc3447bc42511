/*
 * Tests the topic layout and the JSON codecs with no broker involved. Topic levels are built from
 * free text and parsed back, and a reading keeps its UTC offset through encoding and decoding.
 * Malformed reading payloads are refused with a reason, and status, alarm and note messages make
 * the round trip. The last test starts a broker process and checks that it restarts on the same
 * port.
 */
#include "publish/core/MqttLayout.h"

#include "support/BrokerProcess.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace MqttLayout;

namespace {

// A time on a fixed day at a fixed offset of 3600 seconds (+01:00), so the expected "+01:00" text
// does not depend on a zone database.
QDateTime Berlin(int h, int m, int s, int ms)
{
    return QDateTime(QDate(2026, 12, 17), QTime(h, m, s, ms), QTimeZone(3600));
}

} // namespace

TEST(MqttLayout, TopicLevelsFromFreeText)
{
    struct Case
    {
        const char* prefix;
        const char* station;
        const char* label;
        const char* topic;
    };
    // Slashes at the ends of the prefix are trimmed, but the one inside it is kept, and
    // surrounding whitespace is dropped. A slash in the station and the wildcards + and # in a
    // label each become "_". An empty station becomes "_", and an empty prefix adds no level.
    const Case cases[] = {
        {"irthermo", "bakery-pc", "COM3 Oven", "irthermo/bakery-pc/COM3 Oven/reading"},
        {"/site/bakery/", " pc1 ", "COM4", "site/bakery/pc1/COM4/reading"},
        {"", "a/b", "x+#y", "a_b/x__y/reading"},
        {"p", "", "\tCOM5\n", "p/_/COM5/reading"},
    };
    for (const Case& c : cases) {
        const QString topic = Topic(QString::fromUtf8(c.prefix), QString::fromUtf8(c.station),
                                    QString::fromUtf8(c.label), QString::fromLatin1(ReadingKind));
        EXPECT_EQ(topic, QString::fromUtf8(c.topic)) << c.station << " " << c.label;
    }

    TTopic parts;
    // The last three levels become station, label and kind, and the two levels before them come
    // back together as the prefix "site/bakery".
    ASSERT_TRUE(ParseTopic(QStringLiteral("site/bakery/pc1/COM4/reading"), parts));
    EXPECT_EQ(parts.Prefix, "site/bakery");
    EXPECT_EQ(parts.Station, "pc1");
    EXPECT_EQ(parts.Label, "COM4");
    EXPECT_EQ(parts.Kind, "reading");
    // Two levels are too few to hold a station, a label and a kind.
    EXPECT_FALSE(ParseTopic(QStringLiteral("pc1/reading"), parts));
}

TEST(MqttLayout, ReadingRoundTripsWithItsZone)
{
    TReadingMessage sent;
    sent.Run = QStringLiteral("20261217T152001-3f2a");
    sent.Seq = 17;
    // 15:20:01.250 at +01:00 must be encoded with its milliseconds and its offset, as the next
    // check expects.
    sent.At = Berlin(15, 20, 1, 250);
    sent.Value = -12.5;
    sent.Unit = TTempUnit::Fahrenheit;
    sent.Emissivity = 0.95;
    sent.Alarm = TAlarmState::Low;

    const QByteArray payload = EncodeReading(sent);
    EXPECT_TRUE(payload.contains("\"time\":\"2026-12-17T15:20:01.250+01:00\"")) << payload.constData();
    EXPECT_TRUE(payload.contains("\"unit\":\"F\"")) << payload.constData();

    TReadingMessage got;
    QString error;
    ASSERT_TRUE(DecodeReading(payload, got, &error)) << error.toStdString();
    EXPECT_EQ(got.Run, sent.Run);
    EXPECT_EQ(got.Seq, 17);
    EXPECT_EQ(got.At, sent.At);
    // QDateTime equality compares instants only, so the offset is checked on its own.
    EXPECT_EQ(got.At.offsetFromUtc(), 3600);
    EXPECT_DOUBLE_EQ(got.Value, -12.5);
    EXPECT_EQ(got.Unit, TTempUnit::Fahrenheit);
    EXPECT_DOUBLE_EQ(got.Emissivity, 0.95);
    EXPECT_EQ(got.Alarm, TAlarmState::Low);
}

TEST(MqttLayout, BadPayloadsAreRefusedWithAReason)
{
    // Apart from the empty string and the array, each payload is a full reading with one bad
    // field: seq 0, a fractional seq, an unreadable time, a value given as a string, unit K, or
    // alarm "hot".
    const char* const bad[] = {
        "",
        "[1,2]",
        "{\"run\":\"r\",\"seq\":0,\"time\":\"2026-12-17T15:20:01.000Z\",\"value\":1,\"unit\":\"C\","
        "\"emissivity\":0.95,\"alarm\":\"none\"}",
        "{\"run\":\"r\",\"seq\":1.5,\"time\":\"2026-12-17T15:20:01.000Z\",\"value\":1,\"unit\":\"C\","
        "\"emissivity\":0.95,\"alarm\":\"none\"}",
        "{\"run\":\"r\",\"seq\":1,\"time\":\"yesterday\",\"value\":1,\"unit\":\"C\",\"emissivity\":0.95,"
        "\"alarm\":\"none\"}",
        "{\"run\":\"r\",\"seq\":1,\"time\":\"2026-12-17T15:20:01.000Z\",\"value\":\"1\",\"unit\":\"C\","
        "\"emissivity\":0.95,\"alarm\":\"none\"}",
        "{\"run\":\"r\",\"seq\":1,\"time\":\"2026-12-17T15:20:01.000Z\",\"value\":1,\"unit\":\"K\","
        "\"emissivity\":0.95,\"alarm\":\"none\"}",
        "{\"run\":\"r\",\"seq\":1,\"time\":\"2026-12-17T15:20:01.000Z\",\"value\":1,\"unit\":\"C\","
        "\"emissivity\":0.95,\"alarm\":\"hot\"}",
    };
    for (const char* payload : bad) {
        TReadingMessage message;
        QString error;
        EXPECT_FALSE(DecodeReading(QByteArray(payload), message, &error)) << payload;
        EXPECT_FALSE(error.isEmpty()) << payload;
    }
}

TEST(MqttLayout, StatusAlarmAndNoteRoundTrip)
{
    const QDateTime at = Berlin(8, 0, 0, 0);
    for (TStationState state :
         {TStationState::Online, TStationState::Measuring, TStationState::Waiting, TStationState::Offline}) {
        // got starts as Online, so the Online case would pass even if decoding left it unchanged;
        // the other three states would catch that.
        TStationState got = TStationState::Online;
        QDateTime gotAt;
        ASSERT_TRUE(DecodeStatus(EncodeStatus(state, at), got, gotAt));
        EXPECT_EQ(got, state);
        EXPECT_EQ(gotAt, at);
    }

    TAlarmMessage alarm;
    alarm.Run = QStringLiteral("r1");
    alarm.Seq = 4;
    alarm.At = at;
    alarm.Value = 231.5;
    alarm.Limit = TAlarmState::High;
    alarm.Threshold = 180;
    alarm.Begin = false;
    TAlarmMessage gotAlarm;
    ASSERT_TRUE(DecodeAlarm(EncodeAlarm(alarm), gotAlarm));
    EXPECT_EQ(gotAlarm.Seq, 4);
    EXPECT_EQ(gotAlarm.Limit, TAlarmState::High);
    EXPECT_DOUBLE_EQ(gotAlarm.Threshold, 180);
    EXPECT_FALSE(gotAlarm.Begin);

    // Non-ASCII text and a dash check that the note's text survives encoding unchanged.
    TNoteMessage note{QStringLiteral("r1"), at, QStringLiteral("Tür offen – 炉")};
    TNoteMessage gotNote;
    ASSERT_TRUE(DecodeNote(EncodeNote(note), gotNote));
    EXPECT_EQ(gotNote.Text, note.Text);
}

TEST(BrokerProcess, StartsStopsAndRestartsOnItsPort)
{
    TBrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    const int port = broker.Port();
    EXPECT_GT(port, 0);
    broker.Stop();
    EXPECT_FALSE(broker.Running());
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    // A restarted broker reuses its first port, so settings built from Port() stay valid across a
    // restart.
    EXPECT_EQ(broker.Port(), port);
    EXPECT_TRUE(broker.LogText().contains(QStringLiteral("mosquitto"))) << broker.LogText().toStdString();
}
