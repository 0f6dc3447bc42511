#pragma once

#include <QColor>
#include <QString>

#include <memory>

class QObject;
class TModule;
class TfrmDataView;

// The module in front as the commands of the main window see it.
struct TActiveModuleState
{
    bool Present = false; // a module is in front
    QString Title;
    bool DataView = false; // its form is a data view; the flags below are that view's
    bool Busy = false;
    bool Empty = true;
    bool Connected = false;
    bool Chart = false; // its form is or holds a data view, which has a chart

    // The state of Module; nothing present for null.
    static TActiveModuleState Of(const TModule* Module);
    // The data view whose chart a form shows: the form itself or the one it holds; null for none.
    static TfrmDataView* ChartViewOf(QObject* Form);

    bool operator==(const TActiveModuleState&) const = default;
};

// What the commands of the main window were last decided from: the module in front, the number
// of modules, whether a live form holds readings, and the language section whose words they
// show. The window's idle-time update asks it and redoes the commands only when it changed,
// not five times a second while a run goes on.
class TMainActionInputs
{
public:
    // Notes the inputs; true when they differ from those noted last (always the first time).
    bool Changed(const TActiveModuleState& Active, int ModuleCount, bool AnyReadings, std::shared_ptr<const void> Words)
    {
        TInputs now{Active, ModuleCount, AnyReadings, std::move(Words)};
        if (FNoted && now == FLast)
            return false;
        FLast = std::move(now);
        FNoted = true;
        return true;
    }
    // The next Changed() says true whatever it is given.
    void Forget() { FNoted = false; }

private:
    struct TInputs
    {
        TActiveModuleState Active;
        int ModuleCount = 0;
        bool AnyReadings = false;
        std::shared_ptr<const void> Words; // held, so that its address is never another's
        bool operator==(const TInputs&) const = default;
    };
    TInputs FLast;
    bool FNoted = false;
};

// The words the close commands and the connection panel are made of, in the language in force.
struct TMainActionTexts
{
    QString Close;
    QString CloseAll;
    QString Connected;
    QString Disconnected;
};

// What the commands of the main window show: which are enabled, how the close commands read,
// and what the connection panel of the status bar says, for the module in front and the
// number of open modules.
class TMainActionStates
{
public:
    static TMainActionStates Decide(const TActiveModuleState& Active, int ModuleCount, const TMainActionTexts& Texts);
    // Panel 0 is green while the module in front is connected (tag 1), else red.
    static QColor ConnectionColor(int StatusBarTag);

    bool CloseEnabled = false;
    bool CloseAllEnabled = false;
    QString CloseCaption;
    QString CloseAllCaption;
    // Save, Export and Print: a data view in front that holds readings and is not busy.
    bool DataEnabled = false;
    // "Save chart as picture": a chart in front whose view is not busy.
    bool PictureEnabled = false;
    // 1 while the module in front reports a connection, else 0.
    int StatusBarTag = 0;
    QString ConnectionText;
};
