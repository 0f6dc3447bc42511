// Recovery at start: the readings that measurements and imports left behind in their journals
// (the program or the machine stopped, or the tab was closed, before they were saved) are
// offered once, all in one dialog.

#include "app/shell/Module.h"
#include "app/shell/frmMain.h"
#include "app/shell/frmRecovery.h"
#include "data/core/ReadingJournal.h"
#include "data/ui/frmDataView.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

using TJournalLocks = std::vector<std::unique_ptr<TJournalLock>>;

// Holds the journals a recovered data view shows, so no other window offers them meanwhile.
// Once the view has saved all its records they are safe in that file and removed; when the
// view closes without, they are let go and offered again at the next start. A child of the
// view, it goes with it.
class TRecoveredJournals : public QObject
{
public:
    TRecoveredJournals(TfrmDataView* view, TJournalLocks locks) : QObject(view), FLocks(std::move(locks))
    {
        connect(view, &TfrmDataView::dataSaved, this, [this](const QString&, int dataGroupIndex) {
            if (dataGroupIndex != -1)
                return; // one group's records are not all of them
            for (const std::unique_ptr<TJournalLock>& lock : FLocks)
                TReadingJournal::Remove(lock->JournalFile());
            FLocks.clear();
        });
    }

private:
    TJournalLocks FLocks;
};

} // namespace

TModule* TfrmMain::OfferRecovery()
{
    // Every journal offered is held while the dialog is up, so another instance started
    // meanwhile does not offer it too.
    QList<TJournalEntry> entries;
    TJournalLocks locks;
    QStringList leftAlone;
    const QList<TJournalEntry> pending = TReadingJournal::Pending(QString(), &leftAlone);
    // One message for all of them; what is no journal is never opened, nor deleted.
    TfrmRecovery::TellLeftAlone(this, leftAlone);
    for (const TJournalEntry& entry : pending) {
        auto lock = std::make_unique<TJournalLock>(entry.FileName);
        if (!lock->TryLock())
            continue; // taken by another window since the folder was read
        entries << entry;
        locks.push_back(std::move(lock));
    }
    if (entries.isEmpty())
        return nullptr;

    const QList<TfrmRecovery::TChoice> choices = TfrmRecovery::Ask(this, entries);
    TJournalLocks chosen;
    for (int i = 0; i < entries.size(); ++i) {
        switch (choices.value(i, TfrmRecovery::TChoice::Later)) {
        case TfrmRecovery::TChoice::Open:
            chosen.push_back(std::move(locks[size_t(i)]));
            break;
        case TfrmRecovery::TChoice::Discard:
            TReadingJournal::Remove(entries[i].FileName);
            break;
        case TfrmRecovery::TChoice::Later:
            break;
        }
    }
    locks.clear(); // Later: let go, offered again at the next start
    if (chosen.empty())
        return nullptr;

    TModule* module = OpenRecoveryModule();
    auto* view = module ? qobject_cast<TfrmDataView*>(module->Module()) : nullptr;
    if (!view)
        return nullptr; // the journals stay for the next start
    TJournalLocks shown;
    for (std::unique_ptr<TJournalLock>& lock : chosen)
        if (view->OpenJournal(lock->JournalFile()))
            shown.push_back(std::move(lock));
    if (shown.empty()) {
        // None could be read (the view has said why): no empty view is left behind.
        CloseModule(module);
        ActionListUpdate();
        return nullptr;
    }
    new TRecoveredJournals(view, std::move(shown));
    ActionListUpdate();
    return module;
}
