/*
 * Turns the bytes the program writes into logged inputs and timed output actions that play the
 * thermometer's protocol. Feed scans a pending buffer for three-letter command names and builds
 * each reply: ATR from the profile, ATA from the settings, ATP as a memory block, or custom text.
 * AddReply shapes each reply into TSimAction pieces, adding garbage, a hang-up cut and chunking,
 * and the main loop schedules those pieces. Counts of commands, readings, replies and sent bytes,
 * the walk generator and the closed flags persist between calls; Replug reopens input after an
 * unplug.
 */
#include "ThermoSimulator.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

// ATQ, ATU and ATS are recognised and logged but have no built-in answer.
const char* const KnownCommands[] = {"ATQ", "ATA", "ATR", "ATU", "ATP", "ATS"};

// Largest magnitudes the five-character field can carry.
constexpr int MaxTenths = 99999;
// The negative limit is one digit shorter because the field spends one character on the ':' that
// marks it negative.
constexpr int MinTenths = -9999;

} // namespace

// The engine is seeded from Seed, so a walk repeats run after run.
TThermoSimulator::TThermoSimulator(const TSimSettings& settings) : FSettings(settings), FRandom(settings.Seed) {}

// Rounds to tenths, so 25.04 gives 250 and -2.46 gives -25; a non-finite value gives 0, and the
// rest is clamped to the field.
int TThermoSimulator::TenthsOf(double celsius)
{
    const double t = std::round(celsius * 10.0);
    if (!std::isfinite(t))
        return 0;
    return static_cast<int>(std::clamp(t, double(MinTenths), double(MaxTenths)));
}

// Five characters, right-aligned: 250 gives "  250". A negative value is ':' plus four characters
// of its magnitude, so -25 gives ":  25".
QByteArray TThermoSimulator::TemperatureField(int tenths)
{
    tenths = std::clamp(tenths, MinTenths, MaxTenths);
    if (tenths < 0)
        return ":" + QByteArray::number(-tenths).rightJustified(4, ' ');
    return QByteArray::number(tenths).rightJustified(5, ' ');
}

// With EmsAbove100 the code is sent plus 100, e.g. 95 as character 195.
char TThermoSimulator::EmissivityChar(int code) const
{
    code = std::clamp(code, 0, 155);
    return static_cast<char>(FSettings.EmsAbove100 ? code + 100 : code);
}

// index is the reading number; ramp and sine follow it directly, and file values wrap around.
double TThermoSimulator::ProfileValue(int index)
{
    const TSimSettings& s = FSettings;
    switch (s.Profile) {
    case TSimProfile::Constant:
        return s.Value;
    case TSimProfile::Ramp:
        return s.Value + s.Step * index;
    case TSimProfile::Sine: {
        const int period = std::max(1, s.Period);
        // With period 60, index 15 gives Value + Amplitude, and so does index 75.
        return s.Value + s.Amplitude * std::sin(2.0 * M_PI * (index % period) / period);
    }
    case TSimProfile::Walk: {
        // The walk is computed forward from the seed and cached. An index at or behind the cached
        // one restarts from the seed, so the same index always gives the same value, and
        // MemoryReply's indexes from 0 leave later readings unchanged.
        if (index <= FWalkIndex || FWalkIndex < 0) {
            FRandom.seed(s.Seed);
            FWalkValue = s.Value;
            FWalkIndex = 0;
        }
        std::uniform_real_distribution<double> change(-s.Step, s.Step);
        while (FWalkIndex < index) {
            FWalkValue += change(FRandom);
            ++FWalkIndex;
        }
        return FWalkValue;
    }
    case TSimProfile::File:
        return s.Values.isEmpty() ? s.Value : s.Values.at(index % s.Values.size());
    }
    return s.Value;
}

QByteArray TThermoSimulator::ReadingReply(int index)
{
    // E.g. 25 °C with emissivity 95 gives "ATR  250" followed by the emissivity character.
    return "ATR" + TemperatureField(TenthsOf(ProfileValue(index))) + EmissivityChar(FSettings.Emissivity);
}

QByteArray TThermoSimulator::SettingsReply() const
{
    // Model and mode are one digit each, clamped to 0-9; the alarms go into TemperatureField as
    // they are, so 1800 gives " 1800".
    auto digit = [](int d) { return char('0' + std::clamp(d, 0, 9)); };
    return QByteArray("ATA") + digit(FSettings.Model) + digit(FSettings.MeasureMode)
           + TemperatureField(FSettings.HighAlarm) + TemperatureField(FSettings.LowAlarm)
           + EmissivityChar(FSettings.Emissivity);
}

