#include "publish/core/MqttClient.h"

#include "support/BrokerProcess.h"
#include "support/TestHelpers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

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
    QSignalSpy subscriberUp(&subscriber, &TMqttClient::connected);
    QSignalSpy received(&subscriber, &TMqttClient::messageReceived);
    subscriber.Subscribe(QStringLiteral("plant/#"), 1);
    subscriber.Start();
    ASSERT_TRUE(subscriberUp.wait(10000)) << subscriber.LastError().toStdString();

    TMqttClient sender(LocalOptions(broker));
    QSignalSpy senderUp(&sender, &TMqttClient::connected);
    QSignalSpy acknowledged(&sender, &TMqttClient::published);
    EXPECT_EQ(sender.Publish(QStringLiteral("plant/early"), "x", 1, false), -1); // not connected yet
    sender.Start();
    ASSERT_TRUE(senderUp.wait(10000)) << sender.LastError().toStdString();
    EXPECT_TRUE(sender.IsConnected());

    const int id = sender.Publish(QStringLiteral("plant/oven/reading"), R"({"value":23.5})", 1, false);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(acknowledged.wait(10000));
    EXPECT_EQ(acknowledged.at(0).at(0).toInt(), id);

    ASSERT_TRUE(received.count() > 0 || received.wait(10000));
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("plant/oven/reading"));
    EXPECT_EQ(received.at(0).at(1).toByteArray(), QByteArray(R"({"value":23.5})"));
    EXPECT_FALSE(received.at(0).at(2).toBool());
}

TEST(MqttClient, SaysWhyItCannotConnect)
{
    TBrokerProcess::TOptions secured;
    secured.User = QStringLiteral("oven");
    secured.Password = QStringLiteral("s3cret-pass");
    TBrokerProcess broker(secured);
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();

    TPublishSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = broker.Port();
    settings.User = QStringLiteral("oven");
    EXPECT_EQ(TMqttClient::TestConnection(settings, QStringLiteral("s3cret-pass"), 10000), QString());
    EXPECT_EQ(MqttClient::TestConnection(settings, QStringLiteral("wrong"), 10000),
              QStringLiteral("Wrong user name or password"));

    // A running client reports it as well, and keeps trying.
    TMqttClient::TOptions options = LocalOptions(broker);
    options.Settings.User = QStringLiteral("oven");
    options.Password = QStringLiteral("pw-Xy9");
    TMqttClient client(options);
    QSignalSpy errors(&client, &TMqttClient::errorText);
    client.Start();
    ASSERT_TRUE(errors.wait(10000));
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("Wrong user name or password"));
    EXPECT_FALSE(errors.at(0).at(0).toString().contains(QStringLiteral("pw-Xy9")));
    ASSERT_TRUE(errors.count() > 1 || errors.wait(10000));
    EXPECT_FALSE(client.IsConnected());

    broker.Stop();
    const QString away = TMqttClient::TestConnection(settings, QStringLiteral("s3cret-pass"), 10000);
    EXPECT_TRUE(away.startsWith(QStringLiteral("Broker unreachable"))) << away.toStdString();
}
