/*
 * Tests the MQTT client against a broker process that each test starts on its own. One test
 * publishes with acknowledgement and checks that the subscriber gets the message. One checks the
 * error text from a one-off connection test and from a running client, for bad credentials and for
 * a stopped broker. One makes a throwaway certificate authority with openssl to check TLS
 * outcomes. Every step waits on Qt signal spies with 10-second limits, so the client's signals
 * must arrive while QSignalSpy::wait runs the event loop.
 */
#include "publish/core/MqttClient.h"

#include "support/BrokerProcess.h"
#include "support/TestHelpers.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Options for a client of the given broker: the loopback host, the broker's port, and RetryMs 100
// with MaxRetryMs 400. The short delays let a refused client try again within a 10-second wait,
// which the credentials test relies on.
TMqttClient::TOptions LocalOptions(const TBrokerProcess& broker)
{
    TMqttClient::TOptions options;
    options.Settings.Host = QStringLiteral("127.0.0.1");
    options.Settings.Port = broker.Port();
    options.RetryMs = 100;
    options.MaxRetryMs = 400;
    return options;
}

} // namespace

TEST(MqttClient, PublishesWithAcknowledgementAndReceives)
{
    TBrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();

    TMqttClient subscriber(LocalOptions(broker));
    // The spies are made before Start, so a confirmation emitted during the first connection is
    // not missed.
    QSignalSpy subscriberUp(&subscriber, &TMqttClient::subscribed);
    QSignalSpy received(&subscriber, &TMqttClient::messageReceived);
    // The subscription is registered before Start, and the wildcard covers plant/oven/reading
    // published below.
    subscriber.Subscribe(QStringLiteral("plant/#"), 1);
    subscriber.Start();
    // On timeout, the client's LastError explains why it did not come up.
    ASSERT_TRUE(subscriberUp.wait(10000)) << subscriber.LastError().toStdString();

    TMqttClient sender(LocalOptions(broker));
    QSignalSpy senderUp(&sender, &TMqttClient::connected);
    QSignalSpy acknowledged(&sender, &TMqttClient::published);
    // A publish before Start is refused with -1 and not kept for later, so the subscriber below
    // sees exactly one message.
    EXPECT_EQ(sender.Publish(QStringLiteral("plant/early"), "x", 1, false), -1); // not connected yet
    sender.Start();
    ASSERT_TRUE(senderUp.wait(10000)) << sender.LastError().toStdString();
    EXPECT_TRUE(sender.IsConnected());

    // A positive id identifies this publication, and the published signal later carries the same
    // id once the broker acknowledges it.
    const int id = sender.Publish(QStringLiteral("plant/oven/reading"), R"({"value":23.5})", 1, false);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(acknowledged.wait(10000));
    EXPECT_EQ(acknowledged.at(0).at(0).toInt(), id);

    // The message may already have arrived while the test waited for the acknowledgement, so it
    // waits only if nothing is recorded yet.
    ASSERT_TRUE(received.count() > 0 || received.wait(10000));
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("plant/oven/reading"));
    EXPECT_EQ(received.at(0).at(1).toByteArray(), QByteArray(R"({"value":23.5})"));
    EXPECT_FALSE(received.at(0).at(2).toBool());
}

TEST(MqttClient, SaysWhyItCannotConnect)
{
    // This broker accepts only this user name and password.
    TBrokerProcess::TOptions secured;
    secured.User = QStringLiteral("oven");
    secured.Password = QStringLiteral("s3cret-pass");
    TBrokerProcess broker(secured);
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();

    TPublishSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = broker.Port();
    settings.User = QStringLiteral("oven");
    // TestConnection returns an empty string on success and a readable reason otherwise, here
    // after at most 10000 ms.
    EXPECT_EQ(TMqttClient::TestConnection(settings, QStringLiteral("s3cret-pass"), 10000), QString());
    EXPECT_EQ(MqttClient::TestConnection(settings, QStringLiteral("wrong"), 10000),
              QStringLiteral("Wrong user name or password"));

    // A running client reports it as well, and keeps trying.
    TMqttClient::TOptions options = LocalOptions(broker);
    // The right user with a wrong password, to see how a running client reports a refusal.
    options.Settings.User = QStringLiteral("oven");
    options.Password = QStringLiteral("pw-Xy9");
    TMqttClient client(options);
    QSignalSpy errors(&client, &TMqttClient::errorText);
    client.Start();
    ASSERT_TRUE(errors.wait(10000));
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("Wrong user name or password"));
    // The reported text must not echo the password it was given.
    EXPECT_FALSE(errors.at(0).at(0).toString().contains(QStringLiteral("pw-Xy9")));
    // A second error shows that the client tried again after being refused and did not stop.
    ASSERT_TRUE(errors.count() > 1 || errors.wait(10000));
    EXPECT_FALSE(client.IsConnected());

    // With the broker stopped, the credentials that succeeded above now fail with a different
    // reason, so the text tells an unreachable broker apart from refused credentials.
    broker.Stop();
    const QString away = TMqttClient::TestConnection(settings, QStringLiteral("s3cret-pass"), 10000);
    EXPECT_TRUE(away.startsWith(QStringLiteral("Broker unreachable"))) << away.toStdString();
}

