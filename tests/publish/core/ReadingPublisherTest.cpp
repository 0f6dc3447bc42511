#include "publish/core/ReadingPublisher.h"

#include "PublishTestSupport.h"
#include "live/core/MeasureRun.h"
#include "publish/core/MqttClient.h"
#include "publish/core/MqttLayout.h"
#include "support/BrokerProcess.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace MqttLayout;
using namespace PublishTests;

namespace {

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
    // A new start of the run is a new run, counted from 1.
    const QString firstRun = publisher->Run();
    run.Take(250);
    const QString secondRun = publisher->Run();
    EXPECT_NE(secondRun, firstRun);
    EXPECT_TRUE(publisher->Drain(10000));
    publisher.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.States().endsWith(QStringLiteral("offline")); }, 10000));
    EXPECT_EQ(subscriber.States(),
              QStringList({"online", "measuring", "waiting", "measuring", "online", "measuring", "offline"}));
    ASSERT_EQ(subscriber.Readings().size(), 6);
    EXPECT_EQ(subscriber.Readings().last().Seq, 1);
    EXPECT_EQ(subscriber.Readings().last().Run, secondRun);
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

// A broker that takes the connection and never answers: every reading is taken and kept as if
// there were no broker at all, and waits in the outbox.
TEST(ReadingPublisher, ABrokerThatHangsChangesNothingInTheRun)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(fd, 4), 0); // connections wait in the backlog, nothing is ever read
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);

    QTemporaryDir dir;
    TRunUnderTest run;
    TReadingPublisher::TOptions options;
    options.Settings.Host = QStringLiteral("127.0.0.1");
    options.Settings.Port = ntohs(address.sin_port);
    options.Label = QStringLiteral("COM3");
    options.OutboxFile = dir.filePath(QStringLiteral("COM3.outbox"));
    TReadingPublisher publisher(*run.Run, options);
    QList<double> taken;
    QObject::connect(run.Run.get(), &TLiveRun::readingTaken,
                     [&taken](const TLiveReading& reading) { taken << reading.Formatted().Value; });
    publisher.Start();
    for (int i = 0; i < 200; ++i) {
        run.Take(200 + i);
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
    EXPECT_EQ(taken.size(), 200);
    EXPECT_DOUBLE_EQ(taken.last(), 39.9);
    EXPECT_FALSE(publisher.Connected());
    EXPECT_EQ(publisher.WaitingReadings(), 200);
    ::close(fd);
}
