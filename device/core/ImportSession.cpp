/*
 * Collects text from the link in FReceive until a whole "ATP" block of 483 characters is there,
 * then parses it and hands out the readings. Receive and LookAgain both lead to Look, which trims
 * the buffer to the block and then either asks for another look or finishes. FWaiting holds back
 * text that arrives between looks, and FLookPending keeps LookAgain from asking the owner's timer
 * twice. Start sets everything up, and every end of an import goes through Finish, which resets
 * all state.
 */
#include "device/core/ImportSession.h"

namespace {

const QString CmdImport = QStringLiteral("ATP");

} // namespace

qsizetype TImportSession::BlockStart(const QString& text)
{
    return text.indexOf(CmdImport);
}

bool TImportSession::BlockComplete(const QString& text)
{
    const qsizetype start = BlockStart(text);
    return start >= 0 && text.size() - start >= BlockLength;
}

QList<ThermoProtocol::TAtrReading> TImportSession::CompleteReadings() const
{
    const qsizetype start = BlockStart(FReceive);
    if (start < 0)
        return {};
    // A record is whole once its six characters are there; the parser takes only those.
    return ThermoProtocol::ParseStoredRecords(FReceive.mid(start, BlockLength));
}

void TImportSession::Start(const QDateTime& now)
{
    if (FImporting)
        return;
    FImporting = true;
    FReceive.clear();
    FWaiting = false;
    FNewText = false;
    FLastText = now;
    FSilent = false;
    if (OnSend)
        OnSend(CmdImport);
    // OnSend runs inside this call and may end the import; then no look is asked for.
    if (FImporting)
        AskLookAgain();
}

void TImportSession::Receive(const QString& text, const QDateTime& now)
{
    if (!FImporting || text.isEmpty())
        return;
    FReceive += text;
    FNewText = true;
    FLastText = now;
    SetSilent(false, true);
    if (FImporting && !FWaiting)
        Look(now);
}

void TImportSession::LookAgain(const QDateTime& now)
{
    if (!FImporting)
        return;
    FLookPending = false;
    if (FWaiting) {
        FWaiting = false;
        if (FNewText)
            Look(now);
    }
    if (!FImporting)
        return;
    // E.g. last text at 10:00:00.000 and a look at 10:00:05.000 gives 5000 ms, so the session
    // turns silent.
    if (FLastText.msecsTo(now) >= SilenceLimitMs)
        SetSilent(true, true);
    // A Look that found the block incomplete has already asked for a look, and asking again here
    // would be a second request.
    if (FImporting && !FLookPending)
        AskLookAgain();
}

void TImportSession::Look(const QDateTime& now)
{
    FNewText = false;
    const qsizetype start = BlockStart(FReceive);
    if (start < 0) {
        // No block yet: only an "A" or "AT" at the end may still become its "ATP".
        qsizetype keep = 0;
        if (FReceive.endsWith(QLatin1String("AT")))
            keep = 2;
        else if (FReceive.endsWith(QLatin1Char('A')))
            keep = 1;
        FReceive = FReceive.right(keep);
    } else if (start > 0) {
        FReceive.remove(0, start); // stray text in front of the block
    }
    if (FReceive.size() < BlockLength) {
        FWaiting = true;
        AskLookAgain();
        return;
    }
    const QList<ThermoProtocol::TAtrReading> pairs = ThermoProtocol::ParseStoredRecords(FReceive.left(BlockLength));
    // The readings are parsed before Finish empties the buffer, and the session is idle before the
    // callbacks run, so OnFinished may call Start again.
    Finish();
    for (const ThermoProtocol::TAtrReading& reading : pairs)
        if (OnReading)
            OnReading(reading, now);
    if (OnFinished)
        OnFinished();
}

void TImportSession::AskLookAgain()
{
    FLookPending = true;
    if (OnLookAgain)
        OnLookAgain(LookAgainMs);
}

void TImportSession::Stop()
{
    Finish();
}

void TImportSession::DeviceLost()
{
    Finish();
}

void TImportSession::Finish()
{
    FImporting = false;
    FWaiting = false;
    FNewText = false;
    FLookPending = false;
    FReceive.clear();
    FLastText = QDateTime();
    SetSilent(false, false);
}

void TImportSession::SetSilent(bool silent, bool report)
{
    // A repeated state reports nothing, so each Receive during ordinary traffic does not report
    // false again.
    if (FSilent == silent)
        return;
    FSilent = silent;
    if (report && OnSilenceChanged)
        OnSilenceChanged(silent);
}
