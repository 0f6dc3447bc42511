#include "publish/core/ReadingPublisher.h"

#include "live/core/MeasureRun.h"
#include "publish/core/MqttClient.h"
#include "publish/core/MqttLayout.h"
#include "support/BrokerProcess.h"
#include "support/TestHelpers.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace MqttLayout;

namespace {

TPublishSettings Local(const TBrokerProcess& broker)
{
    TPublishSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = broker.Port();
    settings.Prefix = QStringLiteral("plant");
    settings.Station = QStringLiteral("bakery");
    settings.KeepAlive = 5;
    return settings;
}

// A persistent subscriber to everything under "plant/": what the broker keeps for it while it
// is away reaches it when it is back.
struct TSubscriber
{
    explicit TSubscriber(const TBrokerProcess& broker)
    {
        TMqttClient::TOptions options;
        options.Settings = Local(broker);
        options.ClientId = QStringLiteral("test-subscriber");
        options.CleanSession = false;
        options.RetryMs = 100;
        options.MaxRetryMs = 300;
        Client = std::make_unique<TMqttClient>(options);
        QObject::connect(Client.get(), &TMqttClient::messageReceived,
                         [this](const QString& topic, const QByteArray& payload, bool) {
                             TTopic parts;
                             if (ParseTopic(topic, parts))
                                 Messages.append({parts.Kind, payload});
                         });
        Client->Subscribe(QStringLiteral("plant/#"), 1);
        QSignalSpy up(Client.get(), &TMqttClient::subscribed);
        Client->Start();
        Ready = up.wait(10000);
    }

    // The readings in the order they arrived, each (run, seq) once.
    QList<TReadingMessage> Readings() const
    {
        QList<TReadingMessage> readings;
        QSet<QString> seen;
        for (const auto& [kind, payload] : Messages) {
            TReadingMessage reading;
            if (kind == QLatin1String(ReadingKind) && DecodeReading(payload, reading)
                && !seen.contains(reading.Run + QString::number(reading.Seq))) {
                seen.insert(reading.Run + QString::number(reading.Seq));
                readings << reading;
            }
        }
        return readings;
    }

    QList<QByteArray> Of(const char* kind) const
    {
        QList<QByteArray> found;
        for (const auto& [k, payload] : Messages)
            if (k == QLatin1String(kind))
                found << payload;
        return found;
    }

    QStringList States() const
    {
        QStringList states;
        for (const QByteArray& payload : Of(StatusKind)) {
            TStationState state{};
            QDateTime at;
            if (DecodeStatus(payload, state, at))
                states << StateText(state);
        }
        return states;
    }

    std::unique_ptr<TMqttClient> Client;
    QList<QPair<QString, QByteArray>> Messages;
    bool Ready = false;
};

struct TRunUnderTest
{
    TRunUnderTest()
    {
        TLiveSettings settings;
        settings.Journal = false;
        Run = std::make_unique<TMeasureRun>(settings);
    }

    // A reading of value tenths of a degree, a second after the one before.
    void Take(int tenths)
    {
        At = At.addSecs(1);
        Run->TakeReading(ThermoProtocol::TAtrReading{95, tenths}, At);
    }

    std::unique_ptr<TMeasureRun> Run;
    QDateTime At = QDateTime(QDate(2026, 12, 17), QTime(10, 15, 0));
};

TReadingPublisher::TOptions PublisherOptions(const TBrokerProcess& broker, const QString& outbox)
{
    TReadingPublisher::TOptions options;
    options.Settings = Local(broker);
    options.Label = QStringLiteral("COM3");
    options.OutboxFile = outbox;
    options.RetryMs = 100;
    options.MaxRetryMs = 300;
    return options;
}

} // namespace