namespace {

// A certificate authority, the broker's certificate (for 127.0.0.1) and a client's, made by
// openssl in dir. False, with what failed, when openssl is missing or fails.
bool MakeCertificates(const QString& dir, QString& error)
{
    // run starts openssl in dir and waits up to 30 seconds. On a timeout or a nonzero exit, it
    // stores the arguments, Qt's process error and openssl's output in error.
    const auto run = [&](const QStringList& arguments) {
        QProcess openssl;
        openssl.setWorkingDirectory(dir);
        // Merged channels make readAll return openssl's error output as well.
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), arguments);
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            error = QStringLiteral("openssl %1: %2 %3")
                        .arg(arguments.join(QLatin1Char(' ')), openssl.errorString(),
                             QString::fromLocal8Bit(openssl.readAll()));
            return false;
        }
        return true;
    };
    // Each key is a new EC key on the prime256v1 curve, and -nodes leaves it unencrypted so broker
    // and client can load it without a passphrase.
    const QStringList key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    writeBytes(dir + QStringLiteral("/server.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // First a self-signed authority valid for two days, which then signs both certificates.
    if (!run(QStringList{"req", "-x509"} + key
             + QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Test CA"}))
        return false;
    // For server and client in turn: a key and a signing request, then a certificate signed by
    // ca.crt. Only the server's certificate gets the extension file.
    for (const QString name : {"server", "client"}) {
        if (!run(QStringList{"req"} + key
                 + QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name}))
            return false;
        QStringList sign = {"x509",        "-req",   "-in",    name + ".csr",     "-CA",
                            "ca.crt",      "-CAkey", "ca.key", "-CAcreateserial", "-out",
                            name + ".crt", "-days",  "2"};
        if (name == QLatin1String("server"))
            sign << "-extfile"
                 << "server.ext";
        if (!run(sign))
            return false;
    }
    return true;
}

} // namespace

// A broker that asks every client for a certificate signed by its authority.
TEST(MqttClient, ConnectsOverTlsWithCertificates)
{
    QTemporaryDir certificates;
    QString error;
    ASSERT_TRUE(MakeCertificates(certificates.path(), error)) << error.toStdString();
    const auto file = [&](const char* name) { return certificates.filePath(QString::fromLatin1(name)); };
    TBrokerProcess::TOptions tls;
    tls.CertFile = file("server.crt");
    tls.KeyFile = file("server.key");
    tls.CaFile = file("ca.crt");
    // The broker refuses any client that does not present a certificate signed by ca.crt.
    tls.RequireCertificate = true;
    TBrokerProcess broker(tls);
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();

    struct Case
    {
        const char* what;
        const char* ca;
        const char* cert;
        const char* key;
        const char* result; // the start of what TestConnection says
    };
    // An empty result expects success, and any other result is the expected start of the text.
    // Only the system's authorities cannot verify this broker's certificate, and a client with no
    // certificate is refused with a TLS message whose wording is not pinned down.
    const Case cases[] = {
        {"the authority and a client certificate", "ca.crt", "client.crt", "client.key", ""},
        {"the system's authorities only", "", "client.crt", "client.key", "TLS: certificate verify failed"},
        {"no client certificate", "ca.crt", "", "", "TLS: "},
        {"a certificate without its key", "ca.crt", "client.crt", "", "TLS: a client certificate needs its key"},
        {"a missing authority file", "missing.crt", "", "", "TLS: the CA file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPublishSettings settings;
        settings.Host = QStringLiteral("127.0.0.1");
        settings.Port = broker.Port();
        settings.Tls = true;
        // An empty name in the table leaves that setting empty.
        settings.CaFile = *c.ca ? file(c.ca) : QString();
        settings.CertFile = *c.cert ? file(c.cert) : QString();
        settings.KeyFile = *c.key ? file(c.key) : QString();
        // No password is given, because this broker has no user and checks the certificate
        // instead.
        const QString result = TMqttClient::TestConnection(settings, QString(), 10000);
        if (*c.result == 0)
            EXPECT_EQ(result, QString());
        else
            EXPECT_TRUE(result.startsWith(QString::fromLatin1(c.result))) << result.toStdString();
    }
}
