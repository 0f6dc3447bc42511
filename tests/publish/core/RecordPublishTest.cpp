// irthermo-cli record --publish against the simulator over a pseudo-terminal and a broker of the
// test's own: the readings the simulator sent reach a subscriber, a wrong password or a broker
// away leaves the measurement as it is, the broker's last will says "offline" after kill -9, and
// the password shows nowhere.

#include "PublishTestSupport.h"
#include "support/CliRunner.h"
#include "support/SimulatorProcess.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace PublishTests;

namespace {

// The simulator is mapped to COM20, which is why StartSim's Config.ini names SerialPort=20 and
// every topic is expected under "COM20" when no --label is given.
constexpr int SimPort = 20;
// The only password the secured broker and its subscriber accept; every test checks that the
// command's output never contains it.
const char* const Password = "Pw-7c1f-secret";

// Each test gets its own temporary folder. Config.ini, out.lab and any outbox live there and go
// away with FDir.
class RecordPublishTest : public testing::Test
{
protected:
    // Broker options that require user "oven" with Password. The subscriber and the command line
    // must then be given the same pair.
    TBrokerProcess::TOptions Secured() const
    {
        TBrokerProcess::TOptions options;
        options.User = QStringLiteral("oven");
        options.Password = QString::fromLatin1(Password);
        return options;
    }

    // High alarm 21 and low alarm 20.2 against a ramp from 20 in steps of 1 give 20, 21 and 22. So
    // the first reading is Low and the third High, as EveryReadingReachesTheBroker expects. A
    // failed start records a failure and returns null, so callers ASSERT_TRUE on the result.
    std::unique_ptr<TSimulatorProcess> StartSim()
    {
        writeBytes(Config(), "[Pyrmo]\r\nSerialPort=20\r\nTempUnit=0\r\nHighTempAlarm=21\r\nLowTempAlarm=20.2\r\n");
        auto sim = std::make_unique<TSimulatorProcess>(
            QStringList{"--profile", "ramp", "--value", "20", "--step", "1"});
        if (!sim->Start()) {
            ADD_FAILURE() << sim->Error().toStdString();
            return nullptr;
        }
        sim->MapComPort(SimPort, Config());
        return sim;
    }

    // A password file of the given mode holding text.
    QString PasswordFile(const QByteArray& text, QFile::Permissions mode) const
    {
        // Any earlier file is removed first, so the mode set below applies to this new file. A
        // failed setPermissions is reported, but the path is still returned.
        QString path = FDir.filePath(QStringLiteral("password"));
        QFile::remove(path);
        writeBytes(path, text + "\n");
        EXPECT_TRUE(QFile::setPermissions(path, mode));
        return path;
    }

    QStringList PublishArgs(const TBrokerProcess& broker) const
    {
        // The address carries the base topic "plant" and --station adds "bakery", so every topic
        // is expected to begin "plant/bakery/<label>/".
        return {"--publish", QStringLiteral("mqtt://127.0.0.1:%1/plant").arg(broker.Port()), "--station", "bakery"};
    }

    QString Config() const { return FDir.filePath("Config.ini"); }
    QString Out() const { return FDir.filePath("out.lab"); }
    // "*.outbox*" also matches the ".outbox.done" file that the wrong-password run leaves beside
    // its outbox.
    QStringList Outboxes() const { return QDir(FDir.path()).entryList({"*.outbox*"}, QDir::Files); }

    TCliRun Run(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment()) const
    {
        // An empty environment is the default; each run may take up to 60 seconds before the
        // runner gives up.
        return RunCliProcess(args, Config(), env, {}, 60000);
    }

    QTemporaryDir FDir;
};

} // namespace

// Every reading the simulator sent reaches the subscriber, in order, under the port's label; the
// record ends with "offline" and leaves no outbox.
TEST_F(RecordPublishTest, EveryReadingReachesTheBroker)
{
    TBrokerProcess broker(Secured());
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    TSubscriber subscriber(broker, QStringLiteral("oven"), QString::fromLatin1(Password));
    ASSERT_TRUE(subscriber.Ready);
    auto sim = StartSim();
    ASSERT_TRUE(sim);

    const QString file = PasswordFile(Password, QFile::ReadOwner | QFile::WriteOwner);
    // The password reaches the command only through an owner-only file (mode 0600), which the
    // command accepts.
    const TCliRun r = Run(QStringList{"record", "--count", "3", "--interval", "2", "-o", Out()} + PublishArgs(broker)
                          + QStringList{"--user", "oven", "--password-file", file});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    // No "publishing" text on stderr means no publishing trouble was reported during the run.
    EXPECT_FALSE(r.Err.contains(QStringLiteral("publishing"))) << r.Err.toStdString();
    EXPECT_FALSE((r.Out + r.Err).contains(QString::fromLatin1(Password)));

    // Waiting for the final "offline" status means every reading has arrived before the lists are
    // compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.States().endsWith(QStringLiteral("offline")); }, 10000));
    const QList<TReadingMessage> readings = subscriber.Readings();
    const QList<double> sent = sim->SentReadings();
    ASSERT_EQ(readings.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readings[i].Seq, i + 1);
        // value() gives 0.0 past the end of sent, so a short list from the simulator shows as a
        // mismatch instead of a crash.
        EXPECT_DOUBLE_EQ(readings[i].Value, sent.value(i));
    }
    EXPECT_EQ(readings[0].Alarm, TAlarmState::Low);  // 20.0 < 20.2
    EXPECT_EQ(readings[2].Alarm, TAlarmState::High); // 22.0 > 21
    for (const QString& topic : subscriber.Topics())
        EXPECT_TRUE(topic.startsWith(QStringLiteral("plant/bakery/COM20/"))) << topic.toStdString();
    EXPECT_TRUE(Outboxes().isEmpty()) << Outboxes().join(' ').toStdString();
}

