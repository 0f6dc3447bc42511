#pragma once

#include "settings/core/PublishSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// One connection to an MQTT broker (libmosquitto), kept up in the background: a thread of its own
// connects, reconnects after a loss (waiting longer each time, up to MaxRetryMs) and carries the
// messages; everything it learns reaches the owner as signals on the owner's thread. No call of
// this class waits for the network.
//
//   TMqttClient client({settings, password});
//   connect(&client, &TMqttClient::connected, ...);
//   client.Start();
//   ... int id = client.Publish(topic, payload, 1, false);   // -1 while not connected
//   ... published(id) once the broker has acknowledged it
//
// Every connection starts afresh on the client's side: a message published on a connection that
// was lost before the broker acknowledged it is never acknowledged; its sender sends it again
// after connected() (message ids start over on each connection).
class TMqttClient : public QObject
{
    Q_OBJECT

public:
    // The message the broker publishes for the client when the connection breaks off unannounced.
    struct TWill
    {
        QString Topic; // empty: none
        QByteArray Payload;
        int Qos = 1;
        bool Retain = true;
    };

    struct TOptions
    {
        TPublishSettings Settings;
        QString Password; // kept in memory only, never written or shown
        // Empty: "irthermo-" and a random part. A persistent session needs a fixed one.
        QString ClientId;
        // False: the broker keeps the subscriptions and the messages for them while the client
        // is away (with a fixed ClientId).
        bool CleanSession = true;
        TWill Will;
        // The wait after a failed or lost connection, doubled after each failure up to MaxRetryMs.
        int RetryMs = 1000;
        int MaxRetryMs = 10000;
    };

    explicit TMqttClient(const TOptions& options, QObject* parent = nullptr);
    // Disconnects cleanly (what was published before goes out first); waits at most a moment
    // for the connection's thread, which otherwise ends on its own.
    ~TMqttClient() override;
    TMqttClient(const TMqttClient&) = delete;
    TMqttClient& operator=(const TMqttClient&) = delete;

    // Starts connecting; again and again until Stop or the destructor.
    void Start();
    // Disconnects cleanly and connects no more.
    void Stop();

    // Connected and accepted by the broker (as the owner's thread has last learnt it).
    bool IsConnected() const;
    // Sends a message; the id that published() reports, or -1 while not connected.
    int Publish(const QString& topic, const QByteArray& payload, int qos, bool retain);
    // Subscribes now and again after every reconnection.
    void Subscribe(const QString& filter, int qos);
    // The last error text (empty once a connection succeeded).
    QString LastError() const { return FLastError; }

    // Connects once with these settings and says why that failed, or an empty string when the
    // broker accepted the connection. Runs an event loop of its own for at most timeoutMs.
    static QString TestConnection(const TPublishSettings& settings, const QString& password, int timeoutMs);

signals:
    void connected();
    void disconnected();
    // The broker acknowledged the message with this id (QoS 1), or it has left (QoS 0).
    void published(int id);
    // The broker confirmed a subscription (again after every reconnection).
    void subscribed();
    void messageReceived(const QString& topic, const QByteArray& payload, bool retained);
    // Why connecting failed or the connection broke off: "Broker unreachable: …",
    // "Wrong user name or password", "TLS: …", "Broker refused the connection: …".
    void errorText(const QString& text);

public:
    struct TShared; // the state the connection's thread shares with the client

private:
    void OnConnected();
    void OnDisconnected();
    void OnError(const QString& text);

    std::shared_ptr<TShared> FShared;
    bool FStarted = false;
    bool FConnected = false;
    QString FLastError;
};

namespace MqttClient {
// TMqttClient::TestConnection, by its short name.
inline QString TestConnection(const TPublishSettings& settings, const QString& password, int timeoutMs)
{
    return TMqttClient::TestConnection(settings, password, timeoutMs);
}
} // namespace MqttClient