QByteArray TThermoSimulator::MemoryReply()
{
    QByteArray block = "ATP";
    // A memory file gives one field and one emissivity character per record, with five spaces for
    // a blank record; a negative record code uses the global emissivity. Without a file,
    // MemoryCount profile readings from index 0 are sent.
    if (!FSettings.Memory.isEmpty()) {
        for (const TSimRecord& r : FSettings.Memory) {
            block += r.Blank ? QByteArray(5, ' ') : TemperatureField(TenthsOf(r.Value));
            block += EmissivityChar(r.Emissivity >= 0 ? r.Emissivity : FSettings.Emissivity);
        }
    } else {
        for (int i = 0; i < FSettings.MemoryCount; ++i)
            block += TemperatureField(TenthsOf(ProfileValue(i))) + EmissivityChar(FSettings.Emissivity);
    }
    return block;
}

bool TThermoSimulator::IsCommand(const QByteArray& name) const
{
    for (const char* c : KnownCommands)
        if (name == c)
            return true;
    return FSettings.CustomReplies.contains(name);
}

// Turns one reply into timed pieces: garbage in front, cut short by the byte budget, then split
// into chunks. The first piece waits ReplyDelayMs and each later one ChunkDelayMs. Nothing is
// added once the line is closed.
void TThermoSimulator::AddReply(const QByteArray& reply, QList<TSimAction>& actions)
{
    if (FClosed)
        return;
    QByteArray bytes = (FReplyCount == 0 ? FSettings.GarbageBefore : FSettings.GarbageBetween) + reply;
    ++FReplyCount;
    bool hangUp = false;
    // E.g. a budget of 10 with 6 bytes already out and an 8-byte reply: only 4 bytes go, then the
    // close.
    if (FSettings.HangUpAfterBytes > 0 && FSentBytes + bytes.size() >= FSettings.HangUpAfterBytes) {
        bytes.truncate(FSettings.HangUpAfterBytes - FSentBytes);
        hangUp = true;
    }
    FSentBytes += bytes.size();
    int delay = FSettings.ReplyDelayMs;
    qsizetype pos = 0;
    for (int piece = 0; pos < bytes.size(); ++piece) {
        qsizetype size = bytes.size() - pos;
        // ChunkSizes takes precedence over ChunkSize; once its list is used up, the remainder goes
        // as a single piece.
        if (!FSettings.ChunkSizes.isEmpty()) {
            if (piece < FSettings.ChunkSizes.size())
                size = std::min<qsizetype>(size, FSettings.ChunkSizes.at(piece));
        } else if (FSettings.ChunkSize > 0) {
            size = std::min<qsizetype>(size, FSettings.ChunkSize);
        }
        actions.append({delay, bytes.mid(pos, size), false});
        pos += size;
        delay = FSettings.ChunkDelayMs;
    }
    if (hangUp) {
        // A moment after the last byte, so the computer can still read it before the hang-up.
        actions.append({FSettings.HangUpDelayMs, {}, true});
        FClosed = true;
    }
}

// Appends the bytes to what is pending and takes out each complete command in order, reporting the
// bytes between them as junk. Returns what was recognised and appends the actions. Once the line
// is closed, input is ignored.
QList<TSimInput> TThermoSimulator::Feed(const QByteArray& bytes, QList<TSimAction>& actions)
{
    QList<TSimInput> inputs;
    auto junk = [&](const QByteArray& b) {
        if (!b.isEmpty())
            inputs.append({b, false});
    };
    if (FClosed)
        return inputs;
    FPending += bytes;
    for (;;) {
        qsizetype found = -1;
        // The first three-byte window that names a command wins; the bytes before it become junk.
        for (qsizetype i = 0; i + 3 <= FPending.size(); ++i) {
            if (IsCommand(FPending.mid(i, 3))) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            // Keep a possible start of a command ("A" or "AT") for the next bytes.
            qsizetype keep = 0;
            // So "AT" and "R" arriving in two reads still make ATR.
            if (FPending.endsWith("AT"))
                keep = 2;
            else if (FPending.endsWith('A'))
                keep = 1;
            junk(FPending.left(FPending.size() - keep));
            FPending = FPending.right(keep);
            break;
        }
        junk(FPending.left(found));
        const QByteArray name = FPending.mid(found, 3);
        FPending.remove(0, found + 3);
        inputs.append({name, true});
        ++FCommandCount;

        // Checked before answering: the command that triggers the close gets no reply.
        if (FSettings.CloseAfter > 0 && FCommandCount >= FSettings.CloseAfter) {
            actions.append({0, {}, true});
            FClosed = true;
            FPending.clear();
            break;
        }
        // Only once per simulator; Replug leaves FUnpluggedOnce set.
        if (FSettings.UnplugAfter > 0 && FCommandCount >= FSettings.UnplugAfter && !FUnpluggedOnce) {
            actions.append({0, {}, true});
            FClosed = FUnplugged = FUnpluggedOnce = true;
            FPending.clear();
            break;
        }
        // Commands still count under NoAnswer, so the close and unplug faults still fire.
        if (FSettings.NoAnswer)
            continue;
        if (FSettings.CustomReplies.contains(name)) {
            AddReply(FSettings.CustomReplies.value(name), actions);
        } else if (name == "ATR") {
            AddReply(ReadingReply(FReadingCount++), actions);
        } else if (name == "ATA") {
            AddReply(SettingsReply(), actions);
        } else if (name == "ATP") {
            QByteArray block = MemoryReply();
            if (FSettings.MemoryCut >= 0)
                block.truncate(FSettings.MemoryCut);
            AddReply(block, actions);
        }
        // "ATQ", "ATU" and "ATS" get no answer.
        if (FClosed) {
            FPending.clear();
            break;
        }
    }
    return inputs;
}

