#include "data/core/LabFile.h"
#include "publish/core/MqttClient.h"
#include "publish/core/MqttLayout.h"
#include "support/BrokerProcess.h"
#include "support/CliRunner.h"
#include "support/SimulatorProcess.h"
#include "support/TestHelpers.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <vector>

using namespace MqttLayout;

// irthermo-cli collect against a broker of the test's own, with publishers in the test.

namespace {

constexpr int WaitMs = 30000;

QDateTime At(int day, int h, int m, int s)
{
    return QDateTime(QDate(2026, 12, day), QTime(h, m, s, 125), QTimeZone(3600));
}

QByteArray ReadingPayload(const char* run, qint64 seq, const QDateTime& at, double value,
                          TTempUnit unit = TTempUnit::Celsius)
{
    TReadingMessage m;
    m.Run = QString::fromLatin1(run);
    m.Seq = seq;
    m.At = at;
    m.Value = value;
    m.Unit = unit;
    return EncodeReading(m);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs = WaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

// Publishes as a station does, with the outbox the station keeps: what the broker has not
// acknowledged is sent again after every reconnection, in its order.
class TStation
{
public:
    explicit TStation(const TPublishSettings& settings) : FClient(Options(settings))
    {
        QObject::connect(&FClient, &TMqttClient::published, &FContext, [this](int id) {
            FOutbox.erase(std::remove_if(FOutbox.begin(), FOutbox.end(), [id](const TEntry& e) { return e.Id == id; }),
                          FOutbox.end());
        });
        QObject::connect(&FClient, &TMqttClient::disconnected, &FContext, [this] {
            for (TEntry& e : FOutbox)
                e.Id = -1;
        });
        QObject::connect(&FClient, &TMqttClient::connected, &FContext, [this] {
            for (TEntry& e : FOutbox)
                if (e.Id < 0)
                    e.Id = FClient.Publish(e.Topic, e.Payload, 1, false);
        });
        FClient.Start();
    }

    bool WaitConnected()
    {
        return WaitFor([this] { return FClient.IsConnected(); });
    }
    void Publish(const QString& topic, const QByteArray& payload)
    {
        FOutbox.push_back({topic, payload, FClient.Publish(topic, payload, 1, false)});
    }
    size_t Unacknowledged() const { return FOutbox.size(); }
    // Notes until the collector shows one: from then on it has its subscription at the broker.
    template <class C>
    bool Probe(C& collector)
    {
        int n = 0;
        return WaitFor([&] {
            Publish("irthermo/probe/probe/note", EncodeNote({"probe", QDateTime::currentDateTime(), "probe"}));
            return ++n > 1 && collector.Out().contains("probe/probe note: probe");
        });
    }

private:
    static TMqttClient::TOptions Options(const TPublishSettings& settings)
    {
        TMqttClient::TOptions o;
        o.Settings = settings;
        o.RetryMs = 100;
        o.MaxRetryMs = 400;
        return o;
    }
    struct TEntry
    {
        QString Topic;
        QByteArray Payload;
        int Id = -1;
    };
    QObject FContext;
    TMqttClient FClient;
    std::vector<TEntry> FOutbox;
};

TPublishSettings Local(const TBrokerProcess& broker)
{
    TPublishSettings s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = broker.Port();
    return s;
}

// The collector as a process; its standard output and error gathered as they come.
class TCollector
{
public:
    ~TCollector() { Kill(); }
    void Start(const QStringList& args)
    {
        FProcess.start(QStringLiteral(IRT_BIN_DIR "/irthermo-cli"), QStringList{"collect"} + args);
    }
    // Connected (the n-th time since it started).
    bool WaitConnected(int times = 1)
    {
        return WaitFor(
            [&] { return Err().count(QStringLiteral("irthermo-cli collect: connected to the broker")) >= times; });
    }
    int Terminate()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(WaitMs))
            return -1;
        Gather();
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -2;
    }
    int WaitEnd()
    {
        if (!FProcess.waitForFinished(WaitMs))
            return -1;
        Gather();
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -2;
    }
    void Kill()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(FProcess.processId()), SIGKILL);
        FProcess.waitForFinished(WaitMs);
    }
    QString Out()
    {
        Gather();
        return FOut;
    }
    QString Err()
    {
        Gather();
        return FErr;
    }

