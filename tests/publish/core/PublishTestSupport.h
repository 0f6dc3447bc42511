/*
 * Shared helpers for publishing tests. Local builds settings for the test broker with prefix
 * "plant" and station "bakery". TSubscriber is a client that records every message under plant/:
 * Received keeps each topic, and Messages keeps the kind and payload of topics that ParseTopic
 * accepts. Readings, Of and States decode from Messages when they are called.
 */
#pragma once

// What the publishing tests share: the broker's settings and a subscriber that keeps what it
// receives.

#include "publish/core/MqttClient.h"
#include "publish/core/MqttLayout.h"
#include "support/BrokerProcess.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QSignalSpy>
#include <QStringList>

#include <memory>

namespace PublishTests {

using namespace MqttLayout;

inline TPublishSettings Local(const TBrokerProcess& broker)
{
    TPublishSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = broker.Port();
    settings.Prefix = QStringLiteral("plant");
    settings.Station = QStringLiteral("bakery");
    // A short keep-alive so a lost connection is noticed quickly.
    settings.KeepAlive = 5;
    return settings;
}

// A persistent subscriber to everything under "plant/": what the broker keeps for it while it
// is away reaches it when it is back.
struct TSubscriber
{
    explicit TSubscriber(const TBrokerProcess& broker, const QString& user = {}, const QString& password = {})
    {
        TMqttClient::TOptions options;
        options.Settings = Local(broker);
        options.Settings.User = user;
        options.Password = password;
        // A fixed client id with CleanSession false lets the broker keep this subscription across
        // reconnects.
        options.ClientId = QStringLiteral("test-subscriber");
        options.CleanSession = false;
        options.RetryMs = 100;
        options.MaxRetryMs = 300;
        Client = std::make_unique<TMqttClient>(options);
        // The lambda captures this, so a TSubscriber must stay where it was built while Client
        // lives. It is connected before Start so that no message is missed.
        QObject::connect(Client.get(), &TMqttClient::messageReceived,
                         [this](const QString& topic, const QByteArray& payload, bool) {
                             TTopic parts;
                             Received << topic;
                             if (ParseTopic(topic, parts))
                                 Messages.append({parts.Kind, payload});
                         });
        Client->Subscribe(QStringLiteral("plant/#"), 1);
        QSignalSpy up(Client.get(), &TMqttClient::subscribed);
        Client->Start();
        // Ready tells whether the subscription was confirmed within 10 seconds, and tests should
        // check it before trusting what was received.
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
            // Only payloads that decode are listed, each as its StateText.
            TStationState state{};
            QDateTime at;
            if (DecodeStatus(payload, state, at))
                states << StateText(state);
        }
        return states;
    }

    QStringList Topics() const { return Received; }

    std::unique_ptr<TMqttClient> Client;
    QStringList Received;
    QList<QPair<QString, QByteArray>> Messages;
    bool Ready = false;
};

} // namespace PublishTests