// Every reading as it is taken, with its fields; alarms as they begin and end; the status.
TEST(ReadingPublisher, PublishesReadingsAlarmsAndStatusInOrder)
{
    TBrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    TSubscriber subscriber(broker);
    ASSERT_TRUE(subscriber.Ready);

    QTemporaryDir dir;
    TRunUnderTest run;
    TReadingPublisher::TOptions options = PublisherOptions(broker, dir.filePath(QStringLiteral("COM3.outbox")));
    options.Alarms = true;
    options.HighAlarm = 30;
    options.LowAlarm = 10;
    auto publisher = std::make_unique<TReadingPublisher>(*run.Run, options);
    QSignalSpy status(publisher.get(), &TReadingPublisher::statusChanged);
    EXPECT_EQ(publisher->Topic(ReadingKind), QStringLiteral("plant/bakery/COM3/reading"));
    ASSERT_TRUE(publisher->Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher->Connected(); }, 10000));

    const int values[] = {235, 312, 318, 95, 210};
    for (const int tenths : values)
        run.Take(tenths);
    publisher->PublishNote(QStringLiteral("door opened"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.Of(NoteKind).size() == 1; }, 10000));

    const QList<TReadingMessage> readings = subscriber.Readings();
    ASSERT_EQ(readings.size(), 5);
    const TAlarmState alarms[] = {TAlarmState::None, TAlarmState::High, TAlarmState::High, TAlarmState::Low,
                                  TAlarmState::None};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readings[i].Run, publisher->Run());
        EXPECT_EQ(readings[i].Seq, i + 1);
        EXPECT_DOUBLE_EQ(readings[i].Value, values[i] / 10.0);
        EXPECT_EQ(readings[i].Unit, TTempUnit::Celsius);
        EXPECT_DOUBLE_EQ(readings[i].Emissivity, 0.95);
        EXPECT_EQ(readings[i].At, run.At.addSecs(i - 4));
        EXPECT_EQ(readings[i].Alarm, alarms[i]);
    }
    // high begins at 2, ends at 4 where low begins, which ends at 5
    QStringList changes;
    for (const QByteArray& payload : subscriber.Of(AlarmKind)) {
        TAlarmMessage alarm;
        ASSERT_TRUE(DecodeAlarm(payload, alarm));
        changes << QStringLiteral("%1 %2 %3 %4")
                       .arg(AlarmText(alarm.Limit), alarm.Begin ? "begin" : "end")
                       .arg(alarm.Seq)
                       .arg(alarm.Threshold);
    }
    EXPECT_EQ(changes, QStringList({"high begin 2 30", "high end 4 30", "low begin 4 10", "low end 5 10"}));
    TNoteMessage note;
    ASSERT_TRUE(DecodeNote(subscriber.Of(NoteKind).at(0), note));
    EXPECT_EQ(note.Text, QStringLiteral("door opened"));
    EXPECT_EQ(note.Run, publisher->Run());

    // Silence, and the end of the run; the publisher's end says offline and leaves no outbox
    // once the broker has everything.
    EXPECT_TRUE(publisher->Drain(10000));
    emit run.Run->silenceChanged(true);
    emit run.Run->silenceChanged(false);
    emit run.Run->ended();
    publisher.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.States().endsWith(QStringLiteral("offline")); }, 10000));
    EXPECT_EQ(subscriber.States(), QStringList({"online", "measuring", "waiting", "measuring", "online", "offline"}));
    EXPECT_EQ(status.size(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), QStringLiteral("Publishing"));
    EXPECT_FALSE(QFile::exists(options.OutboxFile));
}

// The broker goes away in the middle of a measurement and comes back: every reading reaches the
// subscriber, in order; the status line tells how many wait meanwhile. A publisher made later on
// the outbox file of one that ended with readings waiting sends them first.
TEST(ReadingPublisher, NothingIsLostWhileTheBrokerIsAway)
{
    TBrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    TSubscriber subscriber(broker);
    ASSERT_TRUE(subscriber.Ready);

    QTemporaryDir dir;
    const QString outbox = dir.filePath(QStringLiteral("COM3.outbox"));
    TRunUnderTest run;
    auto publisher = std::make_unique<TReadingPublisher>(*run.Run, PublisherOptions(broker, outbox));
    QStringList texts;
    QObject::connect(publisher.get(), &TReadingPublisher::statusChanged,
                     [&texts](const QString& text) { texts << text; });
    publisher->Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher->Connected(); }, 10000));
    for (int i = 1; i <= 3; ++i)
        run.Take(200 + i);
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.Readings().size() == 3; }, 10000));

    broker.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !publisher->Connected(); }, 10000));
    for (int i = 4; i <= 7; ++i)
        run.Take(200 + i);
    EXPECT_EQ(publisher->StatusText(), QStringLiteral("Broker unreachable, 4 readings waiting"));
    EXPECT_TRUE(QFile::exists(outbox));
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.Readings().size() == 7; }, 20000));
    EXPECT_EQ(publisher->StatusText(), QStringLiteral("Publishing"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Broker unreachable, 1 readings waiting")));
    EXPECT_EQ(texts.first(), QStringLiteral("Publishing"));
    EXPECT_EQ(texts.last(), QStringLiteral("Publishing"));

    // Away again; this publisher ends with two readings waiting, the next one on its outbox
    // sends them before its own.
    broker.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !publisher->Connected(); }, 10000));
    run.Take(208);
    run.Take(209);
    const QString firstRun = publisher->Run();
    publisher.reset();
    ASSERT_TRUE(QFile::exists(outbox));
    TRunUnderTest second;
    auto next = std::make_unique<TReadingPublisher>(*second.Run, PublisherOptions(broker, outbox));
    next->Start();
    EXPECT_EQ(next->WaitingReadings(), 2);
    second.Take(300);
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.Readings().size() == 10; }, 20000));

    QStringList order;
    for (const TReadingMessage& reading : subscriber.Readings())
        order
            << QStringLiteral("%1/%2=%3").arg(reading.Run == firstRun ? "a" : "b").arg(reading.Seq).arg(reading.Value);
    EXPECT_EQ(order, QStringList({"a/1=20.1", "a/2=20.2", "a/3=20.3", "a/4=20.4", "a/5=20.5", "a/6=20.6", "a/7=20.7",
                                  "a/8=20.8", "a/9=20.9", "b/1=30"}));
    EXPECT_TRUE(next->Drain(10000));
    next.reset();
    EXPECT_FALSE(QFile::exists(outbox));
}