private:
    void Gather()
    {
        FOut += QString::fromUtf8(FProcess.readAllStandardOutput());
        FErr += QString::fromUtf8(FProcess.readAllStandardError());
    }
    QProcess FProcess;
    QString FOut;
    QString FErr;
};

// Every .lab file under folder, read by the program's reader: file (relative) -> records.
std::map<QString, std::vector<TMeasureRecord>> ReadAll(const QString& folder)
{
    std::map<QString, std::vector<TMeasureRecord>> files;
    QDirIterator it(folder, {"*.lab"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        TMeasureTable table;
        const bool fahrenheit = file.endsWith(QLatin1String("_F.lab"));
        TLabFile::Open(file, table, fahrenheit ? TTempUnit::Fahrenheit : TTempUnit::Celsius);
        std::vector<TMeasureRecord>& records = files[QDir(folder).relativeFilePath(file)];
        for (int i = 0; i < table.RecordCount(); ++i)
            records.push_back(table.Record(i));
    }
    return files;
}

qsizetype CountRecords(const QString& folder)
{
    qsizetype n = 0;
    for (const auto& [file, records] : ReadAll(folder))
        n += qsizetype(records.size());
    return n;
}

// The values of one file's records, which the tests make the readings' numbers.
std::vector<int> Values(const std::vector<TMeasureRecord>& records)
{
    std::vector<int> values;
    values.reserve(records.size());
    for (const TMeasureRecord& r : records)
        values.push_back(int(r.MeaValue));
    return values;
}

std::vector<int> OneTo(int n)
{
    std::vector<int> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(i);
    return v;
}

} // namespace

