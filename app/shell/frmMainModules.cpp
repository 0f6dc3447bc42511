// The main window's side of its module registry: work forms created on first use, each in its
// own closable tab (or directly in the client panel with tabs off), shown again instead of
// opened twice, closed one at a time or all together. Which module is meant and their order
// are the registry's (TModuleRegistry).

#include "app/shell/Module.h"
#include "app/shell/ShellArtwork.h"
#include "app/shell/ShellSettings.h"
#include "app/shell/frmMain.h"
#include "common/ErrorReports.h"
#include "data/ui/ChartInteraction.h"
#include "data/ui/frmDataView.h"
#include "forms/frmBaseDataView.h"

#include <QAction>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>

QString TfrmMain::EscapeMnemonic(const QString& Text)
{
    return TModule::EscapeMnemonic(Text);
}

TModule* TfrmMain::OpenModule(const QString& ModuleName, const TFormClass& FormClass, const QString& InitParams,
                              int ImageIndex)
{
    TModule* module = GetModule(ModuleName);
    if (!module) {
        if (!FormClass)
            return nullptr;
        QWidget* sheet = nullptr;
        TfrmBase* form = nullptr;
        if (FRequiredModuleTab) {
            sheet = NewTabSheet();
            try {
                form = FormClass(sheet, sheet);
            } catch (...) {
                delete sheet;
                throw;
            }
        } else {
            form = FormClass(this, pnlClient);
        }
        auto* business = qobject_cast<TfrmBusiness*>(form);
        if (!business) {
            delete form;
            delete sheet;
            return nullptr;
        }
        business->SetDialogs(FFormDialogs);
        business->SetFreeMainFormRef(TNotifyEvent(this, &TfrmMain::ModuleFormClosed));
        std::unique_ptr<TModule> created = TModuleRegistry::MakeModule(ModuleName, business, InitParams, ImageIndex);
        if (sheet)
            pcModules->setTabText(pcModules->indexOf(sheet), EscapeMnemonic(created->Title()));
        if (auto* view = qobject_cast<TfrmDataView*>(business); view && view->Interaction())
            connect(view->Interaction(), &TDataViewInteraction::documentTitleChanged, this,
                    [this] { UpdateDocumentCaption(); });
        FollowDataFiles(business);
        module = FModules.Add(std::move(created));
        RestoreSplitters(module);
        ModuleCreated(module);
    }
    ShowModule(module);
    return module;
}

void TfrmMain::FollowDataFiles(QWidget* Form)
{
    // The module's own view and the one a measuring form holds: however a file was opened or
    // saved there (the window's commands, the view's buttons), it is a recent file at once.
    QList<TfrmDataView*> views = Form->findChildren<TfrmDataView*>();
    if (auto* view = qobject_cast<TfrmDataView*>(Form))
        views.prepend(view);
    for (TfrmDataView* view : views) {
        connect(view, &TfrmDataView::dataOpened, this, [this](const QString& file) { NoteRecentFile(file); });
        connect(view, &TfrmDataView::dataSaved, this, [this](const QString& file, int) { NoteRecentFile(file); });
    }
}

TModule* TfrmMain::OpenRecoveryModule()
{
    // A module of its own: the recovered readings do not mix with files opened meanwhile.
    ++FRecoveryModules;
    const QString name = FRecoveryModules == 1 ? QStringLiteral("actRecover")
                                               : QStringLiteral("actRecover%1").arg(FRecoveryModules);
    TModule* module = OpenDataViewModule(name);
    if (!module || !module->Module())
        return module;
    const QString title = GetLanguages(QStringLiteral("String.RecoveredTitle"), QStringLiteral("Recovered readings"));
    module->SetTitle(title);
    if (QWidget* page = module->Module()->parentWidget(); page && pcModules->indexOf(page) >= 0)
        pcModules->setTabText(pcModules->indexOf(page), EscapeMnemonic(title));
    return module;
}

void TfrmMain::ShowModule(TModule* M)
{
    if (!M)
        return;
    PromoteModule(M);
    M->Show();
    ActivateModuleTab(M);
    imgClient->hide();
    UpdateDocumentCaption();
}

void TfrmMain::UpdateDocumentCaption()
{
    const TModule* module = GetActiveModule();
    const auto* view = module ? qobject_cast<const TfrmDataView*>(module->Module()) : nullptr;
    const QString files = view && view->Interaction() ? view->Interaction()->DocumentTitle() : QString();
    SetCaption(files.isEmpty() ? FTitle : FTitle + QStringLiteral(" - ") + files);
}

void TfrmMain::PromoteModule(TModule* M)
{
    FModules.Promote(M);
}

void TfrmMain::ActivateModuleTab(TModule* M)
{
    if (!M || !M->Module())
        return;
    QWidget* page = M->Module()->parentWidget();
    const int index = page ? pcModules->indexOf(page) : -1;
    if (index < 0)
        return;
    pcModules->setCurrentIndex(index);
    if (pcModules->isHidden())
        pcModules->show();
}

QWidget* TfrmMain::NewTabSheet()
{
    auto* sheet = new QWidget(this);
    sheet->setObjectName(QStringLiteral("TabSheet%1").arg(pcModules->count()));
    pcModules->addTab(sheet, QString());
    return sheet;
}

