// Several thermometers in one window: further live measurement tabs, each on a port of its own,
// the guard against two measurements on one port, the overview of every live measurement and
// saving the readings of all of them at once.

#include "app/shell/Module.h"
#include "app/shell/ShellSettings.h"
#include "app/shell/frmMain.h"
#include "app/shell/frmPortChoice.h"
#include "app/shell/frmSaveAll.h"
#include "data/core/CurveNotes.h"
#include "data/core/LabFile.h"
#include "data/core/MeasureTable.h"
#include "data/ui/ChartNotes.h"
#include "data/ui/frmDataView.h"
#include "device/core/ComPortMap.h"
#include "device/ui/frmOverview.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "live/core/LiveRun.h"
#include "localization/ui/PublicHelper.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTabWidget>

namespace {

// Prefix of a live measurement's module name. The port number is appended to it, so each port gets
// a module name of its own; port 4, for example, gives "actNewMeasurement.COM4".
const QString kLiveModulePrefix = QStringLiteral("actNewMeasurement.COM");

// The live measurement form that a module holds. Null when the module is null or holds a form of
// another kind.
TfrmRealTimeMeasure* LiveFormOf(const TModule* module)
{
    return module ? qobject_cast<TfrmRealTimeMeasure*>(module->Module()) : nullptr;
}

// A port name and label as a file name: characters no file system takes become "_".
QString FileNameOf(const QString& name)
{
    QString file = name;
    // Each listed character and each control character below code 32 becomes "_", so "A/B" gives
    // "A_B.lab".
    for (QChar& c : file)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    // Blanks at either end are cut before the suffix is added.
    return file.trimmed() + QStringLiteral(".lab");
}

} // namespace

// A form without a port of its own keeps its caption as it is. Otherwise the port name follows
// after " - ": caption "Measurement" with port name P gives "Measurement - P".
QString TfrmMain::LiveTitle(const TfrmRealTimeMeasure& Form)
{
    if (!Form.HasOwnPort())
        return Form.Caption();
    return Form.Caption() + QStringLiteral(" - ") + Form.PortName();
}

QList<TfrmRealTimeMeasure*> TfrmMain::LiveForms() const
{
    // With tabs on, the modules come in tab order first. Those in FModuleList that have no tab
    // follow, and no module is taken twice. Only modules whose form is a live measurement are
    // kept.
    QList<TModule*> modules;
    if (FRequiredModuleTab) {
        for (int i = 0; i < pcModules->count(); ++i)
            if (TModule* module = FModules.OnPage(pcModules->widget(i)))
                modules << module;
    }
    for (TModule* module : FModuleList)
        if (!modules.contains(module))
            modules << module;
    QList<TfrmRealTimeMeasure*> forms;
    for (const TModule* module : modules)
        if (TfrmRealTimeMeasure* live = LiveFormOf(module))
            forms << live;
    return forms;
}

// Returns the title of the first live form on Port other than Except, or an empty string when
// there is none. Callers treat any non-empty result as "port taken". With MeasuringOnly set, a tab
// that is open on the port but not measuring does not count.
QString TfrmMain::LiveTabOnPort(int Port, const QObject* Except, bool MeasuringOnly) const
{
    for (TfrmRealTimeMeasure* live : LiveForms()) {
        if (live == Except || live->Port() != Port || (MeasuringOnly && !live->Measuring()))
            continue;
        const TModule* module = FModules.ByForm(live);
        // The module's title is used when the form is registered; otherwise the title is built
        // from the form itself.
        return module ? module->Title() : LiveTitle(*live);
    }
    return {};
}

