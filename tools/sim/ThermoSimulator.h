#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <random>

// The thermometer's side of the serial protocol, without any line or clock.
//
// Bytes received from the computer go in through Feed(); the commands found in them come
// back as actions: what to write to the line, after which delay, and whether to close the
// line. The pseudo-terminal, the log and the timing live in the program around it.
//
// Replies (positions 1-based, no terminators):
//   "ATR" + 5-character temperature field + emissivity character        (9 characters)
//   "ATA" + model digit + mode digit + high alarm field + low alarm field
//         + emissivity character                                         (16 characters)
//   "ATP" + one 6-character record (temperature field, emissivity character) per stored
//         reading; a full memory holds 80 records                        (483 characters)
//   "ATQ", "ATU", "ATS": no answer.
// A temperature field is the value in tenths of a degree Celsius, right-aligned in five
// characters; a negative value is written as ":" followed by its magnitude in four.
// The emissivity character's code is the emissivity in hundredths (95 for 0.95), or that
// code plus 100 when EmsAbove100 is set.

// Where the readings come from; every profile is indexed by the number of the reading
// (0 for the first "ATR"), so a run is reproducible whatever the timing.
enum class TSimProfile { Constant, Ramp, Sine, Walk, File };

struct TSimRecord
{
    bool Blank = false;  // value field of five spaces
    double Value = 0;    // degrees Celsius
    int Emissivity = -1; // emissivity code; -1: the simulator's emissivity
};

struct TSimSettings
{
    TSimProfile Profile = TSimProfile::Constant;
    double Value = 25.0;     // constant value, ramp start, sine centre, walk start (°C)
    double Step = 0.5;       // ramp: added per reading; walk: largest change per reading
    double Amplitude = 10.0; // sine
    int Period = 60;         // sine: readings per period
    quint32 Seed = 1;        // walk
    QList<double> Values;    // file profile, repeated when exhausted

    int Emissivity = 95;      // hundredths
    bool EmsAbove100 = false; // send the emissivity character as code + 100
    int Model = 1;
    int MeasureMode = 0;
    int HighAlarm = 1800; // alarm fields, sent as they are
    int LowAlarm = -200;

    QList<TSimRecord> Memory; // stored block; empty: generated from the profile
    int MemoryCount = 80;     // records generated when Memory is empty
    int MemoryCut = -1;       // send only this many characters of the "ATP" reply

    QMap<QByteArray, QByteArray> CustomReplies; // command -> exact reply bytes

    // Faults.
    bool NoAnswer = false;     // log commands but never answer
    QByteArray GarbageBefore;  // written before the first reply
    QByteArray GarbageBetween; // written before every later reply
    int ChunkSize = 0;         // > 0: cut each reply into pieces of this many bytes
    int ChunkDelayMs = 0;      // pause between two pieces
    int ReplyDelayMs = 0;      // pause between a command and the start of its reply
    int CloseAfter = 0;        // > 0: close the line on receiving this command number
    QList<int> ChunkSizes;     // cut each reply into pieces of these sizes, the rest in one
                               // piece (takes the place of ChunkSize)
    int HangUpAfterBytes = 0;  // > 0: close the line once this many reply bytes are out
    int HangUpDelayMs = 300;   // pause between the last byte and the close
    int UnplugAfter = 0;       // > 0: close the line on receiving this command number, like
                               // CloseAfter, but the program around it plugs a new line in
                               // later (Replug) and the answers go on
};

// What the simulator read from the line, in order: a command, or bytes that were none.
struct TSimInput
{
    QByteArray Bytes;
    bool Command = false;
};

struct TSimAction
{
    int DelayMs = 0;  // wait this long after the previous action
    QByteArray Bytes; // written to the line
    bool CloseLine = false;
};

class TThermoSimulator
{
public:
    explicit TThermoSimulator(const TSimSettings& settings);

    // Takes received bytes; returns the commands and the stretches of other bytes in the
    // order they came, and appends the actions the commands cause to `actions`. An
    // incomplete command ("A", "AT") is kept for the next call.
    QList<TSimInput> Feed(const QByteArray& bytes, QList<TSimAction>& actions);

    int CommandCount() const { return FCommandCount; }
    bool LineClosed() const { return FClosed; }
    // The line was closed by UnplugAfter and waits for Replug().
    bool Unplugged() const { return FUnplugged; }
    // A new line is in: bytes are taken and answered again. The readings, the replies and
    // the command count go on from where they were; a half command is forgotten.
    void Replug();

    // Reply texts, also used by the tests of the protocol parsers.
    QByteArray ReadingReply(int index); // "ATR" reply for reading number `index`
    QByteArray SettingsReply() const;   // "ATA" reply
    QByteArray MemoryReply();           // "ATP" reply (not cut)

    static QByteArray TemperatureField(int tenths);
    static int TenthsOf(double celsius);

private:
    double ProfileValue(int index);
    char EmissivityChar(int code) const;
    void AddReply(const QByteArray& reply, QList<TSimAction>& actions);
    bool IsCommand(const QByteArray& name) const;

    TSimSettings FSettings;
    QByteArray FPending;
    int FCommandCount = 0;
    int FReadingCount = 0;
    int FReplyCount = 0;
    qsizetype FSentBytes = 0; // reply bytes handed out, garbage included
    bool FClosed = false;
    bool FUnplugged = false;
    bool FUnpluggedOnce = false;
    // Random walk state: the value reached and the index it belongs to.
    std::mt19937 FRandom;
    double FWalkValue = 0;
    int FWalkIndex = -1;
};

// Reads the simulator's value files: one value in degrees Celsius per line, "#" starts a
// comment. Memory files may add ",<emissivity code>" and may hold blank lines, which are
// blank records. Returns false with a message in `error` on a malformed line.
bool ReadSimValueFile(const QString& path, QList<double>& values, QString& error);
bool ReadSimMemoryFile(const QString& path, QList<TSimRecord>& records, QString& error);

// "\x41\n\\" style escapes into bytes, and bytes into a printable text for the log.
QByteArray UnescapeSimBytes(const QString& text);
QString EscapeSimBytes(const QByteArray& bytes);