TModule* TfrmMain::GetActiveModule() const
{
    return FModules.Active(FRequiredModuleTab && pcModules->count() > 0 ? pcModules->currentWidget() : nullptr);
}

TModule* TfrmMain::FindModuleByForm(QWidget* Control) const
{
    return FModules.ByForm(Control);
}

TfrmBaseDataView* TfrmMain::DataViewOf(const TModule* M) const
{
    return M ? qobject_cast<TfrmBaseDataView*>(M->Module()) : nullptr;
}

bool TfrmMain::CheckModulesIdle(const QList<TModule*>& Modules)
{
    for (TModule* module : Modules)
        if (TfrmBaseDataView* view = DataViewOf(module); view && view->Busy()) {
            view->CheckBusy();
            return false;
        }
    return true;
}

bool TfrmMain::CheckModulesClosable(const QList<TModule*>& Modules)
{
    // A data view that loads, saves or exports a file keeps the event loop running inside that
    // work; destroying it then would pull the form away under its own feet. A running
    // measurement or import is closed all the same: it stops.
    for (TModule* module : Modules) {
        QWidget* form = module->Module();
        if (!form)
            continue;
        QList<TfrmDataView*> views = form->findChildren<TfrmDataView*>();
        if (auto* view = qobject_cast<TfrmDataView*>(form))
            views.prepend(view);
        for (TfrmDataView* view : views)
            if (view->Busy()) {
                view->CheckBusy();
                return false;
            }
    }
    return true;
}

void TfrmMain::CloseModule(TModule* M)
{
    if (!M || !FModules.Contains(M))
        return;
    QWidget* sheet = nullptr;
    if (M->Module()) {
        QWidget* parent = M->Module()->parentWidget();
        if (parent && pcModules->indexOf(parent) >= 0)
            sheet = parent;
    }
    StoreSplitters(M);
    // Taking the entry out first: the form's destruction may call back into the registry.
    FModules.Take(M).reset();
    if (TModule* last = FModules.Last()) {
        ShowModule(last);
        delete sheet;
    } else {
        ShowEmptyClient();
    }
    LiveTabsChanged();
}

void TfrmMain::CloseAllModules()
{
    for (TModule* module : FModuleList)
        StoreSplitters(module);
    FModules.TakeAll().clear();
    ShowEmptyClient();
}

void TfrmMain::ShowEmptyClient()
{
    FreeAllTabSheets();
    pcModules->hide();
    SetCaption(FTitle);
    imgClient->show();
}

void TfrmMain::FreeAllTabSheets()
{
    for (int i = pcModules->count() - 1; i >= 0; --i)
        delete pcModules->widget(i);
}

void TfrmMain::ModuleFormClosed(QObject* Sender)
{
    // Called from inside the form's own close handling: the module (and with it the form) is
    // closed once that has returned.
    const QPointer<QObject> sender(Sender);
    QTimer::singleShot(0, this, [this, sender] {
        const QList<TModule*> modules = FModuleList;
        for (TModule* module : modules)
            if (!module->Module() || module->Module() == sender.data()) {
                CloseModule(module);
                break;
            }
        ActionListUpdate();
    });
}

void TfrmMain::pcModulesChange(int)
{
    ActivateModuleTab(GetActiveModule());
    UpdateDocumentCaption();
}

void TfrmMain::pcModulesClose(int Index)
{
    // The close button of a tab closes the module of THAT tab, which need not be the active one.
    TModule* module = FModules.OnPage(pcModules->widget(Index));
    if (module && CheckModulesClosable({module}))
        CloseModule(module);
}

TModule* TfrmMain::GetModule(const QString& AModuleName) const
{
    return FModules.Get(AModuleName);
}

TModule* TfrmMain::GetModuleByClassName(const QString& AClassName, const QString& AInitParams) const
{
    return FModules.ByClassName(AClassName, AInitParams);
}

void TfrmMain::RestoreSplitters(TModule* M)
{
    if (!M || !M->Module())
        return;
    const QString formClass = QString::fromLatin1(M->Module()->metaObject()->className());
    const QList<QSplitter*> splitters = M->Module()->findChildren<QSplitter*>();
    for (QSplitter* splitter : splitters) {
        if (splitter->objectName().isEmpty())
            continue;
        const QByteArray state = TShellSettings::SplitterState(formClass, splitter->objectName());
        if (!state.isEmpty())
            splitter->restoreState(state);
    }
}

void TfrmMain::StoreSplitters(TModule* M)
{
    if (!M || !M->Module())
        return;
    const QString formClass = QString::fromLatin1(M->Module()->metaObject()->className());
    const QList<QSplitter*> splitters = M->Module()->findChildren<QSplitter*>();
    try {
        for (QSplitter* splitter : splitters)
            if (!splitter->objectName().isEmpty())
                TShellSettings::SetSplitterState(formClass, splitter->objectName(), splitter->saveState());
    } catch (const std::exception& error) {
        // Closing goes on; the refused save is shown by the general error handler.
        ErrorReports::Post(QString::fromLocal8Bit(error.what()));
    }
}
