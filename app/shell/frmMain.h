#pragma once

#include "app/shell/MainActionStates.h"
#include "app/shell/ModuleRegistry.h"
#include "device/core/ComPortMap.h"
#include "forms/frmBusiness.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class TfrmBaseDataView;
class TfrmRealTimeMeasure;
struct TOverviewSource;
class TLanguageMenu;
class TQtTranslations;
namespace UserManual {
enum class TTopic;
}
class TModule;
class TStatusPanel;
class TClientPicture;
class TDemoThermometer;
class TUserDialogs;
class TOptionsDraft;

// The main window: menus and tool bar with every command, the client area whose work forms
// ("modules") sit in closable tabs (or directly in the client panel with tabs off), the status
// bar with the connection state of the active module, the temperature unit and the company
// name, and the language menu. It drives every module through the data view contract only.
// What is decided lives with its collaborators: the module registry (TModuleRegistry), the
// language menu (TLanguageMenu) and the command states (TMainActionStates); the window wires
// their answers to its widgets.
class TfrmMain : public TfrmBusiness
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmMain() override;

    // --- Module registry ------------------------------------------------------------------
    // The module stored under exactly AModuleName; null when none.
    TModule* GetModule(const QString& AModuleName) const;
    // The module whose form is of class AClassName (letter case ignored) and, when AInitParams
    // is not empty, whose own parameters share one of its pairs (values without regard to case).
    TModule* GetModuleByClassName(const QString& AClassName, const QString& AInitParams) const;
    // The active module: the one of the active tab, or with tabs off the last one shown.
    TModule* GetActiveModule() const;
    // Open modules, the most recently shown last.
    const QList<TModule*>& GetModuleList() const { return FModules.List(); }
    int ModuleCount() const { return FModules.Count(); }
    bool RequiredModuleTab() const { return FRequiredModuleTab; }

    // Selection of another tab; the close button of the tab at Index.
    void pcModulesChange(int Index);
    void pcModulesClose(int Index);

    // --- Commands -------------------------------------------------------------------------
    // Recomputes enable states, the close captions and the connection panel.
    void ActionListUpdate();
    // Opens every .lab file of FileNames into the data view module (command line, drops and
    // the recent files list). True when at least one was opened.
    bool OpenFiles(const QStringList& FileNames);
    // Offers the readings measurements left behind (journals nobody holds) in one dialog: the
    // sessions chosen Open go into one new data view module, one data group each, and their
    // journals are held until that view has saved all its records (then they are removed) or
    // closes (then they stay for the next start); Discard removes a journal, Later leaves it.
    // No dialog when there is nothing to offer. Returns the new module, null when none was made.
    TModule* OfferRecovery();

    // --- Several thermometers -----------------------------------------------------------------
    // Opens a live measurement tab on COM<Port>, named by the port and Label ("Real time measure
    // - COM4 Oven"), and shows it. Refused with a message naming the port and the tab, and null,
    // when a live tab is already on that port.
    TModule* OpenMeasurement(int Port, const QString& Label);
    // The live measurement forms open, in the order of their tabs (with tabs off, as shown).
    QList<TfrmRealTimeMeasure*> LiveForms() const;
    // The title of the live tab on COM<Port> other than Except's; empty when there is none.
    // MeasuringOnly: only a tab that is measuring counts.
    QString LiveTabOnPort(int Port, const QObject* Except, bool MeasuringOnly) const;
    // Writes the readings of every live measurement that holds any: into one .lab file (the
    // measurements one after another, in tab order), or into the folder Path, one
    // "<port> <label>.lab" each. Asks before replacing files; tells what failed. True when
    // everything was written.
    bool SaveAllMeasurements(bool OneFile, const QString& Path);

    // --- Demo thermometer ---------------------------------------------------------------------
    // Help -> Demo thermometer starts the simulator that ships with the program on a link in a
    // private temporary folder, gives it the first free COM number for this session only (in
    // memory: Config.ini is not touched) and opens a live tab on it, ready to start. The
    // simulator ends with its tab and with the window. The ports of this session by number:
    const TComPortMap::TMapping& SessionPorts() const { return FSessionPorts; }
    // The simulator the command starts; empty (the default): irthermo-sim beside the program,
    // else on PATH.
    void SetDemoSimulator(const QString& Program) { FDemoSimulator = Program; }
    // The demo thermometers running now.
    QList<TDemoThermometer*> DemoThermometers() const;

    QAction* Action(const QString& Name) const;
    QMenu* FileMenu() const { return mniFile; }
    QMenu* LanguageMenu() const { return mniLanguage; }
    QMenu* RecentFilesMenu() const { return mniRecentFiles; }
    QMenuBar* MainMenu() const { return FMainMenu; }
    QToolBar* ToolBar() const { return ToolBar1; }
    QTabWidget* ModuleTabs() const { return pcModules; }
    QWidget* ClientPanel() const { return pnlClient; }
    QWidget* ClientPicture() const;
    QStatusBar* StatusBar() const { return FStatusBar; }
    // Text of status panel 0 (connection), 1 (unit) or 2 (company).
    QString StatusPanelText(int Index) const;
    // Qt's own texts (dialogs, standard buttons) as the window installed them for its language.
    const TQtTranslations* QtTranslations() const { return FQtTranslations; }
    QWidget* StatusPanel(int Index) const;
    // 1 while the active module reports a connection, else 0; panel 0 is green or red.
    int StatusBarTag() const { return FStatusBarTag; }
    QColor ConnectionColor() const;

    // --- Language menu --------------------------------------------------------------------
    // Language name -> display caption ("chinese", "taiwan").
    const QMap<QString, QString>& GetLanguageNames() const;
    QString LanguageNameOfCaption(const QString& Caption) const;

    // --- Module and dialog classes ---------------------------------------------------------
    // Form class of a module command ("actRealTimeMeasure", "actImport", "actOpen") or of a
    // dialog ("TfrmConfig", "TfrmAbout", "TfrmHelp") in this window; tests put their own forms
    // in. An empty class restores the program's own.
    void SetFormClass(const QString& Name, TFormClass FormClass);

    // Runs a dialog form of FormClass modally and destroys it afterwards; true for OK. A form
    // that edits a draft of the options gets Draft first.
    bool ShowModalForm(const TFormClass& FormClass, const QString& InitParams, const TOptionsDraft* Draft = nullptr);
    // The web site address the Web site command would open.
    QString WebSiteAddress() const;

