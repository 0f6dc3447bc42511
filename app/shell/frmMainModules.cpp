// The module registry of the main window: work forms created on first use, each in its own
// closable tab (or directly in the client panel with tabs off), shown again instead of opened
// twice, closed one at a time or all together.

#include "app/shell/Module.h"
#include "app/shell/ShellArtwork.h"
#include "app/shell/ShellSettings.h"
#include "app/shell/frmMain.h"
#include "common/ErrorReports.h"
#include "data/ui/ChartInteraction.h"
#include "data/ui/frmDataView.h"
#include "forms/frmBaseDataView.h"
#include "localization/core/TextUtils.h"

#include <QAction>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>

QString TfrmMain::EscapeMnemonic(const QString& Text)
{
    // "Data View & Analyze" shows as written.
    return QString(Text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

TModule* TfrmMain::OpenModule(const QString& ModuleName, const TFormClass& FormClass, const QString& InitParams,
                              int ImageIndex)
{
    TModule* module = GetModule(ModuleName);
    if (!module) {
        if (!FormClass)
            return nullptr;
        auto created = std::make_unique<TModule>();
        created->SetName(ModuleName);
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
        created->WriteModule(business);
        business->SetFreeMainFormRef(TNotifyEvent(this, &TfrmMain::ModuleFormClosed));
        created->SetImageIndex(ImageIndex);
        created->WriteInitParams(InitParams);
        business->SetInitParams(created->InitParams());
        if (created->Title().isEmpty())
            created->SetTitle(business->Caption());
        if (sheet)
            pcModules->setTabText(pcModules->indexOf(sheet), EscapeMnemonic(created->Title()));
        if (auto* view = qobject_cast<TfrmDataView*>(business); view && view->Interaction())
            connect(view->Interaction(), &TDataViewInteraction::documentTitleChanged, this,
                    [this] { UpdateDocumentCaption(); });
        FollowDataFiles(business);
        module = created.get();
        FModules[ModuleName] = std::move(created);
        RestoreSplitters(module);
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
    FModuleList.removeAll(M);
    FModuleList.append(M);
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
    if (FRequiredModuleTab && pcModules->count() > 0) {
        if (QWidget* page = pcModules->currentWidget()) {
            const QList<QWidget*> controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            if (!controls.isEmpty())
                return FindModuleByForm(controls.constFirst());
        }
    }
    return FModuleList.isEmpty() ? nullptr : FModuleList.constLast();
}

TModule* TfrmMain::FindModuleByForm(QWidget* Control) const
{
    for (TModule* module : FModuleList)
        if (module->Module() == Control)
            return module;
    return nullptr;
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
    if (!M || !FModuleList.contains(M))
        return;
    QWidget* sheet = nullptr;
    if (M->Module()) {
        QWidget* parent = M->Module()->parentWidget();
        if (parent && pcModules->indexOf(parent) >= 0)
            sheet = parent;
    }
    StoreSplitters(M);
    FModuleList.removeAll(M);
    // Taking the entry out first: the form's destruction may call back into the registry.
    auto found = FModules.find(M->Name());
    std::unique_ptr<TModule> owned;
    if (found != FModules.end()) {
        owned = std::move(found->second);
        FModules.erase(found);
    }
    owned.reset();
    if (!FModuleList.isEmpty()) {
        ShowModule(FModuleList.constLast());
        delete sheet;
    } else {
        ShowEmptyClient();
    }
}

void TfrmMain::CloseAllModules()
{
    for (TModule* module : FModuleList)
        StoreSplitters(module);
    std::map<QString, std::unique_ptr<TModule>> modules;
    modules.swap(FModules);
    FModuleList.clear();
    modules.clear();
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
    QWidget* page = pcModules->widget(Index);
    if (!page)
        return;
    const QList<QWidget*> controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    TModule* module = controls.isEmpty() ? nullptr : FindModuleByForm(controls.constFirst());
    if (module && CheckModulesClosable({module}))
        CloseModule(module);
}

TModule* TfrmMain::GetModule(const QString& AModuleName) const
{
    const auto found = FModules.find(AModuleName);
    return found == FModules.end() ? nullptr : found->second.get();
}

TModule* TfrmMain::GetModuleByClassName(const QString& AClassName, const QString& AInitParams) const
{
    TModule* result = nullptr;
    for (const auto& entry : FModules) {
        TModule* module = entry.second.get();
        if (!module->Module()
            || QString::fromLatin1(module->Module()->metaObject()->className()).compare(AClassName, Qt::CaseInsensitive)
                   != 0)
            continue;
        if (AInitParams.isEmpty())
            return module;
        if (module->InitParams().isEmpty())
            continue;
        const int n = TextUtils::GetSeparatorCount(AInitParams, QStringLiteral(";"), false);
        if (n < 0)
            continue;
        for (int i = 0; i <= n; ++i) {
            const QString key = TextUtils::GetSubTextName(AInitParams, i);
            const QString value = TextUtils::GetSubTextValue(AInitParams, i);
            if (TextUtils::GetParamValue(module->InitParams(), key).compare(value, Qt::CaseInsensitive) == 0) {
                result = module;
                break;
            }
        }
    }
    return result;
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