// Only the line state is reset: the counts and the unplug already done stay, so readings go on
// from where they were and the unplug does not repeat.
void TThermoSimulator::Replug()
{
    FClosed = false;
    FUnplugged = false;
    FPending.clear();
}

namespace {

// Splits a value file into its meaningful lines; `handle` returns false on a bad line.
template <typename Handle>
bool ReadLines(const QString& path, QString& error, bool keepBlank, Handle handle)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QTextStream in(&file);
    int lineNo = 0;
    while (!in.atEnd()) {
        ++lineNo;
        QString line = in.readLine();
        const qsizetype hash = line.indexOf('#');
        const bool comment = hash >= 0;
        if (comment)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty() && (comment || !keepBlank))
            continue;
        if (!handle(line)) {
            error = QStringLiteral("%1:%2: not a value: \"%3\"").arg(path).arg(lineNo).arg(line);
            return false;
        }
    }
    return true;
}

} // namespace

bool ReadSimValueFile(const QString& path, QList<double>& values, QString& error)
{
    values.clear();
    const bool ok = ReadLines(path, error, false, [&](const QString& line) {
        bool isNumber = false;
        const double v = line.toDouble(&isNumber);
        if (isNumber)
            values.append(v);
        return isNumber;
    });
    // A file without a single value is an error.
    if (ok && values.isEmpty()) {
        error = QStringLiteral("%1 holds no values").arg(path);
        return false;
    }
    return ok;
}

bool ReadSimMemoryFile(const QString& path, QList<TSimRecord>& records, QString& error)
{
    records.clear();
    // An empty file is accepted and leaves records empty, so the memory block is then generated
    // from the profile.
    return ReadLines(path, error, true, [&](const QString& line) {
        TSimRecord r;
        if (line.isEmpty()) {
            r.Blank = true;
            records.append(r);
            return true;
        }
        // "<celsius>[,<code>]" with a code from 0 to 155; a record without a code keeps its
        // default Emissivity.
        const QStringList parts = line.split(',');
        if (parts.size() > 2)
            return false;
        bool ok = false;
        r.Value = parts.at(0).trimmed().toDouble(&ok);
        if (!ok)
            return false;
        if (parts.size() == 2) {
            r.Emissivity = parts.at(1).trimmed().toInt(&ok);
            if (!ok || r.Emissivity < 0 || r.Emissivity > 155)
                return false;
        }
        records.append(r);
        return true;
    });
}

QByteArray UnescapeSimBytes(const QString& text)
{
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c != '\\' || i + 1 >= in.size()) {
            out += c;
            continue;
        }
        const char n = in.at(++i);
        switch (n) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case 'x': {
            bool ok = false;
            const int v = in.mid(i + 1, 2).toInt(&ok, 16);
            // An \x without two hex digits after it is kept as the two characters.
            if (ok && i + 2 < in.size()) {
                out += char(v);
                i += 2;
            } else {
                out += "\\x";
            }
            break;
        }
        default:
            out += n;
            break;
        }
    }
    return out;
}

// Does the reverse for logging: a backslash is doubled, printable ASCII is kept, and anything else
// becomes \xNN in lowercase hex, e.g. a carriage return as \x0d.
QString EscapeSimBytes(const QByteArray& bytes)
{
    QString out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c >= 0x20 && c < 0x7f)
            out += QChar(c);
        else
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QChar('0'));
    }
    return out;
}
