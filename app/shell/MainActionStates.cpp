/*
 * Derives the enabled flags, captions and connection panel of the main window's commands from the
 * module in front. Of takes a snapshot of that module's title and, for a data-view form, its busy,
 * empty and connected flags; ChartViewOf finds a data view in the form or among its children;
 * Decide combines the snapshot with the module count and the translated words into one
 * TMainActionStates.
 */
#include "app/shell/MainActionStates.h"

#include "app/shell/Module.h"
#include "data/ui/frmDataView.h"
#include "forms/frmBaseDataView.h"

TActiveModuleState TActiveModuleState::Of(const TModule* Module)
{
    TActiveModuleState state;
    if (!Module)
        return state;
    state.Present = true;
    state.Title = Module->Title();
    if (const auto* view = qobject_cast<const TfrmBaseDataView*>(Module->Module())) {
        state.DataView = true;
        state.Busy = view->Busy();
        state.Empty = view->IsEmpty();
        state.Connected = view->Connected();
    }
    // Set apart from DataView, so a form that only contains a data view still enables the picture
    // command.
    state.Chart = ChartViewOf(Module->Module()) != nullptr;
    return state;
}

TfrmDataView* TActiveModuleState::ChartViewOf(QObject* Form)
{
    if (!Form)
        return nullptr;
    if (auto* view = qobject_cast<TfrmDataView*>(Form))
        return view;
    return Form->findChild<TfrmDataView*>();
}

TMainActionStates TMainActionStates::Decide(const TActiveModuleState& Active, int ModuleCount,
                                            const TMainActionTexts& Texts)
{
    TMainActionStates states;
    states.CloseEnabled = ModuleCount > 0;
    states.CloseAllEnabled = ModuleCount > 0;
    const bool connected = Active.Present && Active.DataView && Active.Connected;
    if (Active.Present) {
        states.DataEnabled = Active.DataView && !Active.Busy && !Active.Empty;
        states.PictureEnabled = Active.Chart && !Active.Busy;
        states.CloseCaption = Texts.Close + QStringLiteral(" - ") + TModule::EscapeMnemonic(Active.Title);
        // With three open modules the caption is the CloseAll word followed by "(3)".
        states.CloseAllCaption = Texts.CloseAll + QLatin1Char('(') + QString::number(ModuleCount) + QLatin1Char(')');
    } else {
        states.CloseCaption = Texts.Close;
        states.CloseAllCaption = Texts.CloseAll;
    }
    if (connected) {
        states.StatusBarTag = 1;
        states.ConnectionText = Active.Title + QLatin1Char(' ') + Texts.Connected;
    } else {
        states.StatusBarTag = 0;
        states.ConnectionText = Texts.Disconnected;
    }
    return states;
}

QColor TMainActionStates::ConnectionColor(int StatusBarTag)
{
    // Any tag other than 0 counts as connected.
    return StatusBarTag == 0 ? QColor(Qt::red) : QColor(0, 128, 0);
}