protected:
    // The language file's captions replace the commands' own: they are decided anew.
    void LanguageLoaded() override;
    void FormCreate() override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TShellTestAccess;
    friend class TShellDialogs;

    void BuildLayout();
    void CreateActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    QAction* NewAction(const char* Name, const QString& Category, const QString& Caption, int ImageIndex);
    void Connect(QAction* Action, void (TfrmMain::*Handler)());
    // Runs Work in the general error handler, which tells through the window's dialogs.
    bool Guard(const std::function<void()>& Work);
    void InitMainView();
    void LoadConfig();
    void UpdateUnitPanels();
    // The configuration dialog's OK: stores Edited unless another unit is refused (a busy view).
    bool CommitOptions(const TOptionValues& Edited);
    // The options' model announced a change: another unit converts every view.
    void OptionsChanged(const TOptionValues& Before, const TOptionValues& After);
    // The window title: the program's title, followed by the files the active data view shows.
    void UpdateDocumentCaption();
    void LayoutClient();
    void FormDestroy();

    // Execute handlers.
    void actRealTimeMeasureExecute();
    void actImportExecute();
    void actOpenExecute();
    void actSaveExecute();
    void actExportExecute();
    void actPrintExecute();
    void actSaveChartPictureExecute();
    void actPrintSetupExecute();
    void actConfigExecute();
    void actCloseExecute();
    void actCloseAllExecute();
    void actExitExecute();
    void actAboutExecute();
    void actHelpExecute();
    void actWebSiteExecute();
    void actDefaultLanguageExecute();
    void actNewMeasurementExecute();
    void actOverviewExecute();
    void actSaveAllExecute();
    void actDemoThermometerExecute();
    // The demo's simulator answers: a COM number of this session and a live tab for it.
    void DemoReady(TDemoThermometer* Demo);
    // The demo goes: its simulator ends and its COM number with it.
    void EndDemo(TDemoThermometer* Demo);

    // Registry.
    TModule* OpenModule(const QString& ModuleName, const TFormClass& FormClass, const QString& InitParams,
                        int ImageIndex);
    void ShowModule(TModule* M);
    void PromoteModule(TModule* M);
    void ActivateModuleTab(TModule* M);
    void CloseModule(TModule* M);
    void CloseAllModules();
    // No module is left: the tab sheets go and the client picture shows again.
    void ShowEmptyClient();
    void ModuleFormClosed(QObject* Sender);
    QWidget* NewTabSheet();
    void FreeAllTabSheets();
    TModule* FindModuleByForm(QWidget* Control) const;
    TfrmBaseDataView* DataViewOf(const TModule* M) const;
    // True when no module of Modules is busy; else the first busy one tells why, and false.
    bool CheckModulesIdle(const QList<TModule*>& Modules);
    // True when none of Modules is in the middle of file work (a data view loading, saving or
    // exporting); else that view tells why, and false.
    bool CheckModulesClosable(const QList<TModule*>& Modules);
    TFormClass FormClassOf(const QString& Name) const;
    // The form class of Name; when this build has none, a message names Action's command and
    // the class is empty.
    TFormClass AvailableFormClass(const QString& Name, const QAction* Action);
    void OpenModuleCommand(const char* ModuleName, QAction* Action);
    // Opens (or shows) the data view module stored under ModuleName, as the Open command does.
    TModule* OpenDataViewModule(const QString& ModuleName);
    // A title or file name shown as written in a menu or tab: "&" is no accelerator mark.
    static QString EscapeMnemonic(const QString& Text);
    void RestoreSplitters(TModule* M);
    void StoreSplitters(TModule* M);

    // Language menu.
    void BuildLanguageMenu();
    void LanguageMenuItemClick(QAction* Item);
    // The language in force changed: the window and every module load it, and it is stored.
    void LanguageSwitched();
    // The title and tab caption of Module after a switch of language; CaptionBefore is its
    // form's caption before the switch.
    void RetitleModule(TModule* Module, const QString& CaptionBefore);
    // Qt's own texts in the language in force.
    void FollowQtTranslations();
    // Opens Topic of the manual in the language in force; says so when there is no manual.
    void ShowManual(UserManual::TTopic Topic);
    // The language name of an entry of the language menu; empty for the other entries.
    QString LanguageOfItem(const QAction* Item) const;
    void SaveLanguage();
    void ApplySystemLanguage();

    // Recent files and the data view's file dialog. NoteRecentFile puts a file first in the
    // list and in the menu.
    void UpdateRecentFilesMenu();
    void NoteRecentFile(const QString& FileName);
    // Notes every file the data views of a new module's form open or save.
    void FollowDataFiles(QWidget* Form);
    QString ChooseDataFile(QWidget* Parent, bool Save, const QString& Filter);
    void StoreWindowState();

    // A module was made: a live form gets the guard against a second measurement on its port,
    // the overview its list of measurements; the overview hears of the change.
    void ModuleCreated(TModule* M);
    // The overview (when open) follows the live tabs as they are now.
    void LiveTabsChanged();
    QList<TOverviewSource> OverviewSources() const;
    // The title of a live module: the form's caption, with port and label for a form on its own
    // port ("Real time measure - COM4 Oven").
    static QString LiveTitle(const TfrmRealTimeMeasure& Form);
    // Titles and tab captions of the live modules anew (after a language switch).
    void RetitleLiveModules();

    // The data view module the sessions chosen for recovery open into.
    TModule* OpenRecoveryModule();

    // Design-time components.
    QMenuBar* FMainMenu = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QWidget* pnlClient = nullptr;
    TClientPicture* imgClient = nullptr;
    QWidget* lblVersion = nullptr;
    QTabWidget* pcModules = nullptr;
    QStatusBar* FStatusBar = nullptr;
    TStatusPanel* FPanels[3] = {nullptr, nullptr, nullptr};
    QMenu* mniFile = nullptr;
    QMenu* mniOption = nullptr;
    QMenu* mniLanguage = nullptr;
    QMenu* mniHelp = nullptr;
    QMenu* mniRecentFiles = nullptr;
    QAction* mniDefaultLanguage = nullptr;
    QActionGroup* FLanguageGroup = nullptr;
    QTimer* FUpdateTimer = nullptr;

    QAction* actRealTimeMeasure = nullptr;
    QAction* actImport = nullptr;
    QAction* actOpen = nullptr;
    QAction* actSave = nullptr;
    QAction* actExport = nullptr;
    QAction* actPrint = nullptr;
    QAction* actSaveChartPicture = nullptr;
    QAction* actPrintSetup = nullptr;
    QAction* actConfig = nullptr;
    QAction* actClose = nullptr;
    QAction* actCloseAll = nullptr;
    QAction* actExit = nullptr;
    QAction* actAbout = nullptr;
    QAction* actHelp = nullptr;
    QAction* actWebSite = nullptr;
    QAction* actDefaultLanguage = nullptr;
    QAction* actNewMeasurement = nullptr;
    QAction* actOverview = nullptr;
    QAction* actSaveAll = nullptr;
    QAction* actDemoThermometer = nullptr;
    TComPortMap::TMapping FSessionPorts;
    QString FDemoSimulator;

    // The window's dialogs as the forms it creates get them (see TShellDialogs).
    std::shared_ptr<TUserDialogs> FFormDialogs;
    std::map<QString, TFormClass> FFormClasses;

    // Registry state: the modules by name, and FModuleList their order, the most recently
    // shown last.
    TModuleRegistry FModules;
    const QList<TModule*>& FModuleList = FModules.List();
    QColor FModuleTitleLineColor;
    TLanguageMenu* FLanguageMenu = nullptr;
    TQtTranslations* FQtTranslations = nullptr;
    QString FTitle;
    bool FRequiredModuleTab = true;
    int FStatusBarTag = 0;
    // What the commands were last decided from (ActionListUpdate).
    TMainActionInputs FActionInputs;
    bool FFirstShow = true;
    int FRecoveryModules = 0;
    bool FDestroying = false;
};
