// irthermo-cli record --publish on several thermometers at once, each a simulator on a
// pseudo-terminal, and a broker of the test's own: each port publishes its own readings under its
// own label, in order, none on another's topic; with the broker away each port keeps its readings
// in an outbox of its own and sends them once the broker is back. The runs pass their seconds in
// a tenth of the time (--tick-ms 100).

#include "PublishTestSupport.h"
#include "support/CliRunner.h"
#include "support/SimulatorProcess.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace PublishTests;

namespace {

constexpr int FirstPort = 40;

class RecordSeveralPublishTest : public testing::Test
{
protected:
    void SetUp() override
    {
        writeBytes(Config(), "[Pyrmo]\r\nTempUnit=0\r\nHighTempAlarm=320\r\nLowTempAlarm=-50\r\n");
    }

    // Simulator i on COM<FirstPort + i>: a ramp from 100 * (i + 1) in steps of 1, so that no two
    // thermometers ever give the same value.
    TSimulatorProcess* AddSim()
    {
        const int i = int(FSims.size());
        auto sim = std::make_unique<TSimulatorProcess>(
            QStringList{"--profile", "ramp", "--value", QString::number(100 * (i + 1)), "--step", "1"});
        if (!sim->Start()) {
            ADD_FAILURE() << sim->Error().toStdString();
            return nullptr;
        }
        sim->MapComPort(FirstPort + i, Config());
        FSims.push_back(std::move(sim));
        return FSims.back().get();
    }

    // COM40 with the label "Oven", COM41 without one (published as "COM41").
    TCliRun Record(const TBrokerProcess& broker, int count) const
    {
        return RunCliProcess(QStringList{"record", "--interval", "2", "--tick-ms", "100", "--count",
                                         QString::number(count), "-o", OutDir(), "--port", "40:Oven", "--port", "41",
                                         "--publish", QStringLiteral("mqtt://127.0.0.1:%1/plant").arg(broker.Port()),
                                         "--station", "bakery"},
                             Config(), {}, {}, 60000);
    }

    QString Config() const { return FDir.filePath("Config.ini"); }
    QString OutDir() const { return FDir.filePath("out") + QLatin1Char('/'); }
    QStringList Outboxes() const { return QDir(OutDir()).entryList({"*.outbox"}, QDir::Files); }

    QTemporaryDir FDir;
    std::vector<std::unique_ptr<TSimulatorProcess>> FSims;
};

// What a subscriber to "plant/#" received, by the label in the topic: the readings in the order
// they arrived (each run and seq once) and the states.
struct TByLabel
{
    explicit TByLabel(TSubscriber& subscriber)
    {
        QObject::connect(subscriber.Client.get(), &TMqttClient::messageReceived,
                         [this](const QString& topic, const QByteArray& payload, bool) {
                             TTopic parts;
                             if (!ParseTopic(topic, parts))
                                 return;
                             TReadingMessage reading;
                             TStationState state{};
                             QDateTime at;
                             if (parts.Kind == QLatin1String(ReadingKind) && DecodeReading(payload, reading)) {
                                 const QString key = parts.Label + reading.Run + QString::number(reading.Seq);
                                 if (!Seen.contains(key)) {
                                     Seen.insert(key);
                                     Readings[parts.Label] << reading;
                                 }
                             } else if (parts.Kind == QLatin1String(StatusKind) && DecodeStatus(payload, state, at)) {
                                 States[parts.Label] << StateText(state);
                             }
                         });
    }

    bool Offline(const QStringList& labels) const
    {
        return std::all_of(labels.begin(), labels.end(), [this](const QString& label) {
            return States.value(label).endsWith(QStringLiteral("offline"));
        });
    }

    QHash<QString, QList<TReadingMessage>> Readings;
    QHash<QString, QStringList> States;
    QSet<QString> Seen;
};

QList<double> Values(const QList<TReadingMessage>& readings)
{
    QList<double> values;
    for (const TReadingMessage& reading : readings)
        values << reading.Value;
    return values;
}

} // namespace