// A wrong password is said once, clearly, and the measurement goes on to its end; the readings
// stay in the outbox for the next record. A broker that is not there is said the same way.
TEST_F(RecordPublishTest, AWrongPasswordOrNoBrokerLeavesTheMeasurementAsItIs)
{
    TBrokerProcess broker(Secured());
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    auto sim = StartSim();
    ASSERT_TRUE(sim);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The wrong password comes through the environment variable, the one way tested here that
    // keeps it off the command line.
    env.insert(QStringLiteral("IRTHERMO_MQTT_PASSWORD"), QStringLiteral("Wr0ng-pw-77"));
    TCliRun r = Run(
        QStringList{"record", "--count", "2", "--interval", "2", "-o", Out(), "--user", "oven", "--label", "Oven 1"}
            + PublishArgs(broker),
        env);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(sim->SentReadings().size(), 2);
    // Exactly one count: however often the publisher retries, the refusal is told once.
    EXPECT_EQ(r.Err.count(QStringLiteral("Wrong user name or password")), 1) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("2 readings the broker has not acknowledged wait in")))
        << r.Err.toStdString();
    EXPECT_FALSE((r.Out + r.Err).contains(QStringLiteral("Wr0ng-pw-77")));
    // The label "Oven 1" appears as "Oven_1" after the station in the outbox name.
    EXPECT_EQ(Outboxes(), QStringList({"irthermo-bakery-Oven_1.outbox", "irthermo-bakery-Oven_1.outbox.done"}));

    // Same label, so the same outbox. Its 2 unacknowledged readings plus this run's 1 make the 3
    // expected below, with no broker to take them.
    broker.Stop();
    QFile::remove(Out());
    r = Run(QStringList{"record", "--count", "1", "--interval", "2", "-o", Out(), "--label", "Oven 1"}
            + PublishArgs(broker));
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(
        QStringLiteral("publishing to mqtt://127.0.0.1:%1/plant: Broker unreachable").arg(broker.Port())))
        << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("3 readings the broker has not acknowledged"))) << r.Err.toStdString();
}

// What the command line refuses before the thermometer hears anything, without ever repeating a
// password.
TEST_F(RecordPublishTest, PasswordsStayOffTheCommandLine)
{
    // Mode 0644 lets group and others read the file; the first case refuses it with exit code 1.
    const QString open = PasswordFile(Password,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    struct Case
    {
        QStringList args;
        int code;
        const char* message;
    };
    const QString address = QStringLiteral("mqtt://127.0.0.1:1/plant");
    // Port 1 on the loopback is never reached: every case is refused first. A refused password
    // file gives exit code 1, and the other usage errors give 2.
    const Case cases[] = {
        {{"--publish", address, "--user", "oven", "--password-file", open},
         1,
         "(mode 0644); make it yours alone: chmod 600"},
        {{"--publish", address, "--user", "oven", QStringLiteral("--password=") + Password},
         2,
         "never given on the command line"},
        {{"--publish", address, "--password", Password}, 2, "never given on the command line"},
        {{"--publish", QStringLiteral("mqtt://oven:%1@127.0.0.1/plant").arg(Password)},
         2,
         "the address holds a password"},
        {{"--publish", "http://127.0.0.1/plant"}, 2, "--publish needs an address such as mqtt://"},
        {{"--publish", address, "--ca", "ca.crt"}, 2, "--ca, --cert and --key need an mqtts:// address"},
        {{"--station", "bakery"}, 2, "--station needs --publish"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TCliRun r = Run(QStringList{"record", "--count", "1", "-o", Out()} + c.args);
        EXPECT_EQ(r.Code, c.code);
        EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.message))) << r.Err.toStdString();
        EXPECT_FALSE((r.Out + r.Err).contains(QString::fromLatin1(Password))) << r.Err.toStdString();
        // No output file shows that the refusal came before any measurement began.
        EXPECT_FALSE(QFile::exists(Out()));
    }
}

// kill -9 of a publishing record: the broker publishes its last will, "offline".
TEST_F(RecordPublishTest, TheLastWillSaysOfflineAfterKillNine)
{
    TBrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    TSubscriber subscriber(broker);
    ASSERT_TRUE(subscriber.Ready);
    auto sim = StartSim();
    ASSERT_TRUE(sim);

    // The binary is started directly, without --count, so it keeps recording until it is killed.
    QProcess p;
    p.start(QStringLiteral(IRT_BIN_DIR "/irthermo-cli"),
            QStringList{"--config", Config(), "record", "--interval", "2", "-o", Out()} + PublishArgs(broker));
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.Readings().size() >= 1; }, 20000));
    // A reading has arrived, so the last status is "measuring" before the kill.
    EXPECT_EQ(subscriber.States().last(), QStringLiteral("measuring"));
    // SIGKILL leaves the process no chance to publish anything. The "offline" awaited next can
    // only be the will the broker holds.
    p.kill(); // SIGKILL
    ASSERT_TRUE(p.waitForFinished(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.States().last() == QLatin1String("offline"); }, 20000))
        << subscriber.States().join(' ').toStdString();
}
