/*
 * Turns the messages of the topic layout into compact JSON payloads and back, and builds and
 * splits the topics they travel on. Each Encode function writes one JSON object with fixed keys.
 * Each Decode reads into a local message and copies it to the caller's only once every field has
 * passed its check, so a failed decode leaves the caller's message as it was and puts the reason
 * in error when error is not null. Readings and alarms share their leading fields (run, seq, time,
 * value, unit) through one pair of templates. Topics are prefix/station/label/kind, with station
 * and label cleaned so each stays a single plain level.
 */
#include "publish/core/MqttLayout.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

namespace MqttLayout {

namespace {

QString TimeText(const QDateTime& at)
{
    // Re-expresses the time at its own fixed offset, so the text carries that offset after the
    // milliseconds and a reader gets back the same instant.
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString UnitText(TTempUnit unit)
{
    // Any value other than Fahrenheit is written as "C".
    return unit == TTempUnit::Fahrenheit ? QStringLiteral("F") : QStringLiteral("C");
}

// Returns false so a caller can end with `return Fail(...)`; error may be null when the caller
// does not want the reason.
bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool ReadObject(const QByteArray& payload, QJsonObject& object, QString* error)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &parse);
    // Invalid JSON and a valid document that is not an object fail with different texts.
    if (parse.error != QJsonParseError::NoError)
        return Fail(error, QStringLiteral("not JSON: %1").arg(parse.errorString()));
    if (!doc.isObject())
        return Fail(error, QStringLiteral("not a JSON object"));
    object = doc.object();
    return true;
}

bool ReadString(const QJsonObject& object, const char* key, QString& value, QString* error)
{
    // A missing key gives an undefined value, which fails isString() just as a wrong type does, so
    // both get the same message.
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isString())
        return Fail(error, QStringLiteral("\"%1\" is missing or not a text").arg(QLatin1String(key)));
    value = v.toString();
    return true;
}

bool ReadNumber(const QJsonObject& object, const char* key, double& value, QString* error)
{
    const QJsonValue v = object.value(QLatin1String(key));
    // isDouble() holds for every JSON number, whole or not.
    if (!v.isDouble())
        return Fail(error, QStringLiteral("\"%1\" is missing or not a number").arg(QLatin1String(key)));
    value = v.toDouble();
    return true;
}

bool ReadSeq(const QJsonObject& object, qint64& seq, QString* error)
{
    double value = 0;
    if (!ReadNumber(object, "seq", value, error))
        return false;
    // Rejects values below 1, values above 9.0e15, and fractions: 2.5 casts to 2, and 2.0 != 2.5,
    // so it fails. The upper bound is checked before the cast and keeps every accepted value
    // exactly representable in a double.
    if (value < 1 || value > 9.0e15 || value != static_cast<double>(static_cast<qint64>(value)))
        return Fail(error, QStringLiteral("\"seq\" is not a whole number from 1"));
    seq = static_cast<qint64>(value);
    return true;
}

bool ReadTime(const QJsonObject& object, QDateTime& at, QString* error)
{
    QString text;
    if (!ReadString(object, "time", text, error))
        return false;
    // Text that is not ISO 8601 yields an invalid QDateTime, which is reported with the text
    // itself.
    at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        return Fail(error, QStringLiteral("\"time\" is not an ISO 8601 time: %1").arg(text));
    return true;
}

bool ReadUnit(const QJsonObject& object, TTempUnit& unit, QString* error)
{
    QString text;
    if (!ReadString(object, "unit", text, error))
        return false;
    // The match is case-sensitive, so "c" or "celsius" is refused.
    if (text == QLatin1String("C"))
        unit = TTempUnit::Celsius;
    else if (text == QLatin1String("F"))
        unit = TTempUnit::Fahrenheit;
    else
        return Fail(error, QStringLiteral("\"unit\" is neither \"C\" nor \"F\": %1").arg(text));
    return true;
}