// Two ports: every reading of each reaches the broker on its own label's topic, in order, with
// its own seq from 1; none on the other's; both end "offline" and leave no outbox.
TEST_F(RecordSeveralPublishTest, EachPortPublishesItsOwnReadingsUnderItsOwnLabel)
{
    TBrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    TSubscriber subscriber(broker);
    ASSERT_TRUE(subscriber.Ready);
    const TByLabel received(subscriber);
    ASSERT_TRUE(AddSim());
    ASSERT_TRUE(AddSim());

    const TCliRun r = Record(broker, 4);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_FALSE(r.Err.contains(QStringLiteral("publishing"))) << r.Err.toStdString();

    const QStringList labels{"Oven", "COM41"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.Offline(labels); }, 20000));
    EXPECT_EQ(QSet<QString>(received.Readings.keyBegin(), received.Readings.keyEnd()),
              QSet<QString>(labels.begin(), labels.end()));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(labels[i].toStdString());
        const QList<TReadingMessage> readings = received.Readings.value(labels[i]);
        const double first = 100.0 * (i + 1);
        EXPECT_EQ(Values(readings), (QList<double>{first, first + 1, first + 2, first + 3}));
        EXPECT_EQ(Values(readings), FSims[size_t(i)]->SentReadings().mid(0, 4));
        for (int k = 0; k < readings.size(); ++k)
            EXPECT_EQ(readings[k].Seq, k + 1);
    }
    EXPECT_TRUE(Outboxes().isEmpty()) << Outboxes().join(' ').toStdString();
}

// The broker away: each port says so once, naming itself, and keeps its readings in an outbox of
// its own; the next record, the broker back, sends them first, each under its own label.
TEST_F(RecordSeveralPublishTest, WithTheBrokerAwayEachPortKeepsItsReadingsInItsOwnOutbox)
{
    TBrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    TSubscriber subscriber(broker);
    ASSERT_TRUE(subscriber.Ready);
    const TByLabel received(subscriber);
    ASSERT_TRUE(AddSim());
    ASSERT_TRUE(AddSim());
    broker.Stop();

    TCliRun r = Record(broker, 2);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    const QString address = QStringLiteral("mqtt://127.0.0.1:%1/plant").arg(broker.Port());
    for (const char* title : {"COM40 Oven", "COM41"}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(r.Err.count(QStringLiteral("publishing %1 to %2: Broker unreachable").arg(title, address)), 1)
            << r.Err.toStdString();
        EXPECT_EQ(r.Err.count(QStringLiteral("publishing %1: 2 readings the broker has not acknowledged").arg(title)),
                  1)
            << r.Err.toStdString();
    }
    EXPECT_EQ(Outboxes(), QStringList({"irthermo-bakery-COM41.outbox", "irthermo-bakery-Oven.outbox"}));

    // The next record into the same folder, its first files moved aside (an existing file is
    // never written over).
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    for (const QString& lab : QDir(OutDir()).entryList({"*.lab"}, QDir::Files))
        ASSERT_TRUE(QDir(OutDir()).rename(lab, lab + QStringLiteral(".first")));
    r = Record(broker, 1);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_FALSE(r.Err.contains(QStringLiteral("publishing"))) << r.Err.toStdString();

    const QStringList labels{"Oven", "COM41"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.Offline(labels); }, 20000));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(labels[i].toStdString());
        const QList<TReadingMessage> readings = received.Readings.value(labels[i]);
        const double first = 100.0 * (i + 1);
        EXPECT_EQ(Values(readings), (QList<double>{first, first + 1, first + 2}));
        EXPECT_EQ(Values(readings), FSims[size_t(i)]->SentReadings().mid(0, 3));
        ASSERT_EQ(readings.size(), 3);
        EXPECT_EQ(readings[0].Run, readings[1].Run);
        EXPECT_NE(readings[1].Run, readings[2].Run);
    }
    EXPECT_EQ(received.Readings.size(), 2);
    EXPECT_TRUE(Outboxes().isEmpty()) << Outboxes().join(' ').toStdString();
}

// What a several-port record with --publish refuses before a thermometer hears anything: --label
// (each port has its own), and two ports that would publish under the same label.
TEST_F(RecordSeveralPublishTest, PortsThatWouldShareALabelAreRefused)
{
    struct Case
    {
        QStringList ports;
        const char* message;
    };
    const Case cases[] = {
        {{"--port", "40", "--port", "41", "--label", "Oven"}, "--label names the one port; with several"},
        {{"--port", "40:Oven", "--port", "41:oven"}, "COM40 Oven and COM41 oven would publish under the same label"},
        {{"--port", "40:COM41", "--port", "41"}, "COM40 COM41 and COM41 would publish under the same label"},
        {{"--port", "40:a+b", "--port", "41:a_b"}, "COM40 a+b and COM41 a_b would publish under the same label"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ports.join(' ').toStdString());
        const TCliRun r = RunCliProcess(
            QStringList{"record", "--count", "1", "-o", OutDir(), "--publish", "mqtt://127.0.0.1:1/plant"} + c.ports,
            Config());
        EXPECT_EQ(r.Code, 2);
        EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.message))) << r.Err.toStdString();
        EXPECT_FALSE(QFile::exists(OutDir()));
    }
}
