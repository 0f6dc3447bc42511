/*
 * Runs an MQTT connection through libmosquitto on a detached thread of its own, while the
 * TMqttClient that owns it lives on a Qt thread. TShared holds everything both sides touch. Run
 * creates a handle, connects, loops and reconnects with a doubling back-off, and each library
 * callback reaches the owner only as a queued call through Post. Publish and Subscribe take Mutex
 * and use the handle that Run has placed in Current, and only after the broker accepted it.
 * Nothing connects until Start is called. Stop and the destructor end the loop, and the destructor
 * first cuts the owner off so that no queued call lands on a destroyed client.
 */
#include "MqttClient.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mosquitto.h>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The longest the connection's thread waits for the network before it looks at the client again.
constexpr int LoopMs = 100;
// What a clean end waits at most for the broker's acknowledgements.
constexpr int StopWaitMs = 1500;

void InitLibrary()
{
    // call_once makes the library's global initialisation run once per process, even when clients
    // are created on several threads.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// A key protected by a passphrase is refused rather than asked for on a terminal.
int NoKeyPassphrase(char* /*buf*/, int /*size*/, int /*rwflag*/, void* /*userdata*/)
{
    // Returning a passphrase length of 0 supplies no passphrase.
    return 0;
}

QString ConnackText(int code)
{
    switch (code) {
    // Return codes 4 and 5 both come out as one message about the credentials. Any other refusal
    // code is described by the library's own text.
    case 4: // bad user name or password
    case 5: // not authorised
        return QStringLiteral("Wrong user name or password");
    default:
        return QStringLiteral("Broker refused the connection: %1")
            .arg(QString::fromUtf8(mosquitto_connack_string(code)));
    }
}

// What is wrong with a PEM file the settings name, or empty.
QString FileProblem(const QString& what, const QString& path)
{
    // An empty path means the setting is unused, so there is nothing to report.
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("TLS: the %1 file %2 does not exist").arg(what, path);
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("TLS: the %1 file %2 cannot be read").arg(what, path);
    return {};
}

} // namespace

struct TMqttClient::TShared
{
    // Options is copied once and stays const, so the thread can read it without a lock.
    explicit TShared(TOptions options) : Options(std::move(options)) {}

    const TOptions Options;
    std::string ClientId;

    std::mutex Mutex;
    std::condition_variable Wake;
    bool Stopping = false;
    // Written only by Run, under Mutex. Publish and Subscribe use this handle only while Accepted
    // is true.
    mosquitto* Current = nullptr; // the handle of the connection under way
    bool Accepted = false;        // Current's broker accepted the connection
    std::vector<std::pair<std::string, int>> Subscriptions;
    bool Finished = false;

    // Never held while calling the library, so that its callbacks may take them.
    std::mutex OwnerMutex;
    // Post checks and reads Owner while holding OwnerMutex, and the destructor clears it under the
    // same lock. A post already under way therefore finishes before the client is cut off.
    TMqttClient* Owner = nullptr; // null once the client is gone
    std::mutex PendingMutex;
    // The ids of the messages published on the connection under way and not acknowledged (QoS 1)
    // or not sent (QoS 0) yet: +1 published, -1 acknowledged, in whichever order the two come.
    std::map<int, int> Pending;

    // The connection thread's own.
    int Connack = -1;
    QString TlsError;
    bool ConnectionLost = false;

    // Runs f(owner) on the owner's thread, unless the owner is gone by then.
    template <class F>
    void Post(F f)
    {
        // The queued call has owner as its context object, so Qt discards it if owner is destroyed
        // before the call runs.
        const std::lock_guard lock(OwnerMutex);
        if (Owner == nullptr)
            return;
        TMqttClient* owner = Owner;
        QMetaObject::invokeMethod(
            owner, [owner, f = std::move(f)] { f(owner); }, Qt::QueuedConnection);
    }

    void Count(int mid, int step)
    {
        const std::lock_guard lock(PendingMutex);
        // The publish callback can come before Publish counts the message. For example, -1 first
        // leaves Pending[mid] == -1, then +1 brings it to 0 and the entry is erased, as it is in
        // the other order too.
        if ((Pending[mid] += step) == 0)
            Pending.erase(mid);
    }

    bool AllAcknowledged()
    {
        const std::lock_guard lock(PendingMutex);
        return Pending.empty();
    }

    void PostError(const QString& text)
    {
        Post([text](TMqttClient* owner) { owner->OnError(text); });
    }