TModule* TfrmMain::OpenMeasurement(int Port, const QString& Label)
{
    // A port number of zero or below opens nothing and shows no message.
    if (Port <= 0)
        return nullptr;
    // Any tab on the port refuses a new one here, measuring or not. This is stricter than the
    // start guard set in ModuleCreated.
    const QString other = LiveTabOnPort(Port, nullptr, false);
    if (!other.isEmpty()) {
        TPublicHelper::MessageBox(Dialogs(),
                                  FormatLanguages(QStringLiteral("Message.PortAlreadyOpen"),
                                                  QStringLiteral("COM%d is already measured in the tab \"%s\"; no "
                                                                 "second measurement is opened on it."),
                                                  {QString::number(Port), other}),
                                  TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
        return nullptr;
    }
    // Null when no form class is available for the action; nothing is opened then.
    const TFormClass formClass = AvailableFormClass(QStringLiteral("actRealTimeMeasure"), actNewMeasurement);
    if (!formClass)
        return nullptr;
    // The form learns its port before it is shown, so the title, the guard and the overview
    // all know it.
    const TFormClass onPort = [formClass, Port, Label](QWidget* AOwner, QWidget* ADockParent) -> TfrmBase* {
        TfrmBase* form = formClass(AOwner, ADockParent);
        if (auto* live = qobject_cast<TfrmRealTimeMeasure*>(form))
            live->SetPort(Port, Label);
        return form;
    };
    // The module name depends on the port, so GetModule inside OpenModule finds a tab already open
    // for that name instead of opening a second one.
    TModule* module = OpenModule(kLiveModulePrefix + QString::number(Port), onPort, QString(),
                                 actRealTimeMeasure->property("ImageIndex").toInt());
    // All live titles are redone, because the new form now has its own port and its title gains
    // the port name.
    RetitleLiveModules();
    LiveTabsChanged();
    return module;
}

void TfrmMain::RetitleLiveModules()
{
    for (TModule* module : FModuleList) {
        TfrmRealTimeMeasure* live = LiveFormOf(module);
        if (!live || !live->HasOwnPort())
            continue; // the first tab keeps its title as it always had
        module->SetTitle(LiveTitle(*live));
        // The tab text changes only when the form sits on a page of pcModules, that is, with tabs
        // on.
        if (QWidget* page = live->parentWidget(); page && pcModules->indexOf(page) >= 0)
            pcModules->setTabText(pcModules->indexOf(page), EscapeMnemonic(module->Title()));
    }
    LiveTabsChanged();
}

void TfrmMain::ModuleCreated(TModule* M)
{
    // Every thermometer form (measurement, import) opens this session's ports too.
    if (auto* device = qobject_cast<TfrmDeviceDataView*>(M ? M->Module() : nullptr))
        device->SetSessionPorts([this] { return FSessionPorts; });
    // The guard runs when a tab starts measuring. It passes the form itself as Except, so its own
    // port never refuses it, and it counts only tabs that are measuring. Through the QPointer, a
    // destroyed form becomes a null Except instead of a dangling one.
    if (TfrmRealTimeMeasure* live = LiveFormOf(M)) {
        // Whichever tab starts, a port another tab measures on is refused.
        const QPointer<TfrmRealTimeMeasure> guarded(live);
        live->SetPortGuard([this, guarded](int port) { return LiveTabOnPort(port, guarded.data(), true); });
        LiveTabsChanged();
    } else if (auto* overview = qobject_cast<TfrmOverview*>(M ? M->Module() : nullptr)) {
        // The overview does not get a fixed list; it asks for the sources through OverviewSources
        // each time it needs them.
        overview->SetSourceList([this] { return OverviewSources(); });
    }
}

QList<TOverviewSource> TfrmMain::OverviewSources() const
{
    QList<TOverviewSource> sources;
    // One source per live form, in the order LiveForms gives, named by its port name.
    for (TfrmRealTimeMeasure* live : LiveForms())
        sources << TOverviewSource{live, live->PortName()};
    return sources;
}

void TfrmMain::LiveTabsChanged()
{
    // While the main window is being destroyed, the overview is not notified.
    if (FDestroying)
        return;
    const TModule* module = GetModule(QStringLiteral("actOverview"));
    if (auto* overview = module ? qobject_cast<TfrmOverview*>(module->Module()) : nullptr)
        overview->SourcesChanged();
}

// Preselects a port for the dialog by walking the available ports in list order and skipping those
// a tab is on. Example: ports 1, 2, 3, 5, options port 2, tabs on 2 and 3. Port 1 becomes
// firstFree, ports 2 and 3 are skipped, and port 5 is above 2, so 5 is chosen.
void TfrmMain::actNewMeasurementExecute()
{
    int port = 0;
    QString label;
    // The first port after the options' one that no tab is on comes chosen (thermometers are
    // usually mapped one after another), else the first free one.
    const QList<TComPort> ports = TComPortMap::AvailablePorts(FSessionPorts);
    const int options = Options().SerialPort;
    int current = options;
    int firstFree = 0;
    for (const TComPort& candidate : ports) {
        if (!LiveTabOnPort(candidate.Number, nullptr, false).isEmpty())
            continue;
        if (firstFree == 0)
            firstFree = candidate.Number;
        if (candidate.Number > options) {
            current = candidate.Number;
            break;
        }
    }
    // Nothing free lies above the options port. If the options port itself is taken, the first
    // free port is used: ports 1 and 2, options port 2 taken, gives 1. If the options port is
    // free, it stays.
    if (current == options && firstFree != 0 && !LiveTabOnPort(options, nullptr, false).isEmpty())
        current = firstFree;
    // On cancel, or when no port is chosen, Ask returns false and nothing opens.
    if (!TfrmPortChoice::Ask(this, ports, current, port, label))
        return;
    OpenMeasurement(port, label);
}

void TfrmMain::actOverviewExecute()
{
    OpenModuleCommand("actOverview", actOverview);
}

void TfrmMain::actSaveAllExecute()
{
    // Stops as soon as one live form holds readings.
    bool any = false;
    for (const TfrmRealTimeMeasure* live : LiveForms())
        any = any || !live->IsEmpty();
    if (!any) {
        TPublicHelper::MessageBox(Dialogs(),
                                  GetLanguages(QStringLiteral("Message.NoMeasurementToSave"),
                                               QStringLiteral("No live measurement holds readings to save.")),
                                  TPublicHelper::MB_OK | TPublicHelper::MB_ICONINFORMATION);
        return;
    }
    TfrmSaveAll::TTarget target = TfrmSaveAll::TTarget::Folder;
    QString path;
    // A single file is chosen as a data file with the "*.lab" filter. A folder is chosen starting
    // in the last folder used.
    const auto browse = [this](TfrmSaveAll::TTarget kind) {
        if (kind == TfrmSaveAll::TTarget::OneFile)
            return ChooseDataFile(this, true, QStringLiteral("*.lab"));
        return QFileDialog::getExistingDirectory(this, QString(), TShellSettings::LastFolder());
    };
    if (!TfrmSaveAll::Ask(this, browse, target, path))
        return;
    // The result is not needed here; SaveAllMeasurements reports its own failures.
    SaveAllMeasurements(target == TfrmSaveAll::TTarget::OneFile, path);
}

bool TfrmMain::SaveAllMeasurements(bool OneFile, const QString& Path)
{
    // Only forms that hold readings take part. With none, or with an empty Path, the function
    // returns false without a message.
    QList<TfrmRealTimeMeasure*> forms;
    for (TfrmRealTimeMeasure* live : LiveForms())
        if (!live->IsEmpty())
            forms << live;
    if (forms.isEmpty() || Path.isEmpty())
        return false;
    const auto tell = [this](const QString& text) {
        TPublicHelper::MessageBox(Dialogs(), text, TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
    };
    const auto replace = [this](const QStringList& existing) {
        if (existing.isEmpty())
            return true;
        return TPublicHelper::MessageBox(
                   Dialogs(),
                   FormatLanguages(QStringLiteral("Message.SaveAllReplacePrompt"),
                                   QStringLiteral("These files already exist: %s. Do you want to replace them?"),
                                   {existing.join(QStringLiteral(", "))}),
                   TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONQUESTION)
               == TPublicHelper::IDYES;
    };

    // The files and the tables they take; a measurement's readings as they are at this moment
    // (a reading arriving later goes to its tab and journal as usual).
    QStringList files;
    if (OneFile) {
        QString file = Path;
        // The suffix is added only when there is none: "run" becomes "run.lab", while "run.txt"
        // stays as it is.
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".lab");
        files << QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    } else {
        const QDir folder(Path);
        // Missing parent folders are made as well. If the folder cannot be made, nothing is
        // written.
        if (!folder.exists() && !QDir().mkpath(Path)) {
            tell(FormatLanguages(QStringLiteral("Message.SaveAllNoFolder"),
                                 QStringLiteral("The folder %s cannot be made; nothing was saved."),
                                 {QDir::toNativeSeparators(Path)}));
            return false;
        }
        // In folder mode there is one file per form, named after its port name.
        for (const TfrmRealTimeMeasure* live : forms)
            files << QDir::toNativeSeparators(folder.absoluteFilePath(FileNameOf(live->PortName())));
    }
    QStringList existing;
    for (const QString& file : files)
        if (QFileInfo::exists(file))
            existing << file;
    // One question covers all existing files. Answering No writes nothing and returns false.
    if (!replace(existing))
        return false;

    QStringList failed;
    QStringList notesFailed;
    // The notes and alarms of the readings go beside each file written.
    const auto saveNotes = [&notesFailed](const QString& file, const TCurveNotes& notes) {
        QString error;
        // The notes' rows map one to one onto the file's rows.
        if (!notes.WriteSidecar(
                QDir::fromNativeSeparators(file), [](int row) { return row; }, error))
            notesFailed << error;
    };
    QList<TfrmRealTimeMeasure*> saved;
    if (OneFile) {
        TMeasureTable all;
        TCurveNotes notes;
        // The forms' tables are joined into one table, and each form's index becomes the group of
        // its rows.
        for (int g = 0; g < forms.size(); ++g) {
            const TMeasureTable& table = forms[g]->GetDataView()->Table();
            // Notes are merged with the number of rows already collected as the offset, before
            // this form's rows are appended. If the first form has 10 rows, the second form's note
            // on row 2 lands on row 12.
            notes.Merge(forms[g]->GetDataView()->Notes()->Notes(), all.RecordCount());
            for (int row = 0; row < table.RecordCount(); ++row)
                all.Append(table.Unit(row), table.Ems(row), table.Date(row), table.Time(row), table.MeaValue(row), g);
        }
        const TLabFile::TSaveResult result = TLabFile::Save(QDir::fromNativeSeparators(files[0]), all, -1);
        if (result.Ok()) {
            // In the single file, success or failure counts for all forms together.
            saved = forms;
            saveNotes(files[0], notes);
        } else {
            failed << files[0] + QStringLiteral(": ") + result.ErrorText;
        }
    } else {
        // Each file is saved independently, so one failure does not stop the others.
        for (int i = 0; i < forms.size(); ++i) {
            const TLabFile::TSaveResult result = TLabFile::Save(QDir::fromNativeSeparators(files[i]),
                                                                forms[i]->GetDataView()->Table(), -1);
            if (result.Ok()) {
                saved << forms[i];
                saveNotes(files[i], forms[i]->GetDataView()->Notes()->Notes());
            } else {
                failed << files[i] + QStringLiteral(": ") + result.ErrorText;
            }
        }
    }
    // Notes that could not be written are reported, but the readings still count as saved.
    if (!notesFailed.isEmpty())
        tell(FormatLanguages(QStringLiteral("Message.SaveAllNotesFailed"),
                             QStringLiteral("The readings are saved, but their notes and alarms are not: %s"),
                             {notesFailed.join(QStringLiteral("; "))}));
    // A measurement that no longer runs and whose every reading is now in a file needs its
    // journal no more; a running one keeps writing its own until it is saved or cleared.
    for (TfrmRealTimeMeasure* live : saved)
        if (!live->Measuring() && live->LiveRun())
            live->LiveRun()->DiscardJournals();
    // Only a single file that was saved becomes a recent file.
    if (OneFile && failed.isEmpty())
        NoteRecentFile(files[0]);
    // False when any file failed, even though the other files were written.
    if (!failed.isEmpty()) {
        tell(FormatLanguages(QStringLiteral("Message.SaveAllFailed"),
                             QStringLiteral("These measurements were not saved: %s"),
                             {failed.join(QStringLiteral("; "))}));
        return false;
    }
    return true;
}