TEST(CollectCommand, ReadingsReachTheirFilesPastBadPayloadsAndForeignTopics)
{
    TBrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    QTemporaryDir dir;
    TCollector collector;
    collector.Start({QStringLiteral("mqtt://127.0.0.1:%1/irthermo/#").arg(broker.Port()), "-o", dir.path(),
                     "--client-id", "collector-a", "--verbose"});
    TStation station(Local(broker));
    ASSERT_TRUE(station.WaitConnected());
    ASSERT_TRUE(station.Probe(collector)) << collector.Err().toStdString();
    const QString oven = QStringLiteral("irthermo/bakery/COM3 Oven/");
    station.Publish(oven + "status", EncodeStatus(TStationState::Measuring, At(17, 23, 59, 50)));
    station.Publish(oven + "reading", ReadingPayload("r1", 1, At(17, 23, 59, 57), 180.5));
    station.Publish(oven + "reading", "{not json");
    station.Publish(oven + "reading", R"({"run":"r1","time":"2026-12-17T23:59:58.000+01:00","value":1})");
    station.Publish("irthermo/weather/humidity", "55");
    station.Publish("irthermo/bakery/COM3 Oven/humidity", "55");
    station.Publish(oven + "reading", ReadingPayload("r1", 2, At(17, 23, 59, 58), 181.5));
    station.Publish(oven + "reading", ReadingPayload("r1", 2, At(17, 23, 59, 58), 181.5)); // sent twice
    TAlarmMessage alarm;
    alarm.Run = "r1";
    alarm.Seq = 3;
    alarm.At = At(17, 23, 59, 59);
    alarm.Value = 231.5;
    alarm.Threshold = 200;
    station.Publish(oven + "alarm", EncodeAlarm(alarm));
    station.Publish(oven + "reading", ReadingPayload("r1", 3, At(17, 23, 59, 59), 231.5));
    station.Publish(oven + "reading", ReadingPayload("r1", 4, At(18, 0, 0, 0), 182));
    station.Publish(oven + "note", EncodeNote({"r1", At(18, 0, 0, 1), "door opened"}));
    station.Publish("irthermo/mill/COM4/reading",
                    ReadingPayload("m", 1, At(17, 10, 0, 0), 98.6, TTempUnit::Fahrenheit));

    ASSERT_TRUE(WaitFor([&] { return CountRecords(dir.path()) == 5; })) << collector.Err().toStdString();
    ASSERT_TRUE(WaitFor([&] { return collector.Out().contains("door opened"); })) << collector.Out().toStdString();
    EXPECT_EQ(collector.Terminate(), 0) << collector.Err().toStdString();

    const auto files = ReadAll(dir.path());
    ASSERT_EQ(files.size(), 3u);
    const std::vector<TMeasureRecord>& day17 = files.at("bakery/COM3 Oven/2026-12-17_C.lab");
    ASSERT_EQ(day17.size(), 3u);
    const char* const times[] = {"23:59:57", "23:59:58", "23:59:59"};
    const double values[] = {180.5, 181.5, 231.5};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(day17[i].Date, "2026-12-17");
        EXPECT_EQ(day17[i].Time, times[i]);
        EXPECT_EQ(day17[i].MeaValue, values[i]);
        EXPECT_EQ(day17[i].Unit, "℃");
    }
    ASSERT_EQ(files.at("bakery/COM3 Oven/2026-12-18_C.lab").size(), 1u);
    EXPECT_EQ(files.at("bakery/COM3 Oven/2026-12-18_C.lab")[0].Time, "00:00:00");
    const std::vector<TMeasureRecord>& mill = files.at("mill/COM4/2026-12-17_F.lab");
    ASSERT_EQ(mill.size(), 1u);
    EXPECT_EQ(mill[0].MeaValue, 98.6);
    EXPECT_EQ(mill[0].Unit, "℉");

    const QString out = collector.Out();
    EXPECT_TRUE(out.contains("2026-12-17T23:59:50.125+01:00 bakery/COM3 Oven status measuring")) << out.toStdString();
    EXPECT_TRUE(out.contains("bakery/COM3 Oven alarm high begins: 231.5 C (limit 200 C), reading 3 of run r1"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("bakery/COM3 Oven note: door opened")) << out.toStdString();
    EXPECT_EQ(out.count(" reading bakery/COM3 Oven run r1 #"), 4) << out.toStdString();
    const QString err = collector.Err();
    EXPECT_EQ(err.count("irthermo/bakery/COM3 Oven/reading: not a reading"), 2) << err.toStdString();
    EXPECT_TRUE(err.contains("irthermo/weather/humidity: not a topic of readings")) << err.toStdString();
    EXPECT_TRUE(err.contains("irthermo/bakery/COM3 Oven/humidity: not a topic of readings")) << err.toStdString();
    EXPECT_TRUE(err.contains("5 reading(s) written, 1 dropped as written before, 4 message(s) skipped"))
        << err.toStdString();
}

// The broker goes away for some seconds in the middle of a measurement and comes back with
// what it had stored; the station sends again what it was not sure of.
TEST(CollectCommand, BrokerAwayForAWhileEveryReadingArrivesOnce)
{
    TBrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    QTemporaryDir dir;
    TCollector collector;
    collector.Start({QStringLiteral("mqtt://127.0.0.1:%1/irthermo/#").arg(broker.Port()), "-o", dir.path(),
                     "--client-id", "collector-b"});
    TStation station(Local(broker));
    ASSERT_TRUE(station.WaitConnected());
    ASSERT_TRUE(station.Probe(collector)) << collector.Err().toStdString();

    const int total = 60;
    for (int seq = 1; seq <= total; ++seq) {
        station.Publish("irthermo/st/COM1/reading", ReadingPayload("run", seq, At(17, 10, 0, 0).addSecs(seq), seq));
        QTest::qWait(50);
        if (seq == 20)
            broker.Stop();
        if (seq == 45) {
            ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
        }
    }
    ASSERT_TRUE(WaitFor([&] { return station.Unacknowledged() == 0; }));
    ASSERT_TRUE(WaitFor([&] { return CountRecords(dir.path()) >= total; })) << collector.Err().toStdString();
    EXPECT_EQ(collector.Terminate(), 0) << collector.Err().toStdString();
    const auto files = ReadAll(dir.path());
    ASSERT_EQ(files.size(), 1u);
    std::vector<int> values = Values(files.begin()->second);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, OneTo(total));
    EXPECT_TRUE(collector.Err().contains("Broker unreachable")) << collector.Err().toStdString();
    EXPECT_TRUE(collector.Err().contains("connected to the broker again")) << collector.Err().toStdString();
}