    // Waits ms or until the client stops; false once it stops.
    bool Pause(int ms)
    {
        std::unique_lock lock(Mutex);
        // The predicate is checked before waiting, so a client already stopping returns false at
        // once.
        Wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Stopping; });
        return !Stopping;
    }

    mosquitto* NewHandle(QString& problem);
    void Run();
};

mosquitto* TMqttClient::TShared::NewHandle(QString& problem)
{
    const TPublishSettings& s = Options.Settings;
    // this becomes the handle's user data. Every callback below casts obj back to this TShared.
    mosquitto* m = mosquitto_new(ClientId.c_str(), Options.CleanSession, this);
    if (m == nullptr) {
        problem = QStringLiteral("Broker unreachable: no memory for a connection");
        return nullptr;
    }
    // The handle is used from two threads: the loop runs on the connection thread, while Publish
    // and Subscribe call it from the owner's thread.
    mosquitto_threaded_set(m, true);
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // The library would hold back messages beyond 20 unacknowledged and drop them with a
    // disconnection; the senders bound what they hand out themselves.
    mosquitto_int_option(m, MOSQ_OPT_SEND_MAXIMUM, 65535);
    mosquitto_connect_callback_set(m, [](mosquitto* h, void* obj, int rc) {
        auto* shared = static_cast<TShared*>(obj);
        // Connack is -1 until an answer comes, 0 when the broker accepted the connection, and the
        // broker's refusal code otherwise. Run's loop reads it to decide when to give up.
        shared->Connack = rc;
        if (rc != 0)
            return;
        {
            const std::lock_guard lock(shared->Mutex);
            shared->Accepted = true;
            // Every subscription recorded so far is sent again on each accepted connection, so a
            // reconnection restores them.
            for (const auto& [filter, qos] : shared->Subscriptions)
                mosquitto_subscribe(h, nullptr, filter.c_str(), qos);
        }
        shared->Post([](TMqttClient* owner) { owner->OnConnected(); });
    });
    mosquitto_publish_callback_set(m, [](mosquitto* /*h*/, void* obj, int mid) {
        auto* shared = static_cast<TShared*>(obj);
        // The publish callback is counted as an acknowledgement (QoS 1) or as the message having
        // been sent (QoS 0). A clean stop waits on this count.
        shared->Count(mid, -1);
        shared->Post([mid](TMqttClient* owner) { emit owner->published(mid); });
    });
    mosquitto_subscribe_callback_set(
        m, [](mosquitto* /*h*/, void* obj, int /*mid*/, int /*count*/, const int* /*granted*/) {
            static_cast<TShared*>(obj)->Post([](TMqttClient* owner) { emit owner->subscribed(); });
        });
    mosquitto_message_callback_set(m, [](mosquitto* /*h*/, void* obj, const mosquitto_message* message) {
        const QString topic = QString::fromUtf8(message->topic);
        const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
        const bool retained = message->retain;
        static_cast<TShared*>(obj)->Post(
            [topic, payload, retained](TMqttClient* owner) { emit owner->messageReceived(topic, payload, retained); });
    });
    mosquitto_log_callback_set(m, [](mosquitto* /*h*/, void* obj, int /*level*/, const char* text) {
        // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
        const QString line = QString::fromUtf8(text);
        if (line.startsWith(QLatin1String("OpenSSL Error"))) {
            auto* shared = static_cast<TShared*>(obj);
            // Only the first OpenSSL line of an attempt is kept. The text after its last colon
            // becomes the error, for example "certificate verify failed".
            if (shared->TlsError.isEmpty())
                shared->TlsError = line.section(QLatin1Char(':'), -1).trimmed();
        }
    });
    if (!s.User.isEmpty()) {
        const QByteArray user = s.User.toUtf8();
        const QByteArray password = Options.Password.toUtf8();
        // An empty password is passed as null, so only the user name goes to the broker.
        mosquitto_username_pw_set(m, user.constData(), Options.Password.isEmpty() ? nullptr : password.constData());
    }
    if (!Options.Will.Topic.isEmpty()) {
        const QByteArray topic = Options.Will.Topic.toUtf8();
        mosquitto_will_set(m, topic.constData(), static_cast<int>(Options.Will.Payload.size()),
                           Options.Will.Payload.constData(), Options.Will.Qos, Options.Will.Retain);
    }
    if (s.Tls) {
        for (const auto& [what, path] :
             {std::pair{QStringLiteral("CA"), s.CaFile}, std::pair{QStringLiteral("certificate"), s.CertFile},
              std::pair{QStringLiteral("key"), s.KeyFile}}) {
            // A missing or unreadable file named in the settings stops the attempt before any
            // connection is made. Each failure path destroys the handle before returning null.
            problem = FileProblem(what, path);
            if (!problem.isEmpty()) {
                mosquitto_destroy(m);
                return nullptr;
            }
        }
        // A client certificate and its key must be given together.
        if (s.CertFile.isEmpty() != s.KeyFile.isEmpty()) {
            problem = QStringLiteral("TLS: a client certificate needs its key, and a key its certificate");
            mosquitto_destroy(m);
            return nullptr;
        }
        const QByteArray ca = s.CaFile.toLocal8Bit();
        const QByteArray cert = s.CertFile.toLocal8Bit();
        const QByteArray key = s.KeyFile.toLocal8Bit();
        int rc = MOSQ_ERR_SUCCESS;
        if (s.CaFile.isEmpty()) {
            // Without a CA file, the operating system's certificates are trusted. A client
            // certificate is then still set through mosquitto_tls_set, with the system certificate
            // folder as its CA path.
            rc = mosquitto_int_option(m, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            if (rc == MOSQ_ERR_SUCCESS && !s.CertFile.isEmpty())
                rc = mosquitto_tls_set(m, nullptr, "/etc/ssl/certs", cert.constData(), key.constData(),
                                       NoKeyPassphrase);
        } else {
            rc = mosquitto_tls_set(m, ca.constData(), nullptr, s.CertFile.isEmpty() ? nullptr : cert.constData(),
                                   s.KeyFile.isEmpty() ? nullptr : key.constData(), NoKeyPassphrase);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            problem = QStringLiteral("TLS: the certificate files are not usable (%1)")
                          .arg(QString::fromUtf8(mosquitto_strerror(rc)));
            mosquitto_destroy(m);
            return nullptr;
        }
    }
    return m;
}

void TMqttClient::TShared::Run()
{
    const TPublishSettings& s = Options.Settings;
    const QByteArray host = s.Host.trimmed().toUtf8();
    const QString where = QStringLiteral("%1:%2").arg(s.Host.trimmed()).arg(s.Port);
    // The keep-alive is at least 5 seconds. It also bounds how long an unanswered connection is
    // waited for in the loop below.
    const int keepAlive = std::max(5, s.KeepAlive);
    // The retry delay starts at RetryMs but is never less than 10 ms.
    int delay = std::max(10, Options.RetryMs);
    while (true) {
        {
            const std::lock_guard lock(Mutex);
            if (Stopping)
                break;
        }
        QString problem;
        mosquitto* m = NewHandle(problem);
        if (m == nullptr) {
            PostError(problem);
            if (!Pause(delay))
                break;
            // The delay doubles up to MaxRetryMs. For example, 1000 with a maximum of 8000 goes
            // 2000, 4000, 8000, 8000. A maximum below the current delay holds it where it is (1000
            // with a maximum of 500 stays 1000).
            delay = std::min(delay * 2, std::max(delay, Options.MaxRetryMs));
            continue;
        }
        Connack = -1;
        TlsError.clear();
        // errno is cleared first, so an error left by earlier calls is not reported as the reason
        // for this failure.
        errno = 0;
        int rc = mosquitto_connect(m, host.constData(), s.Port, keepAlive);
        if (rc != MOSQ_ERR_SUCCESS) {
            const int error = errno;
            // TLS is checked first: a handshake that fails can surface as a different return code,
            // and the logged OpenSSL line then takes precedence.
            if (rc == MOSQ_ERR_TLS || !TlsError.isEmpty())
                problem = QStringLiteral("TLS: %1").arg(TlsError.isEmpty() ? QStringLiteral("the handshake failed")
                                                                           : TlsError);
            else if (rc == MOSQ_ERR_EAI)
                problem = QStringLiteral("Broker unreachable: %1 (unknown host)").arg(where);
            else if (rc == MOSQ_ERR_ERRNO && error != 0)
                problem = QStringLiteral("Broker unreachable: %1 (%2)")
                              .arg(where, QString::fromLocal8Bit(std::strerror(error)));
            else
                problem =
                    QStringLiteral("Broker unreachable: %1 (%2)").arg(where, QString::fromUtf8(mosquitto_strerror(rc)));
            mosquitto_destroy(m);
            PostError(problem);
            if (!Pause(delay))
                break;
            delay = std::min(delay * 2, std::max(delay, Options.MaxRetryMs));
            continue;
        }
        {
            const std::lock_guard lock(PendingMutex);
            // Message IDs belong to one connection, so counts left from the previous connection
            // are dropped.
            Pending.clear();
        }
        {
            const std::lock_guard lock(Mutex);
            Current = m;
            // Publish sees the handle from here on but refuses to use it until the connect
            // callback sets Accepted.
            Accepted = false;
        }
        bool disconnecting = false;
        const auto begun = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point stopBy{};
        while (true) {
            rc = mosquitto_loop(m, LoopMs, 1);
            if (rc != MOSQ_ERR_SUCCESS)
                break;
            // A refusal ends the connection at once.
            if (Connack > 0)
                break;
            const auto now = std::chrono::steady_clock::now();
            // No CONNACK within the keep-alive period ends the attempt, which is reported below as
            // "no answer".
            if (Connack < 0 && now - begun > std::chrono::seconds(keepAlive))
                break;
            if (disconnecting) {
                // The disconnection cannot be written: the broker is given up.
                if (now > stopBy + std::chrono::milliseconds(StopWaitMs))
                    break;
                continue;
            }
            bool stopping = false;
            {
                const std::lock_guard lock(Mutex);
                stopping = Stopping;
            }
            if (!stopping)
                continue;
            // A clean end: what was published goes out and is acknowledged first (an
            // acknowledgement arriving after the disconnection would break it off unclean, and
            // the broker would publish the last will).
            if (stopBy == std::chrono::steady_clock::time_point{})
                stopBy = now + std::chrono::milliseconds(StopWaitMs);
            // During a stop, the disconnection is held back while data is still waiting to be
            // written or messages are unacknowledged, but never beyond stopBy. A connection that
            // was never accepted disconnects at once.
            if (Connack == 0 && now < stopBy && (mosquitto_want_write(m) || !AllAcknowledged()))
                continue;
            disconnecting = true;
            mosquitto_disconnect(m);
        }
        bool accepted = false;
        bool stopping = false;
        {
            const std::lock_guard lock(Mutex);
            accepted = Accepted;
            stopping = Stopping;
            // Current is cleared under Mutex before the handle is destroyed, so Publish and
            // Subscribe cannot reach a freed handle. The notification wakes the destructor, which
            // waits on exactly this.
            Current = nullptr;
            Accepted = false;
            Wake.notify_all();
        }
        mosquitto_destroy(m);
        // After a connection the broker had accepted, the back-off restarts from RetryMs. The loss
        // is reported as an error unless the client itself stopped it.
        if (accepted) {
            delay = std::max(10, Options.RetryMs);
            Post([](TMqttClient* owner) { owner->OnDisconnected(); });
            if (!stopping)
                PostError(QStringLiteral("Broker unreachable: %1 (the connection was lost)").arg(where));
        } else if (Connack > 0) {
            PostError(ConnackText(Connack));
        } else if (!stopping) {
            if (!TlsError.isEmpty())
                PostError(QStringLiteral("TLS: %1").arg(TlsError));
            else
                PostError(QStringLiteral("Broker unreachable: %1 (no answer)").arg(where));
        }
        // A stop ends the thread without waiting. Otherwise the thread pauses before the next
        // attempt, and a stop during the pause ends it too.
        if (stopping || !Pause(delay))
            break;
        // Only failed attempts lengthen the delay.
        if (!accepted)
            delay = std::min(delay * 2, std::max(delay, Options.MaxRetryMs));
    }
    const std::lock_guard lock(Mutex);
    // Finished tells the destructor that the thread has left Run.
    Finished = true;
    Wake.notify_all();
}

TMqttClient::TMqttClient(const TOptions& options, QObject* parent)
    : QObject(parent),
      FShared(std::make_shared<TShared>(options))
{
    InitLibrary();
    // Without an explicit ID, the client ID is a fixed prefix followed by the first 12 hex digits
    // of a fresh UUID, so two clients do not collide at the broker.
    const QString id = options.ClientId.isEmpty()
                           ? QStringLiteral("irthermo-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12))
                           : options.ClientId;
    FShared->ClientId = id.toStdString();
    FShared->Owner = this;
}

TMqttClient::~TMqttClient()
{
    Stop();
    {
        const std::lock_guard lock(FShared->OwnerMutex);
        // From here on, Post drops everything, so the thread may outlive the client without
        // touching it.
        FShared->Owner = nullptr;
    }
    // Only a connection under way is waited for, to end it cleanly (what was published goes out
    // first, the broker keeps its last will); an attempt to connect runs out on its own.
    std::unique_lock lock(FShared->Mutex);
    // The wait is at most StopWaitMs plus two loop turns (1700 ms), enough for the clean-stop
    // window and the loop turns around it. When no connection is under way, Current is already
    // null and the wait returns at once.
    if (FStarted)
        FShared->Wake.wait_for(lock, std::chrono::milliseconds(StopWaitMs + 2 * LoopMs),
                               [this] { return FShared->Finished || FShared->Current == nullptr; });
}

void TMqttClient::Start()
{
    // Calling Start again has no effect; there is only ever one thread per client.
    if (FStarted)
        return;
    FStarted = true;
    // The thread owns a share of the state: it may outlive the client while a connection
    // attempt to an unanswering host runs out.
    std::thread([shared = FShared] { shared->Run(); }).detach();
}

void TMqttClient::Stop()
{
    const std::lock_guard lock(FShared->Mutex);
    // Stopping is only ever set, never cleared, so calling Stop again does nothing.
    if (FShared->Stopping)
        return;
    FShared->Stopping = true;
    // The notification cuts short a Pause between attempts. A connection in its loop notices the
    // flag within one LoopMs turn.
    FShared->Wake.notify_all();
}

bool TMqttClient::IsConnected() const
{
    // FConnected is written only on the owner's thread, by the queued OnConnected and
    // OnDisconnected calls, so it may trail the connection thread briefly.
    return FConnected;
}

int TMqttClient::Publish(const QString& topic, const QByteArray& payload, int qos, bool retain)
{
    // The topic is converted before the lock is taken, to keep the time under Mutex short.
    const QByteArray name = topic.toUtf8();
    const std::lock_guard lock(FShared->Mutex);
    // -1 means nothing was published: no accepted connection, a stop under way, or a library
    // error.
    if (FShared->Current == nullptr || !FShared->Accepted || FShared->Stopping)
        return -1;
    int id = -1;
    const int rc = mosquitto_publish(FShared->Current, &id, name.constData(), static_cast<int>(payload.size()),
                                     payload.constData(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS)
        return -1;
    // The message is counted while Mutex is still held, so Run cannot clear Pending for a new
    // connection in between.
    FShared->Count(id, +1);
    return id;
}

void TMqttClient::Subscribe(const QString& filter, int qos)
{
    const std::lock_guard lock(FShared->Mutex);
    // The filter is recorded even when there is no connection, so the next accepted connection
    // sends it. Subscribing twice records it twice.
    FShared->Subscriptions.emplace_back(filter.toStdString(), qos);
    if (FShared->Current != nullptr && FShared->Accepted)
        mosquitto_subscribe(FShared->Current, nullptr, FShared->Subscriptions.back().first.c_str(), qos);
}

void TMqttClient::OnConnected()
{
    FConnected = true;
    // A successful connection clears the last error, so LastError only reflects failures since
    // then.
    FLastError.clear();
    emit connected();
}

void TMqttClient::OnDisconnected()
{
    FConnected = false;
    emit disconnected();
}

void TMqttClient::OnError(const QString& text)
{
    FLastError = text;
    emit errorText(text);
}

QString TMqttClient::TestConnection(const TPublishSettings& settings, const QString& password, int timeoutMs)
{
    TOptions options;
    options.Settings = settings;
    options.Password = password;
    // With a retry delay longer than the timeout, the event loop quits before a second attempt
    // could begin.
    options.RetryMs = timeoutMs + 1000; // one attempt
    TMqttClient client(options);
    QEventLoop loop;
    // The result stays at this timeout text unless an answer comes first. connected clears it, and
    // the first error replaces it.
    QString result = QStringLiteral("Broker unreachable: no answer within %1 ms").arg(timeoutMs);
    connect(&client, &TMqttClient::connected, &loop, [&] {
        result.clear();
        loop.quit();
    });
    connect(&client, &TMqttClient::errorText, &loop, [&](const QString& text) {
        result = text;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    client.Start();
    loop.exec();
    // client is destroyed on return, and its destructor stops the connection and waits for a clean
    // end.
    return result;
}
