/*
 * Feeds a live run's readings to an MQTT client through an outbox. Each reading, and any alarm
 * change it causes, is encoded and appended, then Pump hands out entries until Window messages are
 * unacknowledged. FInFlight maps each client id to its outbox entry; an acknowledgement advances
 * the outbox and pumps again. A lost connection clears that map and rewinds the outbox, so the
 * unacknowledged tail goes out again in order. The station state bypasses the outbox and is
 * published retained on each change and each connection.
 */
#include "ReadingPublisher.h"

#include "common/ReadingAlarms.h"
#include "live/core/LiveRun.h"
#include "live/core/MeasureRun.h"

#include <QEventLoop>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

using namespace MqttLayout;

namespace {

// The will carries "offline", retained at QoS 1, and is stamped with the time these options are
// built.
TMqttClient::TOptions ClientOptions(const TReadingPublisher::TOptions& options, const QString& statusTopic)
{
    TMqttClient::TOptions client;
    client.Settings = options.Settings;
    client.Password = options.Password;
    client.RetryMs = options.RetryMs;
    client.MaxRetryMs = options.MaxRetryMs;
    client.Will.Topic = statusTopic;
    client.Will.Payload = EncodeStatus(TStationState::Offline, QDateTime::currentDateTime());
    client.Will.Qos = 1;
    client.Will.Retain = true;
    return client;
}

// The order is the settings' station, then the default station, then the host name; blank texts
// count as empty.
QString StationOf(const TReadingPublisher::TOptions& options)
{
    if (!options.Settings.Station.trimmed().isEmpty())
        return options.Settings.Station.trimmed();
    if (!options.DefaultStation.trimmed().isEmpty())
        return options.DefaultStation.trimmed();
    return QSysInfo::machineHostName();
}

} // namespace

TReadingPublisher::TReadingPublisher(TLiveRun& run, const TOptions& options, QObject* parent)
    : QObject(parent),
      FOptions(options),
      FRun(&run),
      FStation(StationOf(options)),
      FClient(ClientOptions(options, Topic(StatusKind)))
{
    connect(&run, &TLiveRun::readingTaken, this, &TReadingPublisher::Reading);
    connect(&run, &TLiveRun::silenceChanged, this,
            [this](bool silent) { SetState(silent ? TStationState::Waiting : TStationState::Measuring); });
    connect(&run, &TLiveRun::ended, this, [this] {
        SetState(TStationState::Online);
        // The next reading starts a new run id and numbers from 1 again.
        FNewRun = true;
    });
    if (auto* measure = qobject_cast<TMeasureRun*>(&run)) {
        connect(measure, &TMeasureRun::waitingForResume, this, [this] { SetState(TStationState::Waiting); });
        connect(measure, &TMeasureRun::resumed, this, [this] { SetState(TStationState::Measuring); });
    }
    // The state is sent first, so the retained status is current before the queued messages
    // follow.
    connect(&FClient, &TMqttClient::connected, this, [this] {
        SendState();
        Pump();
        UpdateStatus();
    });
    connect(&FClient, &TMqttClient::disconnected, this, &TReadingPublisher::Lost);
    connect(&FClient, &TMqttClient::published, this, &TReadingPublisher::Acknowledged);
    connect(&FClient, &TMqttClient::errorText, this, [this](const QString& text) {
        // Until a first error, a disconnected publisher reports no status text at all.
        FEverFailed = true;
        UpdateStatus();
        emit errorText(text);
    });
}

TReadingPublisher::~TReadingPublisher()
{
    if (FClient.IsConnected())
        FClient.Publish(Topic(StatusKind), EncodeStatus(TStationState::Offline, Now()), 1, true);
    FClient.Stop();
}

QString TReadingPublisher::Topic(const char* kind) const
{
    return MqttLayout::Topic(FOptions.Settings.Prefix, FStation, FOptions.Label, QString::fromLatin1(kind));
}

QDateTime TReadingPublisher::Now() const
{
    return FClock ? FClock() : QDateTime::currentDateTime();
}