// The collector killed outright and started again while the stations go on: its session at
// the broker keeps what arrives meanwhile, its .seen files what it had written.
TEST(CollectCommand, KilledAndStartedAgainNoReadingLostNoneDoubled)
{
    TBrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    QTemporaryDir dir;
    const QStringList args{QStringLiteral("mqtt://127.0.0.1:%1/irthermo/#").arg(broker.Port()), "-o", dir.path(),
                           "--client-id", "collector-c"};
    auto collector = std::make_unique<TCollector>();
    collector->Start(args);
    TStation station(Local(broker));
    ASSERT_TRUE(station.WaitConnected());
    ASSERT_TRUE(station.Probe(*collector)) << collector->Err().toStdString();

    const int total = 80;
    for (int seq = 1; seq <= total; ++seq) {
        for (const char* label : {"COM1", "COM2"})
            station.Publish(QStringLiteral("irthermo/st/%1/reading").arg(label),
                            ReadingPayload("run", seq, At(17, 10, 0, 0).addSecs(seq), seq));
        QTest::qWait(20);
        if (seq % 25 == 0) {
            collector->Kill();
            collector = std::make_unique<TCollector>();
            collector->Start(args);
            // Its session at the broker holds the subscription and what arrived meanwhile.
            ASSERT_TRUE(collector->WaitConnected()) << collector->Err().toStdString();
        }
    }
    ASSERT_TRUE(WaitFor([&] { return station.Unacknowledged() == 0; }));
    ASSERT_TRUE(WaitFor([&] { return CountRecords(dir.path()) >= 2 * total; })) << collector->Err().toStdString();
    EXPECT_EQ(collector->Terminate(), 0) << collector->Err().toStdString();
    const auto files = ReadAll(dir.path());
    ASSERT_EQ(files.size(), 2u);
    for (const auto& [file, records] : files) {
        std::vector<int> values = Values(records);
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, OneTo(total)) << file.toStdString();
    }
}

