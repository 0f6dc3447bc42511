#pragma once

#include "settings/core/Options.h"

#include <functional>

// What the configuration dialog edits: a copy of the current options, and the commit its OK
// asks for. The dialog never writes the options itself; whoever opens it decides what a commit
// does (the main window: refuse another unit while a view is busy, else save and announce).
class TOptionsDraft
{
public:
    // Stores Edited as the current options. False when it refuses (it has told the user why);
    // throws EIniFileException when Config.ini cannot be written. Either way nothing changed.
    using TCommit = std::function<bool(const TOptionValues& edited)>;

    TOptionsDraft(const TOptionValues& current, TCommit commit) : FCurrent(current), FCommit(std::move(commit)) {}

    // The options the dialog opens with.
    const TOptionValues& Current() const { return FCurrent; }
    // True when Edited holds another temperature unit than the options the dialog opened with.
    bool UnitChanged(const TOptionValues& edited) const { return edited.TempUnit != FCurrent.TempUnit; }
    // See TCommit; without a commit every value is taken as it is.
    bool Commit(const TOptionValues& edited) const { return !FCommit || FCommit(edited); }

private:
    TOptionValues FCurrent;
    TCommit FCommit;
};

// A dialog that edits a draft of the options (the configuration dialog; a test's stand-in).
// Whoever opens it gives it the draft before it is shown.
class TOptionsDraftEditor
{
public:
    virtual ~TOptionsDraftEditor() = default;
    virtual void EditDraft(const TOptionsDraft& draft) = 0;
};