QByteArray Compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The fields a reading and an alarm begin with: the run, the reading's number, its time, value
// and unit.
template <class TMessage>
void InsertReadingFields(QJsonObject& o, const TMessage& m)
{
    o.insert(QStringLiteral("run"), m.Run);
    // Stored as a JSON number (a double); the bound in ReadSeq keeps every accepted seq exact on
    // the way back.
    o.insert(QStringLiteral("seq"), static_cast<double>(m.Seq));
    o.insert(QStringLiteral("time"), TimeText(m.At));
    o.insert(QStringLiteral("value"), m.Value);
    o.insert(QStringLiteral("unit"), UnitText(m.Unit));
}

template <class TMessage>
bool ReadReadingFields(const QJsonObject& o, TMessage& m, QString* error)
{
    // The chain stops at the first field that fails, so error names that field and the fields
    // after it are not read.
    return ReadString(o, "run", m.Run, error) && ReadSeq(o, m.Seq, error) && ReadTime(o, m.At, error)
           && ReadNumber(o, "value", m.Value, error) && ReadUnit(o, m.Unit, error);
}

} // namespace

QString Level(const QString& text)
{
    // Slashes, MQTT wildcards, control characters and DEL become '_', so the text stays one level
    // and never acts as a filter: "  a/b# " becomes "a_b_". An empty or all-blank text becomes
    // "_".
    QString level = text.trimmed();
    for (QChar& c : level) {
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#') || c.unicode() < 0x20
            || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    return level.isEmpty() ? QStringLiteral("_") : level;
}

QString CleanPrefix(const QString& prefix)
{
    // Only slashes at either end are stripped: "/site/x/" becomes "site/x". Empty levels inside
    // the prefix remain.
    QString clean = prefix.trimmed();
    while (clean.startsWith(QLatin1Char('/')))
        clean.remove(0, 1);
    while (clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

QString Topic(const QString& prefix, const QString& station, const QString& label, const QString& kind)
{
    const QString head = CleanPrefix(prefix);
    const QString tail = Level(station) + QLatin1Char('/') + Level(label) + QLatin1Char('/') + kind;
    // With an empty prefix the topic starts at the station, e.g. "st/lab/kind". The kind is used
    // exactly as given.
    return head.isEmpty() ? tail : head + QLatin1Char('/') + tail;
}

bool ParseTopic(const QString& topic, TTopic& parts)
{
    // Splits from the end, so "a/b/st/lab/kind" gives the prefix "a/b". Exactly three levels give
    // an empty prefix, and the kind's value is not checked here.
    QStringList levels = topic.split(QLatin1Char('/'));
    if (levels.size() < 3)
        return false;
    parts.Kind = levels.takeLast();
    parts.Label = levels.takeLast();
    parts.Station = levels.takeLast();
    parts.Prefix = levels.join(QLatin1Char('/'));
    return true;
}

QString AlarmText(TAlarmState state)
{
    switch (state) {
    case TAlarmState::Low:
        return QStringLiteral("low");
    case TAlarmState::High:
        return QStringLiteral("high");
    case TAlarmState::None:
        break;
    }
    // A value outside the three cases also maps to "none".
    return QStringLiteral("none");
}

bool AlarmFromText(const QString& text, TAlarmState& state)
{
    // Matches by going back through AlarmText, so each text is defined in one place. The match is
    // exact.
    for (TAlarmState s : {TAlarmState::None, TAlarmState::Low, TAlarmState::High}) {
        if (text == AlarmText(s)) {
            state = s;
            return true;
        }
    }
    return false;
}

QByteArray EncodeReading(const TReadingMessage& message)
{
    QJsonObject o;
    InsertReadingFields(o, message);
    o.insert(QStringLiteral("emissivity"), message.Emissivity);
    o.insert(QStringLiteral("alarm"), AlarmText(message.Alarm));
    return Compact(o);
}

bool DecodeReading(const QByteArray& payload, TReadingMessage& message, QString* error)
{
    QJsonObject o;
    TReadingMessage m;
    QString alarm;
    // An alarm text that is present but unknown passes this check and is caught by the next one.
    if (!ReadObject(payload, o, error) || !ReadReadingFields(o, m, error)
        || !ReadNumber(o, "emissivity", m.Emissivity, error) || !ReadString(o, "alarm", alarm, error))
        return false;
    if (!AlarmFromText(alarm, m.Alarm))
        return Fail(error, QStringLiteral("\"alarm\" is not none, low or high: %1").arg(alarm));
    message = m;
    return true;
}

QString StateText(TStationState state)
{
    switch (state) {
    case TStationState::Online:
        return QStringLiteral("online");
    case TStationState::Measuring:
        return QStringLiteral("measuring");
    case TStationState::Waiting:
        return QStringLiteral("waiting");
    case TStationState::Offline:
        break;
    }
    // Offline and any unlisted value both map to "offline".
    return QStringLiteral("offline");
}

bool StateFromText(const QString& text, TStationState& state)
{
    for (TStationState s :
         {TStationState::Online, TStationState::Measuring, TStationState::Waiting, TStationState::Offline}) {
        if (text == StateText(s)) {
            state = s;
            return true;
        }
    }
    return false;
}

QByteArray EncodeStatus(TStationState state, const QDateTime& at)
{
    QJsonObject o;
    o.insert(QStringLiteral("state"), StateText(state));
    o.insert(QStringLiteral("time"), TimeText(at));
    return Compact(o);
}

bool DecodeStatus(const QByteArray& payload, TStationState& state, QDateTime& at, QString* error)
{
    QJsonObject o;
    QString text;
    QDateTime time;
    if (!ReadObject(payload, o, error) || !ReadString(o, "state", text, error) || !ReadTime(o, time, error))
        return false;
    // state is written only when the text matches, and at only after that, so a failed decode
    // changes neither.
    if (!StateFromText(text, state))
        return Fail(error, QStringLiteral("\"state\" is not a station state: %1").arg(text));
    at = time;
    return true;
}

QByteArray EncodeAlarm(const TAlarmMessage& message)
{
    QJsonObject o;
    InsertReadingFields(o, message);
    o.insert(QStringLiteral("limit"), AlarmText(message.Limit));
    o.insert(QStringLiteral("threshold"), message.Threshold);
    // Begin is written as the text "begin" or "end", not as a JSON boolean.
    o.insert(QStringLiteral("state"), message.Begin ? QStringLiteral("begin") : QStringLiteral("end"));
    return Compact(o);
}

bool DecodeAlarm(const QByteArray& payload, TAlarmMessage& message, QString* error)
{
    QJsonObject o;
    TAlarmMessage m;
    QString limit;
    QString state;
    if (!ReadObject(payload, o, error) || !ReadReadingFields(o, m, error) || !ReadString(o, "limit", limit, error)
        || !ReadNumber(o, "threshold", m.Threshold, error) || !ReadString(o, "state", state, error))
        return false;
    // "none" is a known alarm text but not a valid limit for an alarm, so it is refused here as
    // well.
    if (!AlarmFromText(limit, m.Limit) || m.Limit == TAlarmState::None)
        return Fail(error, QStringLiteral("\"limit\" is neither low nor high: %1").arg(limit));
    if (state != QLatin1String("begin") && state != QLatin1String("end"))
        return Fail(error, QStringLiteral("\"state\" is neither begin nor end: %1").arg(state));
    // Reached only after the state was checked to be "begin" or "end", so "end" gives false.
    m.Begin = state == QLatin1String("begin");
    message = m;
    return true;
}

QByteArray EncodeNote(const TNoteMessage& message)
{
    QJsonObject o;
    o.insert(QStringLiteral("run"), message.Run);
    o.insert(QStringLiteral("time"), TimeText(message.At));
    o.insert(QStringLiteral("text"), message.Text);
    return Compact(o);
}

bool DecodeNote(const QByteArray& payload, TNoteMessage& message, QString* error)
{
    QJsonObject o;
    TNoteMessage m;
    // A note has only run, time and text; it carries no seq, so notes are not numbered within a
    // run as readings are.
    if (!ReadObject(payload, o, error) || !ReadString(o, "run", m.Run, error) || !ReadTime(o, m.At, error)
        || !ReadString(o, "text", m.Text, error))
        return false;
    message = m;
    return true;
}

} // namespace MqttLayout