// TLS with certificates the test makes: the collector trusts the test's authority and shows the
// broker its own certificate; an authority it does not know ends it with the reason.
TEST(CollectCommand, OverTlsWithItsOwnCertificate)
{
    QTemporaryDir certs;
    const auto openssl = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(certs.path());
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(WaitMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    const auto authority = [&](const QString& name) {
        return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + name,
                        "-keyout", name + ".key", "-out", name + ".pem"});
    };
    const auto signedBy = [&](const QString& name, const QString& ca, const QString& extra) {
        QFile ext(certs.filePath(name + ".ext"));
        return ext.open(QIODevice::WriteOnly) && ext.write(extra.toUtf8()) >= 0 && (ext.close(), true)
               && openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout", name + ".key",
                           "-out", name + ".csr"})
               && openssl({"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                           "-CAcreateserial", "-days", "2", "-extfile", name + ".ext", "-out", name + ".pem"});
    };
    ASSERT_TRUE(authority("ca")) << "openssl is missing or failed (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(authority("other-ca"));
    ASSERT_TRUE(signedBy("broker", "ca", "subjectAltName=IP:127.0.0.1\n"));
    ASSERT_TRUE(signedBy("collector", "ca", "extendedKeyUsage=clientAuth\n"));
    ASSERT_TRUE(signedBy("station", "ca", "extendedKeyUsage=clientAuth\n"));

    TBrokerProcess::TOptions tls;
    tls.CertFile = certs.filePath("broker.pem");
    tls.KeyFile = certs.filePath("broker.key");
    tls.CaFile = certs.filePath("ca.pem");
    tls.RequireCertificate = true;
    TBrokerProcess broker(tls);
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();

    QTemporaryDir dir;
    const QString url = QStringLiteral("mqtts://127.0.0.1:%1/irthermo/#").arg(broker.Port());
    TCollector collector;
    collector.Start({url, "-o", dir.path(), "--client-id", "collector-tls", "--ca", certs.filePath("ca.pem"), "--cert",
                     certs.filePath("collector.pem"), "--key", certs.filePath("collector.key")});
    TPublishSettings settings = Local(broker);
    settings.Tls = true;
    settings.CaFile = certs.filePath("ca.pem");
    settings.CertFile = certs.filePath("station.pem");
    settings.KeyFile = certs.filePath("station.key");
    TStation station(settings);
    ASSERT_TRUE(station.WaitConnected());
    ASSERT_TRUE(station.Probe(collector)) << collector.Err().toStdString();
    station.Publish("irthermo/st/COM1/reading", ReadingPayload("run", 1, At(17, 10, 0, 0), 36.6));
    ASSERT_TRUE(WaitFor([&] { return CountRecords(dir.path()) == 1; })) << collector.Err().toStdString();
    EXPECT_EQ(collector.Terminate(), 0);
    EXPECT_EQ(ReadAll(dir.path()).at("st/COM1/2026-12-17_C.lab").at(0).MeaValue, 36.6);

    TCollector stranger;
    stranger.Start({url, "-o", dir.path(), "--client-id", "collector-tls-2", "--ca", certs.filePath("other-ca.pem"),
                    "--cert", certs.filePath("collector.pem"), "--key", certs.filePath("collector.key")});
    EXPECT_EQ(stranger.WaitEnd(), 1);
    EXPECT_TRUE(stranger.Err().contains("irthermo-cli collect: TLS: ")) << stranger.Err().toStdString();
}

// The password comes from a file only its owner may read, and shows nowhere.
TEST(CollectCommand, UserAndPasswordFromAFileOnlyTheUserReads)
{
    TBrokerProcess::TOptions secured;
    secured.User = QStringLiteral("collector");
    secured.Password = QStringLiteral("Pw-of-the-collector");
    TBrokerProcess broker(secured);
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    QTemporaryDir dir;
    struct Case
    {
        const char* password;
        QFile::Permissions permissions;
        int exitCode; // -1: runs until it is ended
        const char* says;
    };
    const Case cases[] = {
        {"Pw-of-the-collector", QFile::ReadOwner | QFile::WriteOwner, 0, "connected to the broker"},
        {"Pw-wrong", QFile::ReadOwner | QFile::WriteOwner, 1, "Wrong user name or password"},
        {"Pw-of-the-collector", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, 1,
         "may be read or changed by others"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const QString file = dir.filePath("password");
        QFile::remove(file);
        writeBytes(file, QByteArray(c.password) + "\n");
        ASSERT_TRUE(QFile::setPermissions(file, c.permissions));
        TCollector collector;
        collector.Start({QStringLiteral("mqtt://127.0.0.1:%1/irthermo/#").arg(broker.Port()), "-o", dir.filePath("out"),
                         "--user", "collector", "--password-file", file});
        if (c.exitCode == 0) {
            ASSERT_TRUE(collector.WaitConnected()) << collector.Err().toStdString();
            EXPECT_EQ(collector.Terminate(), 0);
        } else {
            EXPECT_EQ(collector.WaitEnd(), c.exitCode);
        }
        EXPECT_TRUE(collector.Err().contains(QString::fromUtf8(c.says))) << collector.Err().toStdString();
        EXPECT_FALSE((collector.Err() + collector.Out()).contains(QString::fromUtf8(c.password)));
    }
}

TEST(CollectCommand, WrongCommandLinesEndAtOnceWithTheReason)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("a-file"), "x");
    struct Case
    {
        QStringList args;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {{"-o", dir.path()}, 2, "no broker"},
        {{"mqtt://127.0.0.1:1/#"}, 2, "no output folder"},
        {{"tcp://127.0.0.1/#", "-o", dir.path()}, 2, "mqtt://HOST[:PORT]/TOPICS"},
        {{"mqtt://me:pw@127.0.0.1/#", "-o", dir.path()}, 2, "--password-file"},
        {{"mqtt://127.0.0.1/#", "-o", dir.path(), "--ca", "ca.pem"}, 2, "go with a TLS broker"},
        {{"mqtt://127.0.0.1/#", "mqtt://127.0.0.2/#", "-o", dir.path()}, 2, "one broker only"},
        {{"mqtt://127.0.0.1/#", "-o", dir.filePath("a-file")}, 1, "cannot make the folder"},
    };
    for (const Case& c : cases) {
        TCollector collector;
        collector.Start(c.args);
        EXPECT_EQ(collector.WaitEnd(), c.exitCode) << c.says;
        EXPECT_TRUE(collector.Err().contains(QString::fromUtf8(c.says))) << collector.Err().toStdString();
    }
}

