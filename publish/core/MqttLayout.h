#pragma once

#include "common/Temperature.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The topics and messages the program publishes to an MQTT broker, and reads back when it
// collects them. One thermometer is one port label under one station:
//
//   <prefix>/<station>/<label>/reading   {"run":"…","seq":17,"time":"2026-12-17T15:20:01.000+01:00",
//                                          "value":23.5,"unit":"C","emissivity":0.95,"alarm":"none"}
//   <prefix>/<station>/<label>/status    {"state":"measuring","time":"…"}   (retained; last will
//                                          "offline")
//   <prefix>/<station>/<label>/alarm     {"run":"…","seq":17,"time":"…","value":231.5,"unit":"C",
//                                          "limit":"high","threshold":180,"state":"begin"}
//   <prefix>/<station>/<label>/note      {"run":"…","time":"…","text":"door opened"}
//
// "run" names one measurement (unique per start), "seq" numbers its readings from 1 with no gap,
// so a reader drops a reading it has already seen after a resend. Times are ISO 8601 with
// milliseconds and the zone's offset. "unit" is "C" or "F"; "alarm" is "none", "low" or "high".
namespace MqttLayout {

// One topic level from free text (a station or a port label): '/', '+', '#', NUL and control
// characters become '_', surrounding blanks go; an empty text gives "_".
QString Level(const QString& text);
// The prefix as given, without leading or trailing '/' (empty stays empty).
QString CleanPrefix(const QString& prefix);

// "<prefix>/<station>/<label>/<kind>", station and label passed through Level.
QString Topic(const QString& prefix, const QString& station, const QString& label, const QString& kind);
inline const char* const ReadingKind = "reading";
inline const char* const StatusKind = "status";
inline const char* const AlarmKind = "alarm";
inline const char* const NoteKind = "note";

// A topic taken apart: the last three levels are station, label and kind, the ones before the
// prefix. False for a topic of fewer than three levels.
struct TTopic
{
    QString Prefix;
    QString Station;
    QString Label;
    QString Kind;
};
bool ParseTopic(const QString& topic, TTopic& parts);

enum class TAlarmState { None, Low, High };
QString AlarmText(TAlarmState state); // "none", "low", "high"
bool AlarmFromText(const QString& text, TAlarmState& state);

struct TReadingMessage
{
    QString Run;
    qint64 Seq = 0;
    QDateTime At;
    double Value = 0;
    TTempUnit Unit = TTempUnit::Celsius;
    double Emissivity = 0.95;
    TAlarmState Alarm = TAlarmState::None;
};
QByteArray EncodeReading(const TReadingMessage& message);
// False, with Error, for a payload that is not such an object (a field missing or of the wrong
// kind, a time that does not parse, an unknown unit or alarm, seq below 1).
bool DecodeReading(const QByteArray& payload, TReadingMessage& message, QString* error = nullptr);

enum class TStationState { Online, Measuring, Waiting, Offline };
QString StateText(TStationState state); // "online", "measuring", "waiting", "offline"
bool StateFromText(const QString& text, TStationState& state);
QByteArray EncodeStatus(TStationState state, const QDateTime& at);
bool DecodeStatus(const QByteArray& payload, TStationState& state, QDateTime& at, QString* error = nullptr);

struct TAlarmMessage
{
    QString Run;
    qint64 Seq = 0; // the reading that crossed or came back
    QDateTime At;
    double Value = 0;
    TTempUnit Unit = TTempUnit::Celsius;
    TAlarmState Limit = TAlarmState::High; // Low or High
    double Threshold = 0;
    bool Begin = true; // false: the reading came back inside the limit
};
QByteArray EncodeAlarm(const TAlarmMessage& message);
bool DecodeAlarm(const QByteArray& payload, TAlarmMessage& message, QString* error = nullptr);

struct TNoteMessage
{
    QString Run;
    QDateTime At;
    QString Text;
};
QByteArray EncodeNote(const TNoteMessage& message);
bool DecodeNote(const QByteArray& payload, TNoteMessage& message, QString* error = nullptr);

} // namespace MqttLayout
