#include "data/core/ReadingJournal.h"
#include "data/ui/frmDataView.h"
#include "device/ui/frmDeviceDataView.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"

#include <QDateTime>
#include <QTimer>

void TfrmDeviceDataView::JournalReading(int row)
{
    if (!FJournal)
        FJournal = std::make_unique<TReadingJournal>();
    if (!FJournal->Active()) {
        if (!FJournal->Begin(Options().SerialPort, QDateTime::currentDateTime())) {
            ShowJournalError(FJournal->ErrorText());
            return;
        }
        if (!FJournalTimer) {
            // Lines reach the system at once; the disk gets them within the sync interval
            // even when the next reading is far away.
            FJournalTimer = new QTimer(this);
            FJournalTimer->setInterval(TLabAppender::SyncIntervalMs / 2);
            connect(FJournalTimer, &QTimer::timeout, this, [this] {
                if (FJournal && FJournal->Active() && !FJournal->SyncIfDue())
                    ShowJournalError(FJournal->ErrorText());
            });
        }
        FJournalTimer->start();
    }
    if (!FJournal->Append(GetDataView()->Table().Record(row)))
        ShowJournalError(FJournal->ErrorText());
}

void TfrmDeviceDataView::EndJournal()
{
    if (FJournalTimer)
        FJournalTimer->stop();
    if (!FJournal || !FJournal->Active())
        return;
    // The readings are still only in this form's table: no other window may offer them.
    if (std::unique_ptr<TJournalLock> lock = FJournal->EndKeepingHold())
        FEndedJournals.push_back(std::move(lock));
}

void TfrmDeviceDataView::DiscardJournals()
{
    if (FJournalTimer)
        FJournalTimer->stop();
    if (FJournal && FJournal->Active())
        FJournal->Discard();
    for (const std::unique_ptr<TJournalLock>& lock : FEndedJournals)
        TReadingJournal::Remove(lock->JournalFile());
    FEndedJournals.clear();
    FJournalErrorShown = false;
}

QStringList TfrmDeviceDataView::JournalFiles() const
{
    QStringList files;
    if (FJournal && FJournal->Active())
        files << FJournal->FileName();
    for (const std::unique_ptr<TJournalLock>& lock : FEndedJournals)
        files << lock->JournalFile();
    return files;
}

void TfrmDeviceDataView::ShowJournalError(const QString& text)
{
    // The table keeps every reading; the user learns once that the copy on disk is missing.
    if (FJournalErrorShown)
        return;
    FJournalErrorShown = true;
    const QString message = FormatLanguages(
        QStringLiteral("Message.JournalFailed"),
        QStringLiteral("The readings are kept in the table but cannot be written to the journal: %s"), {text});
    // Told after the reading's own work; the measurement goes on meanwhile.
    QTimer::singleShot(0, this, [this, message] {
        TPublicHelper::MessageBox(Dialogs(), message, TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
    });
}