// The whole way: the simulator measured by `record --publish`, the broker, the collector. The
// collected file holds what record wrote into its own, line for line, and the alarms and the
// station's status come out as lines.
TEST(CollectCommand, WhatRecordPublishesIsCollectedAsRecordWroteIt)
{
    TBrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    QTemporaryDir dir;
    TCollector collector;
    collector.Start({QStringLiteral("mqtt://127.0.0.1:%1/irthermo/#").arg(broker.Port()), "-o", dir.filePath("got"),
                     "--client-id", "collector-e2e"});
    TStation probe(Local(broker));
    ASSERT_TRUE(probe.WaitConnected());
    ASSERT_TRUE(probe.Probe(collector)) << collector.Err().toStdString();

    const QString config = dir.filePath("Config.ini");
    writeBytes(config, "[Pyrmo]\r\nSerialPort=20\r\nTempUnit=0\r\nHighTempAlarm=21\r\nLowTempAlarm=19\r\n");
    TSimulatorProcess sim(QStringList{"--profile", "ramp", "--value", "20", "--step", "1"});
    ASSERT_TRUE(sim.Start()) << sim.Error().toStdString();
    sim.MapComPort(20, config);
    const QString recorded = dir.filePath("recorded.lab");
    const TCliRun r = RunCliProcess({"record", "--count", "3", "--interval", "2", "-o", recorded, "--publish",
                                     QStringLiteral("mqtt://127.0.0.1:%1/irthermo").arg(broker.Port()), "--station",
                                     "bakery"},
                                    config, {}, {}, 60000);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();

    ASSERT_TRUE(WaitFor([&] { return CountRecords(dir.filePath("got")) == 3; })) << collector.Err().toStdString();
    ASSERT_TRUE(WaitFor([&] { return collector.Out().contains("status offline"); })) << collector.Out().toStdString();
    EXPECT_EQ(collector.Terminate(), 0) << collector.Err().toStdString();
    const auto files = ReadAll(dir.filePath("got"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files.begin()->first.startsWith("bakery/COM20/")) << files.begin()->first.toStdString();
    TMeasureTable table;
    ASSERT_TRUE(TLabFile::Open(recorded, table, TTempUnit::Celsius).Ok());
    std::vector<TMeasureRecord> expected;
    expected.reserve(size_t(table.RecordCount()));
    for (int i = 0; i < table.RecordCount(); ++i)
        expected.push_back(table.Record(i));
    EXPECT_EQ(files.begin()->second, expected);
    EXPECT_EQ(readBytes(dir.filePath("got/" + files.begin()->first)), readBytes(recorded));
    const QString out = collector.Out();
    EXPECT_TRUE(out.contains("bakery/COM20 alarm high begins: 22 C (limit 21 C), reading 3 of run"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("bakery/COM20 status measuring")) << out.toStdString();
}
