#pragma once

#include "device/core/ThermoProtocol.h"

#include <QDateTime>
#include <QString>

#include <functional>

// The block logic of an import of stored readings, without a timer, a port or a window.
//
// The owner (the import form) keeps the serial link and one single-shot timer and drives the
// session:
//
//   Start:   open the port; if it opened, Start(): the session empties its buffer and sends
//            "ATP" through OnSend.
//   receive: Receive(link.Receive()), then link.ClearReceive(). Text received while the
//            session is not importing is dropped.
//   OnLookAgain(ms): (re)start the single-shot timer with ms; when it fires call LookAgain().
//            Starting it again while it runs simply restarts it.
//   OnReading: one row per stored reading, BlockPairs of them in order, all with the time of
//            the look that found the block complete.
//   OnFinished: the block has been read: close the port. The session is idle again.
//   Stop (the user leaves the import): CompleteReadings() first, then Stop(); close the port.
//            The session adds no rows: the owner keeps the complete ones it took.
//   device lost (the link's OnAfterCommEvent with CommEvent() == comEvDeviceLost; the port is
//            closed already): stop the timer, CompleteReadings(), DeviceLost(); tell the user.
//
// The block is complete once BlockLength characters have arrived counted from the first "ATP";
// text before that "ATP" is dropped, and exactly one block of BlockLength characters is parsed
// (ThermoProtocol::ParseStoredRecords), so trailing text adds no row and stray text in front
// does not end the import early.
//
// Waiting never blocks: received text is looked at at once unless the buffer is waiting; a
// look that finds the block incomplete makes the buffer wait LookAgainMs (OnLookAgain), and
// text arriving meanwhile is only collected until LookAgain() looks at it. While importing the
// session keeps asking for looks, so the owner's timer also runs the silence clock.
//
// Silence: when no text has arrived for SilenceLimitMs since "ATP" or since the last text, a
// look reports OnSilenceChanged(true); the next received text reports OnSilenceChanged(false).
// Start, Stop, DeviceLost and the end of the block clear a silence without a report.
//
// Every call takes the current time, which is also the date and time of the rows; the form
// leaves it at its default, tests pass their own. The callbacks run inside the call that causes
// them and may not destroy the session. The session reports no errors of its own: a line that
// fails shows up as the link's device-lost event.
class TImportSession
{
public:
    static constexpr int BlockPairs = 80;
    static constexpr int BlockLength = 3 + 6 * BlockPairs; // "ATP" + 80 records: 483
    static constexpr int LookAgainMs = 1000;
    static constexpr qint64 SilenceLimitMs = 5000;

    // Writes a command text ("ATP") to the line.
    std::function<void(const QString& command)> OnSend;
    // One stored reading: emissivity code and raw value in tenths of a degree Celsius (format
    // it with ThermoProtocol::FormatReading / FormatEmissivity; 1000 in Fahrenheit is 212.0).
    std::function<void(const ThermoProtocol::TAtrReading& reading, const QDateTime& at)> OnReading;
    // The block has been read and every reading given; the session is idle.
    std::function<void()> OnFinished;
    // Call LookAgain() after `ms` milliseconds (a single-shot timer).
    std::function<void(int ms)> OnLookAgain;
    // true: no answer for SilenceLimitMs; false: text arrived again.
    std::function<void(bool silent)> OnSilenceChanged;

    // Starts an import: empties the buffer, sends "ATP", starts the silence clock and asks
    // for a look. Does nothing while importing.
    void Start(const QDateTime& now = QDateTime::currentDateTime());
    // Text received from the link; dropped unless importing. Looked at now unless a look is
    // pending.
    void Receive(const QString& text, const QDateTime& now = QDateTime::currentDateTime());
    // The owner's single-shot timer fired: looks at the text collected meanwhile and checks the
    // silence. Does nothing unless importing.
    void LookAgain(const QDateTime& now = QDateTime::currentDateTime());
    // Ends the import without rows; the buffer is emptied.
    void Stop();
    // The line is gone: ends the import as Stop does.
    void DeviceLost();

    bool Importing() const { return FImporting; }
    bool Silent() const { return FSilent; }
    // True while the buffer waits for the next look (text collected, not yet looked at).
    bool Waiting() const { return FWaiting; }
    // The text received and not parsed yet.
    QString Buffer() const { return FReceive; }
    // The stored readings of the block received so far that arrived whole, in order: none
    // before its "ATP", all BlockPairs once it is complete. What an import cut short keeps.
    QList<ThermoProtocol::TAtrReading> CompleteReadings() const;

    // Where the block in `text` starts (its first "ATP"), -1 when there is none; and whether
    // all of it is there.
    static qsizetype BlockStart(const QString& text);
    static bool BlockComplete(const QString& text);

private:
    void Look(const QDateTime& now);
    void AskLookAgain();
    void SetSilent(bool silent, bool report);
    void Finish();

    bool FImporting = false;
    bool FWaiting = false;     // text collected since the last look waits for the next one
    bool FNewText = false;     // text arrived since the last look
    bool FLookPending = false; // the owner's timer runs for us
    QString FReceive;
    QDateTime FLastText; // "ATP" sent or text received
    bool FSilent = false;
};