QString TReadingPublisher::NewRunId(const QDateTime& at)
{
    // For example, 17 December 2026 at 15:20:01 gives "20261217T152001-" followed by the first 8
    // hex digits of a random UUID.
    return at.toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + QLatin1Char('-')
           + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

bool TReadingPublisher::Start()
{
    bool ok = true;
    if (FOptions.OutboxFile.isEmpty()) {
        FOutbox.OpenInMemory();
    } else if (!FOutbox.Open(FOptions.OutboxFile)) {
        FOutboxError = FOutbox.ErrorText();
        FOutbox.OpenInMemory();
        ok = false;
    }
    if (FRun && FRun->Running())
        FState = TStationState::Measuring;
    FClient.Start();
    return ok;
}

qint64 TReadingPublisher::WaitingReadings() const
{
    return FOutbox.WaitingReadings();
}

void TReadingPublisher::Reading(const TLiveReading& reading)
{
    // The alarm is also reset, so an alarm still active in a new run is announced again as a
    // begin.
    if (FNewRun) {
        FRunId = NewRunId(reading.At);
        FSeq = 0;
        FAlarm = TAlarmState::None;
        FNewRun = false;
    }
    SetState(TStationState::Measuring);
    const ThermoProtocol::TFormattedReading shown = reading.Formatted();
    TAlarmState alarm = TAlarmState::None;
    if (FOptions.Alarms) {
        // The check uses the displayed value; when both limits are crossed, high wins.
        const ReadingAlarms::TAlarms check = ReadingAlarms::Check(shown.Value, FOptions.HighAlarm, FOptions.LowAlarm);
        alarm = check.High ? TAlarmState::High : (check.Low ? TAlarmState::Low : TAlarmState::None);
    }
    TReadingMessage message;
    message.Run = FRunId;
    message.Seq = ++FSeq;
    message.At = reading.At;
    message.Value = shown.Value;
    message.Unit = reading.Unit;
    // The reading holds emissivity in percent, so 95 becomes 0.95.
    message.Emissivity = reading.Emissivity / 100.0;
    message.Alarm = alarm;
    Enqueue(Topic(ReadingKind), EncodeReading(message), true);
    // A change from high to low sends the end of high, then the begin of low, and both carry this
    // reading's seq. None to high sends only a begin, and high to none sends only an end.
    if (alarm != FAlarm) {
        TAlarmMessage change;
        change.Run = FRunId;
        change.Seq = message.Seq;
        change.At = reading.At;
        change.Value = shown.Value;
        change.Unit = reading.Unit;
        if (FAlarm != TAlarmState::None) {
            change.Limit = FAlarm;
            change.Threshold = FAlarm == TAlarmState::High ? FOptions.HighAlarm : FOptions.LowAlarm;
            change.Begin = false;
            Enqueue(Topic(AlarmKind), EncodeAlarm(change), false);
        }
        if (alarm != TAlarmState::None) {
            change.Limit = alarm;
            change.Threshold = alarm == TAlarmState::High ? FOptions.HighAlarm : FOptions.LowAlarm;
            change.Begin = true;
            Enqueue(Topic(AlarmKind), EncodeAlarm(change), false);
        }
        FAlarm = alarm;
    }
    Pump();
    UpdateStatus();
}

void TReadingPublisher::PublishNote(const QString& text)
{
    TNoteMessage note;
    // Empty until the first reading of the run has set an id.
    note.Run = FRunId;
    note.At = Now();
    note.Text = text;
    Enqueue(Topic(NoteKind), EncodeNote(note), false);
    Pump();
}

void TReadingPublisher::Enqueue(const QString& topic, const QByteArray& payload, bool reading)
{
    if (!FOutbox.IsOpen())
        FOutbox.OpenInMemory();
    if (FOutbox.Append(topic, payload, reading))
        return;
    // The disk is full or gone: what the file holds stays there for a later start, the rest is
    // kept in memory from now on.
    FOutboxError = FOutbox.ErrorText();
    emit errorText(FOutboxError);
    // The old ids point into the abandoned file, so later acknowledgements for them are ignored
    // rather than applied to the new in-memory outbox.
    FInFlight.clear();
    FOutbox.OpenInMemory();
    FOutbox.Append(topic, payload, reading);
}

void TReadingPublisher::SetState(TStationState state)
{
    if (state == FState)
        return;
    FState = state;
    SendState();
}

void TReadingPublisher::SendState()
{
    // Not queued: only the latest counts, and it is sent again on every connection.
    if (FClient.IsConnected())
        FClient.Publish(Topic(StatusKind), EncodeStatus(FState, Now()), 1, true);
}

void TReadingPublisher::Pump()
{
    TPublishOutbox::TEntry entry;
    // A Window of 0 or below still allows one message in flight.
    while (FClient.IsConnected() && FOutbox.InFlight() < std::max(1, FOptions.Window) && FOutbox.Next(entry)) {
        const int id = FClient.Publish(entry.Topic, entry.Payload, 1, false);
        if (id < 0) {
            // The connection is going; everything unacknowledged goes again on the next one.
            FInFlight.clear();
            FOutbox.Rewind();
            return;
        }
        FInFlight.insert(id, entry.Id);
    }
}

void TReadingPublisher::Acknowledged(int id)
{
    const auto it = FInFlight.constFind(id);
    if (it == FInFlight.constEnd())
        return; // the status, or a message of a connection before
    const qint64 entry = it.value();
    FInFlight.erase(it);
    FOutbox.Acknowledge(entry);
    Pump();
    UpdateStatus();
}

void TReadingPublisher::Lost()
{
    FInFlight.clear();
    FOutbox.Rewind();
    UpdateStatus();
}

// Identical texts are emitted once. For example, "Broker unreachable, 3 readings waiting" is
// emitted again only when the count changes.
void TReadingPublisher::UpdateStatus()
{
    QString text;
    if (FClient.IsConnected())
        text = QStringLiteral("Publishing");
    else if (FEverFailed)
        text = QStringLiteral("Broker unreachable, %1 readings waiting").arg(FOutbox.WaitingReadings());
    if (text.isEmpty() || text == FStatusText)
        return;
    FStatusText = text;
    emit statusChanged(text);
}

bool TReadingPublisher::Drain(int timeoutMs)
{
    if (FOutbox.Waiting() == 0)
        return true;
    if (!FClient.IsConnected())
        return false;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    const auto check = [this, &loop] {
        if (FOutbox.Waiting() == 0 || !FClient.IsConnected())
            loop.quit();
    };
    // Queued, so the check runs after Acknowledged has handled the same signal and updated
    // Waiting(). The timer ends the loop at timeoutMs, and a disconnection ends it earlier.
    connect(&FClient, &TMqttClient::published, &loop, check, Qt::QueuedConnection);
    connect(&FClient, &TMqttClient::disconnected, &loop, &QEventLoop::quit);
    loop.exec();
    return FOutbox.Waiting() == 0;
}
