#pragma once

#include "publish/core/MqttClient.h"
#include "publish/core/MqttLayout.h"
#include "publish/core/PublishOutbox.h"
#include "settings/core/PublishSettings.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class TLiveRun;
struct TLiveReading;

// Publishes what a live run takes (see MqttLayout for the topics and messages): every reading as
// it is taken (QoS 1), the retained status of the thermometer (online, measuring, waiting, and
// offline when the publisher goes, or as the broker's last will when the program vanishes),
// alarms as they begin and end, and notes. One more listener of the run: the run never waits for
// it.
//
// Readings, alarms and notes go through an outbox file (TPublishOutbox) first and leave it once
// the broker has acknowledged them, so that none is lost while the broker is away: they follow,
// in order, when it is back, and a publisher made later on the same outbox file sends what an
// earlier one left. "run" is new with every start of the run and "seq" counts its readings from 1,
// so a reader drops what it has seen already.
class TReadingPublisher : public QObject
{
    Q_OBJECT

public:
    using TClock = std::function<QDateTime()>;

    struct TOptions
    {
        TPublishSettings Settings;
        QString Password;
        // The thermometer's name in the topics: the port ("COM3") or the user's label for it.
        QString Label;
        // The station when Settings.Station is empty: this computer's host name.
        QString DefaultStation;
        // The outbox file (its folder must exist); empty: kept in memory only, lost with the
        // program.
        QString OutboxFile;
        // The alarm thresholds, in the unit of the readings.
        bool Alarms = false;
        double HighAlarm = 0;
        double LowAlarm = 0;
        // Messages handed to the client and not yet acknowledged, at most.
        int Window = 64;
        // The client's wait after a failed connection, growing up to MaxRetryMs.
        int RetryMs = 1000;
        int MaxRetryMs = 10000;
    };

    TReadingPublisher(TLiveRun& run, const TOptions& options, QObject* parent = nullptr);
    // Publishes "offline" (retained) and disconnects cleanly when connected; what the broker has
    // not acknowledged stays in the outbox file.
    ~TReadingPublisher() override;
    TReadingPublisher(const TReadingPublisher&) = delete;
    TReadingPublisher& operator=(const TReadingPublisher&) = delete;

    // Opens the outbox and starts connecting; false, with OutboxError(), when the outbox file
    // cannot be written (the messages are then kept in memory and publishing goes on).
    bool Start();
    // A note of the user's, on the note topic.
    void PublishNote(const QString& text);
    // Runs the event loop until the broker has everything or timeoutMs passed, when connected;
    // true when nothing is waiting.
    bool Drain(int timeoutMs);

    void SetClock(TClock clock) { FClock = std::move(clock); }

    QString StatusText() const { return FStatusText; }
    qint64 WaitingReadings() const;
    bool Connected() const { return FClient.IsConnected(); }
    QString Run() const { return FRunId; }
    QString OutboxError() const { return FOutboxError; }
    QString Topic(const char* kind) const;
    const TMqttClient& Client() const { return FClient; }

signals:
    // "Publishing", or "Broker unreachable, N readings waiting".
    void statusChanged(const QString& text);
    // Why the broker cannot be reached (see TMqttClient::errorText).
    void errorText(const QString& text);

private:
    void Reading(const TLiveReading& reading);
    void Enqueue(const QString& topic, const QByteArray& payload, bool reading);
    void SetState(MqttLayout::TStationState state);
    void SendState();
    void Pump();
    void Acknowledged(int id);
    void Lost();
    void UpdateStatus();
    QDateTime Now() const;
    static QString NewRunId(const QDateTime& at);

    TOptions FOptions;
    QPointer<TLiveRun> FRun;
    QString FStation;
    TMqttClient FClient;
    TPublishOutbox FOutbox;
    QString FOutboxError;
    QHash<int, qint64> FInFlight; // the client's message id -> the outbox entry
    TClock FClock;
    QString FRunId;
    qint64 FSeq = 0;
    bool FNewRun = true;
    MqttLayout::TAlarmState FAlarm = MqttLayout::TAlarmState::None;
    MqttLayout::TStationState FState = MqttLayout::TStationState::Online;
    QString FStatusText;
    bool FEverFailed = false;
};
