/*
 * Builds and runs the program's main window: actions with their menus and tool bar, a three-panel
 * status bar, a tab widget holding one module form per tab, and the file and dialog handling
 * around them. Every action, tab change and tab close runs its handler inside Guard, which shows
 * any escaped error through the window's dialogs, and then calls ActionListUpdate. A 200 ms timer
 * also calls ActionListUpdate, which redoes captions, enabled states and the connection panel only
 * when its inputs changed. Files from the caller, drops and the recent-files menu all reach one
 * data view module through OpenFiles. Forms the window creates get TShellDialogs, which routes
 * their data-file dialogs through ChooseDataFile. FormCreate relies on the widgets the constructor
 * built, and FormDestroy runs at most once.
 */
#include "app/shell/frmMain.h"

#include "app/shell/ErrorHandler.h"
#include "app/shell/LanguageMenu.h"
#include "app/shell/MainActionStates.h"
#include "app/shell/Module.h"
#include "app/shell/ShellArtwork.h"
#include "app/shell/ShellSettings.h"
#include "app/shell/frmAbout.h"
#include "app/shell/frmConfig.h"
#include "app/shell/frmHelp.h"
#include "common/AppPaths.h"
#include "common/ErrorReports.h"
#include "common/Temperature.h"
#include "data/ui/ChartInteraction.h"
#include "data/ui/PrinterSettings.h"
#include "data/ui/frmDataView.h"
#include "device/ui/frmImport.h"
#include "device/ui/frmOverview.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "forms/frmBaseDataView.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/LanguageHelper.h"
#include "localization/ui/PublicHelper.h"
#include "localization/ui/QtTranslations.h"
#include "localization/ui/UserDialogs.h"
#include "settings/core/IniFile.h"
#include "settings/core/Option.h"
#include "settings/core/OptionsDraft.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The suffix is stored without the dot, because QFileInfo::suffix returns it that way.
const QString kLabSuffix = QStringLiteral("lab");

bool IsLabFile(const QString& fileName)
{
    // suffix() is the part after the last dot, and the comparison ignores case. "a.b.LAB" yields
    // "LAB" and passes, while a name with no dot yields an empty suffix and fails.
    return QFileInfo(fileName).suffix().compare(kLabSuffix, Qt::CaseInsensitive) == 0;
}

} // namespace

// The dialogs the window hands to the forms it creates: the window's own, except that the data
// files' open and save dialogs start in the folder used last and note the folder chosen.
class TShellDialogs final : public TUserDialogs
{
public:
    // The window is held only through a QPointer. The window passes its instance to each form it
    // shows, through FFormDialogs.
    explicit TShellDialogs(TfrmMain* Main) : FMain(Main) {}

    QString ChooseFile(QWidget* Parent, const TFileRequest& Request) override
    {
        // While the window is alive, only Save and Filter go on, and the request's own Folder is
        // dropped. ChooseDataFile fills in the last folder and notes the folder chosen. Without
        // the window, the request goes unchanged to the default dialogs.
        return FMain ? FMain->ChooseDataFile(Parent, Request.Save, Request.Filter) : Own().ChooseFile(Parent, Request);
    }
    int MessageBox(const QString& Text, const QString& Caption, int Flags) override
    {
        return Own().MessageBox(Text, Caption, Flags);
    }
    std::optional<QColor> ChooseColor(const QColor& Current, QWidget* Parent) override
    {
        return Own().ChooseColor(Current, Parent);
    }
    bool OpenUrl(const QUrl& Url) override { return Own().OpenUrl(Url); }
    bool AskForm(QWidget& Form, const std::function<bool()>& ShowModal) override
    {
        return Own().AskForm(Form, ShowModal);
    }

private:
    // A form that outlives the window asks the program's default dialogs.
    TUserDialogs& Own() const { return FMain ? FMain->Dialogs() : *TUserDialogs::System(); }

    // A QPointer is cleared when the window is destroyed, and every null test in this class relies
    // on that.
    QPointer<TfrmMain> FMain;
};

// One panel of the status bar. Panel 0 draws its own text, red while disconnected and green
// while the active module is connected, at x = 5 and centred vertically.
class TStatusPanel : public QWidget
{
public:
    // FWidth is the minimum width. Only the owner-drawn panel grows past it, in SetText. The other
    // panels stay fixed at it, and paintEvent's clip cuts their long text.
    TStatusPanel(QWidget* parent, int width, bool ownerDrawn) : QWidget(parent), FOwnerDrawn(ownerDrawn), FWidth(width)
    {
        setFixedWidth(width);
    }

    QString Text() const { return FText; }
    void SetText(const QString& text)
    {
        // Setting the same text again costs no repaint and no width measurement.
        if (text == FText)
            return;
        FText = text;
        // The tooltip always carries the whole text, which matters for the fixed panels that clip
        // it.
        setToolTip(text);
        // The connection grows past its width for a long title (a tab named by port and label),
        // so "Connected" is never cut off.
        if (FOwnerDrawn)
            setFixedWidth(std::max(FWidth, fontMetrics().horizontalAdvance(text) + 10));
        // For the width step above, take FWidth 250. A text 300 pixels wide makes the panel 310
        // wide, and a text 100 pixels wide leaves it at 250.
        update();
    }
    QColor TextColor() const { return FColor; }
    void SetTextColor(const QColor& colour)
    {
        if (colour == FColor)
            return;
        FColor = colour;
        update();
    }
    // The width is whatever fixed width is in force. The height is one line of the current font
    // plus 6 pixels.
    QSize sizeHint() const override { return {width(), fontMetrics().height() + 6}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect();
        p.setClipRect(r);
        // Only panel 0 uses FColor. The other panels follow the palette, so their FColor never
        // shows.
        p.setPen(FOwnerDrawn ? FColor : palette().color(QPalette::WindowText));
        const int textHeight = p.fontMetrics().height();
        // The text is centred vertically by hand. In a panel 22 pixels high with a 16-pixel line,
        // top = 22 - 16 = 6, halved to 3.
        const int top = r.top() + (r.height() - textHeight) / 2;
        // The text rectangle starts at x = 5 and is 5 pixels narrower than the panel, so it ends
        // at the right edge. The clip set above keeps longer text inside.
        p.drawText(QRect(5, top, r.width() - 5, textHeight), Qt::AlignLeft | Qt::AlignVCenter, FText);
    }

private:
    bool FOwnerDrawn;
    int FWidth;
    QString FText;
    // The colour is red until the first SetTextColor call.
    QColor FColor = Qt::red;
};

// --- Construction ------------------------------------------------------------------------------

TfrmMain::TfrmMain(QWidget* AOwner, QWidget* ADockParent) : TfrmBusiness(AOwner, ADockParent)
{
    setObjectName(QStringLiteral("frmMain"));
    SetCaption(QStringLiteral("IR thermometer"));
    setWindowIcon(ShellArtwork::ProgramIcon());
    // Drops are offered to the whole window. dragEnterEvent and dropEvent then accept only local
    // .lab files.
    setAcceptDrops(true);
    resize(1024, 700);
    // CreateActions must come before BuildLayout, because BuildMenus and BuildToolBar place the
    // act* members that CreateActions makes.
    CreateActions();
    BuildLayout();
    // The dialogs handed to forms keep a guarded pointer back to this window. Forms shown by
    // ShowModalForm receive this shared instance.
    FFormDialogs = std::make_shared<TShellDialogs>(this);
    FQtTranslations = new TQtTranslations(this);
    // Reports queued where nobody could be told are shown by the window, through its dialogs.
    connect(TErrorReportNotifier::Instance(), &TErrorReportNotifier::reported, this,
            [this] { ErrorHandler::ShowQueuedReports(Dialogs()); });
}

TfrmMain::~TfrmMain()
{
    // This does nothing if FormDestroy already ran, because FDestroying makes any second call
    // return at once.
    FormDestroy();
}

// Category and ImageIndex become dynamic properties. OpenModuleCommand and OpenDataViewModule read
// ImageIndex back to give a new tab the action's picture. A negative index means no icon.
QAction* TfrmMain::NewAction(const char* Name, const QString& Category, const QString& Caption, int ImageIndex)
{
    auto* action = new QAction(Caption, this);
    action->setObjectName(QString::fromLatin1(Name));
    action->setProperty("Category", Category);
    action->setProperty("ImageIndex", ImageIndex);
    if (ImageIndex >= 0)
        action->setIcon(ShellArtwork::ActionIcon(ImageIndex));
    // The action is added to the window so its shortcut is live, and so Action() can find it by
    // object name among the window's direct children.
    addAction(action);
    return action;
}

void TfrmMain::Connect(QAction* Action, void (TfrmMain::*Handler)())
{
    // Every command runs inside the general error handler: whatever escapes it is shown and
    // the program goes on.
    connect(Action, &QAction::triggered, this, [this, Handler] {
        Guard([this, Handler] { (this->*Handler)(); });
        // ActionListUpdate runs even when Guard caught an error, so the enabled states follow
        // whatever the command left behind.
        ActionListUpdate();
    });
}

void TfrmMain::CreateActions()
{
    const QString file = QStringLiteral("File");
    const QString option = QStringLiteral("Option");
    const QString help = QStringLiteral("Help");
    // Indexes 0 to 9 pick the artwork of the actions that appear on the tool bar. The actions
    // created with -1 get no icon.
    actRealTimeMeasure = NewAction("actRealTimeMeasure", file, QStringLiteral("&Real Time Measure"), 0);
    actImport = NewAction("actImport", file, QStringLiteral("&Import"), 1);
    actOpen = NewAction("actOpen", file, QStringLiteral("&Open"), 2);
    actSave = NewAction("actSave", file, QStringLiteral("&Save"), 3);
    actExport = NewAction("actExport", file, QStringLiteral("&Export"), 4);
    actPrint = NewAction("actPrint", file, QStringLiteral("&Print"), 5);
    actPrintSetup = NewAction("actPrintSetup", file, QStringLiteral("Prin&t setup"), 6);
    actConfig = NewAction("actConfig", option, QStringLiteral("&Config"), 7);
    actClose = NewAction("actClose", file, QStringLiteral("&Close"), 8);
    actCloseAll = NewAction("actCloseAll", file, QStringLiteral("Close &all"), -1);
    actExit = NewAction("actExit", file, QStringLiteral("E&xit"), 9);
    actAbout = NewAction("actAbout", help, QStringLiteral("&About"), -1);
    actHelp = NewAction("actHelp", help, QStringLiteral("&Help"), -1);
    actWebSite = NewAction("actWebSite", help, QStringLiteral("&Web site"), -1);
    actDefaultLanguage = NewAction("actDefaultLanguage", option, QStringLiteral("英文/English（缺省/default）"), -1);
    actNewMeasurement = NewAction("actNewMeasurement", file, QStringLiteral("&New measurement on another port\u2026"),
                                  -1);
    actOverview = NewAction("actOverview", file, QStringLiteral("O&verview"), -1);
    actSaveAll = NewAction("actSaveAll", file, QStringLiteral("Save all running &measurements\u2026"), -1);
    actDemoThermometer = NewAction("actDemoThermometer", help, QStringLiteral("&Demo thermometer"), -1);
    actSaveChartPicture = NewAction("actSaveChartPicture", file, QStringLiteral("Save c&hart as picture\u2026"), -1);

    actOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    actSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    actClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    actExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    actHelp->setShortcut(QKeySequence(Qt::Key_F1));
    // In window context these shortcuts fire only while this window is active. A modal dialog on
    // top gets its own F1 from ShowModalForm.
    for (QAction* action : {actOpen, actSave, actPrint, actClose, actExit, actHelp})
        action->setShortcutContext(Qt::WindowShortcut);

    // Connect wires each action to a member function pointer. The pointer is later called inside
    // Guard, followed by ActionListUpdate.
    Connect(actRealTimeMeasure, &TfrmMain::actRealTimeMeasureExecute);
    Connect(actImport, &TfrmMain::actImportExecute);
    Connect(actOpen, &TfrmMain::actOpenExecute);
    Connect(actSave, &TfrmMain::actSaveExecute);
    Connect(actExport, &TfrmMain::actExportExecute);
    Connect(actPrint, &TfrmMain::actPrintExecute);
    Connect(actPrintSetup, &TfrmMain::actPrintSetupExecute);
    Connect(actConfig, &TfrmMain::actConfigExecute);
    Connect(actClose, &TfrmMain::actCloseExecute);
    Connect(actCloseAll, &TfrmMain::actCloseAllExecute);
    Connect(actExit, &TfrmMain::actExitExecute);
    Connect(actAbout, &TfrmMain::actAboutExecute);
    Connect(actHelp, &TfrmMain::actHelpExecute);
    Connect(actWebSite, &TfrmMain::actWebSiteExecute);
    Connect(actDefaultLanguage, &TfrmMain::actDefaultLanguageExecute);
    Connect(actNewMeasurement, &TfrmMain::actNewMeasurementExecute);
    Connect(actOverview, &TfrmMain::actOverviewExecute);
    Connect(actSaveAll, &TfrmMain::actSaveAllExecute);
    Connect(actDemoThermometer, &TfrmMain::actDemoThermometerExecute);
    Connect(actSaveChartPicture, &TfrmMain::actSaveChartPictureExecute);
}

void TfrmMain::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FMainMenu = new QMenuBar(this);
    FMainMenu->setObjectName(QStringLiteral("MainMenu"));
    // With setNativeMenuBar(false), the bar stays in the window's own vertical layout instead of
    // moving to a platform-wide menu.
    FMainMenu->setNativeMenuBar(false);
    layout->addWidget(FMainMenu);
    BuildMenus();

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setMovable(false);
    layout->addWidget(ToolBar1);
    BuildToolBar();

    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    pnlClient->setAutoFillBackground(true);
    // The tab widget and the picture are children of the client panel with no layout. The window
    // watches the panel's resize events and places them itself, in LayoutClient.
    pnlClient->installEventFilter(this);
    // Stretch factor 1 gives the client panel all the height the menu bar, tool bar and status bar
    // leave.
    layout->addWidget(pnlClient, 1);

    // LayoutClient lowers the picture under the tab widget, so the picture shows only where
    // pcModules does not cover it.
    imgClient = new TClientPicture(pnlClient);
    imgClient->setObjectName(QStringLiteral("imgClient"));
    lblVersion = new QWidget(pnlClient);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->hide();

    pcModules = new QTabWidget(pnlClient);
    pcModules->setObjectName(QStringLiteral("pcModules"));
    pcModules->setTabsClosable(true);
    pcModules->setDocumentMode(true);
    // LoadConfig may move the tabs elsewhere later, from the TabSheetPos setting.
    pcModules->setTabPosition(QTabWidget::South);
    pcModules->setUsesScrollButtons(true);
    // The caption of the active tab in blue. The style sheet goes on the tab bar alone: on the tab
    // widget it would reach every form in the tabs, and a widget under a style sheet inherits its
    // form's font size but not the form's list of faces. The grid and the chart then drew with
    // the application's face, on a Chinese system WenQuanYi Micro Hei, whose "℃" and "℉" are
    // empty glyphs.
    pcModules->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab:selected { color: blue; }"));
    pcModules->hide();
    // The menu button listing the tabs.
    auto* tabList = new QToolButton(pcModules);
    tabList->setObjectName(QStringLiteral("btnModuleList"));
    tabList->setAutoRaise(true);
    tabList->setArrowType(Qt::DownArrow);
    tabList->setPopupMode(QToolButton::InstantPopup);
    auto* tabMenu = new QMenu(tabList);
    tabList->setMenu(tabMenu);
    // The menu is rebuilt each time it opens, so it always matches the current tabs. Each entry
    // captures its tab's index at the moment the menu was filled.
    connect(tabMenu, &QMenu::aboutToShow, this, [this, tabMenu] {
        tabMenu->clear();
        for (int i = 0; i < pcModules->count(); ++i) {
            QAction* entry = tabMenu->addAction(pcModules->tabText(i));
            entry->setCheckable(true);
            entry->setChecked(i == pcModules->currentIndex());
            connect(entry, &QAction::triggered, this, [this, i] { pcModules->setCurrentIndex(i); });
        }
    });
    pcModules->setCornerWidget(tabList, Qt::TopRightCorner);
    // Tab changes and close requests are handled like the actions: inside Guard, followed by a
    // refresh of the actions for the module now in front.
    connect(pcModules, &QTabWidget::currentChanged, this, [this](int index) {
        Guard([this, index] { pcModulesChange(index); });
        ActionListUpdate();
    });
    connect(pcModules, &QTabWidget::tabCloseRequested, this, [this](int index) {
        Guard([this, index] { pcModulesClose(index); });
        ActionListUpdate();
    });

    BuildStatusBar();
    layout->addWidget(FStatusBar);

    // The framework's idle-time update of the actions.
    FUpdateTimer = new QTimer(this);
    // The update is cheap when nothing changed, because ActionListUpdate first compares its inputs
    // with FActionInputs.
    FUpdateTimer->setInterval(200);
    connect(FUpdateTimer, &QTimer::timeout, this, [this] { ActionListUpdate(); });
    FUpdateTimer->start();
}

void TfrmMain::BuildMenus()
{
    mniFile = FMainMenu->addMenu(QStringLiteral("&File"));
    mniFile->setObjectName(QStringLiteral("mniFile"));
    mniFile->addAction(actRealTimeMeasure);
    mniFile->addAction(actNewMeasurement);
    mniFile->addAction(actOverview);
    mniFile->addAction(actSaveAll);
    mniFile->addAction(actOpen);
    mniFile->addAction(actSave);
    mniFile->addSeparator();
    mniFile->addAction(actImport);
    mniFile->addAction(actExport);
    mniFile->addSeparator();
    mniFile->addAction(actPrint);
    mniFile->addAction(actSaveChartPicture);
    mniFile->addAction(actPrintSetup);
    mniFile->addSeparator();
    mniFile->addAction(actClose);
    mniFile->addAction(actCloseAll);
    mniFile->addSeparator();
    mniFile->addAction(actExit);
    mniFile->addSeparator();
    // The Recent files menu is filled each time it opens, and also straight away by NoteRecentFile
    // and OpenFiles. A disabled menu never opens, so it would otherwise never be refilled.
    mniRecentFiles = mniFile->addMenu(QStringLiteral("Recent files"));
    mniRecentFiles->setObjectName(QStringLiteral("mniRecentFiles"));
    connect(mniRecentFiles, &QMenu::aboutToShow, this, [this] { UpdateRecentFilesMenu(); });

    mniOption = FMainMenu->addMenu(QStringLiteral("&Option"));
    mniOption->setObjectName(QStringLiteral("mniOption"));
    mniOption->addAction(actConfig);
    mniLanguage = mniOption->addMenu(QStringLiteral("Language"));
    mniLanguage->setObjectName(QStringLiteral("mniLanguage"));
    FLanguageGroup = new QActionGroup(this);
    FLanguageGroup->setExclusive(true);
    // The default-language action is also the menu item. It starts checked, and the exclusive
    // group unchecks it when another language item is checked.
    mniDefaultLanguage = actDefaultLanguage;
    actDefaultLanguage->setCheckable(true);
    actDefaultLanguage->setChecked(true);
    FLanguageGroup->addAction(actDefaultLanguage);
    mniLanguage->addAction(actDefaultLanguage);
    // Clicks on the language items reach LanguageMenuItemClick inside Guard. Unlike the actions,
    // no ActionListUpdate follows them directly.
    FLanguageMenu = new TLanguageMenu(this, mniLanguage, actDefaultLanguage, FLanguageGroup);
    connect(FLanguageMenu, &TLanguageMenu::itemClicked, this,
            [this](QAction* item) { Guard([this, item] { LanguageMenuItemClick(item); }); });

    mniHelp = FMainMenu->addMenu(QStringLiteral("&Help"));
    mniHelp->setObjectName(QStringLiteral("mniHelp"));
    mniHelp->addAction(actHelp);
    mniHelp->addAction(actDemoThermometer);
    mniHelp->addAction(actAbout);
}

void TfrmMain::BuildToolBar()
{
    const auto add = [this](QAction* action, bool textButton) {
        ToolBar1->addAction(action);
        if (auto* button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(action))) {
            // Each button is named after its action by dropping the three-letter prefix, so
            // "actOpen" becomes "btnOpen".
            button->setObjectName(QStringLiteral("btn") + action->objectName().mid(3));
            button->setToolButtonStyle(textButton ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
            button->setMinimumHeight(30);
        }
    };
    add(actRealTimeMeasure, true);
    add(actImport, true);
    ToolBar1->addSeparator();
    add(actOpen, false);
    add(actSave, false);
    add(actExport, true);
    ToolBar1->addSeparator();
    add(actPrint, false);
    add(actConfig, true);
    ToolBar1->addSeparator();
    add(actClose, true);
    add(actExit, false);
}

void TfrmMain::BuildStatusBar()
{
    FStatusBar = new QStatusBar(this);
    FStatusBar->setObjectName(QStringLiteral("StatusBar"));
    FStatusBar->setSizeGripEnabled(false);
    // The panel widths are in pixels. Panel 0 is the connection panel (owner drawn, and it may
    // grow), panel 1 shows the temperature unit and panel 2 the company name, as UpdateUnitPanels
    // and ActionListUpdate fill them.
    const int widths[3] = {250, 150, 300};
    for (int i = 0; i < 3; ++i) {
        FPanels[i] = new TStatusPanel(FStatusBar, widths[i], i == 0);
        FPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        FStatusBar->addWidget(FPanels[i]);
    }
}

void TfrmMain::FormCreate()
{
    TfrmBusiness::FormCreate();
    FTitle = QStringLiteral("IR thermometer");
    // This is the default that LoadConfig falls back to when ShowTabSheet is missing from the
    // file.
    FRequiredModuleTab = true;
    FModuleTitleLineColor = QColor(0x27, 0x56, 0xBB);
    pcModules->hide();
    // The tab widget and picture are laid out once now. Later layouts come from resizes and the
    // first show.
    LayoutClient();
    BuildLanguageMenu();
    InitMainView();
    FollowQtTranslations();
    UpdateRecentFilesMenu();
    ActionListUpdate();
    // Any later change of the options reaches OptionsChanged, whichever code made it, including
    // CommitOptions.
    connect(OptionsModel(), &TOptionsModel::changed, this,
            [this](const TOptionValues& before, const TOptionValues& after) { OptionsChanged(before, after); });
}

void TfrmMain::InitMainView()
{
    SetCaption(FTitle);
    QPalette colours = pnlClient->palette();
    colours.setColor(QPalette::Window, Qt::white);
    pnlClient->setPalette(colours);
    LoadConfig();
    // The tag starts at 0 until the first ActionListUpdate. ConnectionColor maps the tag to the
    // colour of panel 0.
    FStatusBarTag = 0;
    FPanels[0]->SetText(GetLanguages(QStringLiteral("String.Disconnected"), QStringLiteral("Disconnected")));
    FPanels[0]->SetTextColor(ConnectionColor());
    // Forgetting the remembered inputs makes the next ActionListUpdate redo everything, and that
    // replaces the connection text set just above.
    FActionInputs.Forget();
    UpdateUnitPanels();
    // Geometry from the last run; the first start is maximised.
    const QByteArray geometry = TShellSettings::WindowGeometry();
    // restoreGeometry returns false for data it cannot use. Both that case and a first start with
    // no stored geometry end maximised.
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmMain::UpdateUnitPanels()
{
    // Panel 1 shows the translated word "Unit", ": " and the symbol of the configured unit.
    // OptionsChanged calls this again whenever the unit changes.
    const QString symbol = Temperature::Symbol(Options().TempUnit);
    FPanels[1]->SetText(GetLanguages(QStringLiteral("String.Unit"), QStringLiteral("Unit")) + QStringLiteral(": ")
                        + symbol);
    FPanels[2]->SetText(Options().CompanyName);
}

void TfrmMain::LoadConfig()
{
    bool fallback = false;
    const QString path = AppPaths::ConfigFile();
    // With no config file, or a file without a "language" key, the system language is applied.
    // Otherwise no language is applied here.
    if (!QFileInfo(path).isFile()) {
        fallback = true;
    } else {
        const TIniFile ini(path);
        const QString config = QStringLiteral("Config");
        fallback = !ini.ValueExists(config, QStringLiteral("language"));
        FRequiredModuleTab = ini.ReadBool(config, QStringLiteral("ShowTabSheet"), FRequiredModuleTab);
        // TabSheetPos values: 0 puts the tabs on top, 1 on the left and 2 on the right. 3, which
        // is the default, and any other number put them at the bottom.
        switch (ini.ReadInteger(config, QStringLiteral("TabSheetPos"), 3)) {
        case 0:
            pcModules->setTabPosition(QTabWidget::North);
            break;
        case 1:
            pcModules->setTabPosition(QTabWidget::West);
            break;
        case 2:
            pcModules->setTabPosition(QTabWidget::East);
            break;
        default:
            pcModules->setTabPosition(QTabWidget::South);
            break;
        }
    }
    if (fallback)
        ApplySystemLanguage();
}

void TfrmMain::FormDestroy()
{
    if (FDestroying)
        return;
    FDestroying = true;
    // The timer is stopped first, so no tick starts an update on a window being torn down.
    // ActionListUpdate also returns early once FDestroying is set.
    FUpdateTimer->stop();
    // An error from SaveLanguage is posted as a report instead of leaving the destructor, and the
    // rest of the teardown still runs.
    try {
        SaveLanguage();
    } catch (const std::exception& error) {
        ErrorReports::Post(ErrorHandler::ExceptionText(error));
    }
    // Splitter positions are stored while every module still exists. Only then are the modules
    // taken out and cleared.
    for (TModule* module : FModuleList)
        StoreSplitters(module);
    FModules.TakeAll().clear();
}

void TfrmMain::LayoutClient()
{
    const QRect area = pnlClient->rect();
    // The tab widget fills the whole client panel.
    pcModules->setGeometry(area);
    // The picture keeps its preferred size, shrunk only if the panel is smaller, and sits in the
    // bottom right corner. A 200x100 picture in a 1000x600 panel goes at (800, 500).
    const QSize picture = imgClient->sizeHint().boundedTo(area.size());
    imgClient->setGeometry(QRect(QPoint(area.width() - picture.width(), area.height() - picture.height()), picture));
    imgClient->lower();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnlClient && event->type() == QEvent::Resize)
        LayoutClient();
    return TfrmBusiness::eventFilter(watched, event);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    TfrmBusiness::showEvent(event);
    // This runs only on the first show, when the panel has its real size. Later sizes arrive
    // through the resize filter.
    if (FFirstShow) {
        FFirstShow = false;
        LayoutClient();
    }
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Leaving destroys every module; a view in the middle of loading or saving a file would be
    // destroyed inside its own work, so the busy view says why and the window stays.
    if (!CheckModulesClosable(FModuleList)) {
        event->ignore();
        return;
    }
    // Geometry and splitters are stored only once closing has been allowed.
    StoreWindowState();
    TfrmBusiness::closeEvent(event);
}

void TfrmMain::StoreWindowState()
{
    // This runs inside Guard, so a failure to store settings is shown and does not stop the window
    // from closing.
    Guard([this] {
        TShellSettings::SetWindowGeometry(saveGeometry());
        for (TModule* module : FModuleList)
            StoreSplitters(module);
    });
}

QWidget* TfrmMain::ClientPicture() const
{
    return imgClient;
}

QAction* TfrmMain::Action(const QString& Name) const
{
    // Only direct children are searched. NewAction parents every action to the window, and an
    // unknown name gives nullptr.
    return findChild<QAction*>(Name, Qt::FindDirectChildrenOnly);
}

QString TfrmMain::StatusPanelText(int Index) const
{
    // Only indexes 0 to 2 are valid. Any other index gives an empty string instead of reading past
    // FPanels.
    return Index >= 0 && Index < 3 ? FPanels[Index]->Text() : QString();
}

QWidget* TfrmMain::StatusPanel(int Index) const
{
    return Index >= 0 && Index < 3 ? FPanels[Index] : nullptr;
}

QColor TfrmMain::ConnectionColor() const
{
    return TMainActionStates::ConnectionColor(FStatusBarTag);
}

// --- Hooks ---------------------------------------------------------------------------------------

void TfrmMain::SetFormClass(const QString& Name, TFormClass FormClass)
{
    // Passing an empty form class removes the registered one, and FormClassOf falls back to its
    // built-in answer for that name.
    if (FormClass)
        FFormClasses[Name] = std::move(FormClass);
    else
        FFormClasses.erase(Name);
}

bool TfrmMain::Guard(const std::function<void()>& Work)
{
    // Errors go through the window's own dialogs. Every caller in this file ignores the returned
    // flag.
    return ErrorHandler::Guard(Work, Dialogs());
}

TfrmBase::TFormClass TfrmMain::FormClassOf(const QString& Name) const
{
    // A class registered through SetFormClass wins over the built-in list below. Module commands
    // are keyed by action name and dialogs by class name. An unknown name gives an empty class,
    // which AvailableFormClass reports to the user.
    const auto found = FFormClasses.find(Name);
    if (found != FFormClasses.end())
        return found->second;
    if (Name == QLatin1String("actOpen"))
        return TfrmBase::FormClass<TfrmDataView>();
    if (Name == QLatin1String("actRealTimeMeasure"))
        return TfrmBase::FormClass<TfrmRealTimeMeasure>();
    if (Name == QLatin1String("actImport"))
        return TfrmBase::FormClass<TfrmImport>();
    if (Name == QLatin1String("actOverview"))
        return TfrmBase::FormClass<TfrmOverview>();
    if (Name == QLatin1String("TfrmConfig"))
        return TfrmBase::FormClass<TfrmConfig>();
    if (Name == QLatin1String("TfrmAbout"))
        return TfrmBase::FormClass<TfrmAbout>();
    if (Name == QLatin1String("TfrmHelp"))
        return TfrmBase::FormClass<TfrmHelp>();
    return {};
}

// --- ActionListUpdate -------------------------------------------------------------------------

void TfrmMain::LanguageLoaded()
{
    TfrmBusiness::LanguageLoaded();
    // The inputs are forgotten so the captions are redone in the new language, even when the
    // language section's name is unchanged.
    FActionInputs.Forget();
}

void TfrmMain::ActionListUpdate()
{
    if (FDestroying)
        return;
    // Nothing to redo while the module in front, the modules and the language stay as they were
    // (the readings of a run come and go without changing any of it).
    const TActiveModuleState active = TActiveModuleState::Of(GetActiveModule());
    // anyReadings becomes true as soon as one live measurement form holds readings. It is what
    // enables Save all.
    bool anyReadings = false;
    for (const TfrmRealTimeMeasure* live : LiveForms())
        anyReadings = anyReadings || !live->IsEmpty();
    // The four inputs are compared with those remembered in FActionInputs. Only a difference lets
    // the work below run, so the timer ticks cost almost nothing while a run adds readings.
    if (!FActionInputs.Changed(active, FModules.Count(), anyReadings, GetLanguageHelper()->Section()))
        return;
    const TMainActionTexts texts{
        GetLanguages(QStringLiteral("String.Close"), QStringLiteral("Close")),
        GetLanguages(QStringLiteral("String.CloseAll"), QStringLiteral("Close all")),
        GetLanguages(QStringLiteral("String.Connected"), QStringLiteral("Connected")),
        GetLanguages(QStringLiteral("String.Disconnected"), QStringLiteral("Disconnected")),
    };
    const TMainActionStates states = TMainActionStates::Decide(active, FModules.Count(), texts);
    actClose->setEnabled(states.CloseEnabled);
    actCloseAll->setEnabled(states.CloseAllEnabled);
    actClose->setText(states.CloseCaption);
    actCloseAll->setText(states.CloseAllCaption);
    // The tag is kept in FStatusBarTag because ConnectionColor reads it for panel 0's colour two
    // lines on.
    FStatusBarTag = states.StatusBarTag;
    FPanels[0]->SetText(states.ConnectionText);
    FPanels[0]->SetTextColor(ConnectionColor());
    actSave->setEnabled(states.DataEnabled);
    actExport->setEnabled(states.DataEnabled);
    actPrint->setEnabled(states.DataEnabled);
    actSaveChartPicture->setEnabled(states.PictureEnabled);
    // Save all depends only on readings in live forms, not on which module is in front.
    actSaveAll->setEnabled(anyReadings);
}

// --- Execute handlers -------------------------------------------------------------------------

TfrmBase::TFormClass TfrmMain::AvailableFormClass(const QString& Name, const QAction* Action)
{
    TFormClass formClass = FormClassOf(Name);
    // A missing class is named in the message by the action's caption without its mnemonic, so
    // "&Import" shows as "Import". The empty class is still returned, and callers check it.
    if (!formClass)
        TPublicHelper::MessageBox(Dialogs(),
                                  FormatLanguages(QStringLiteral("Message.ModuleNotAvailable"),
                                                  QStringLiteral("%s is not available in this build."),
                                                  {Action->text().remove(QLatin1Char('&'))}),
                                  TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
    return formClass;
}

void TfrmMain::OpenModuleCommand(const char* ModuleName, QAction* Action)
{
    // The action's name serves as both the module name and the form class key. The tab takes the
    // action's image index.
    const QString name = QString::fromLatin1(ModuleName);
    if (const TFormClass formClass = AvailableFormClass(name, Action))
        OpenModule(name, formClass, QString(), Action->property("ImageIndex").toInt());
}

TModule* TfrmMain::OpenDataViewModule(const QString& ModuleName)
{
    // This looks up the class under "actOpen" without the not-available message that
    // AvailableFormClass gives.
    return OpenModule(ModuleName, FormClassOf(QStringLiteral("actOpen")), QString(),
                      actOpen->property("ImageIndex").toInt());
}

void TfrmMain::actRealTimeMeasureExecute()
{
    OpenModuleCommand("actRealTimeMeasure", actRealTimeMeasure);
}

void TfrmMain::actImportExecute()
{
    OpenModuleCommand("actImport", actImport);
}

void TfrmMain::actOpenExecute()
{
    TModule* module = OpenDataViewModule(QStringLiteral("actOpen"));
    // Pending events run before the view's file dialog opens. They may also close the new module,
    // hence the check below.
    QApplication::processEvents();
    // The module may have gone while the events ran.
    if (!module || !FModuleList.contains(module))
        return;
    auto* view = qobject_cast<TfrmDataView*>(module->Module());
    // Nothing happens for a module whose form is not a data view, or for a view busy loading or
    // saving.
    if (!view || view->Busy())
        return;
    view->OpenData(); // an opened file is noted through the view's dataOpened
}

void TfrmMain::actSaveExecute()
{
    TfrmBaseDataView* view = DataViewOf(GetActiveModule());
    // Save, export and print all require a data view in front that is idle and holds readings.
    // Without one they do nothing.
    if (view && !view->Busy() && !view->IsEmpty())
        view->SaveData(); // a saved file is noted through the view's dataSaved
}

void TfrmMain::actExportExecute()
{
    TfrmBaseDataView* view = DataViewOf(GetActiveModule());
    if (view && !view->Busy() && !view->IsEmpty())
        view->ExportData();
}

void TfrmMain::actPrintExecute()
{
    TfrmBaseDataView* view = DataViewOf(GetActiveModule());
    if (view && !view->Busy() && !view->IsEmpty())
        view->PrintData();
}

void TfrmMain::actSaveChartPictureExecute()
{
    const TModule* module = GetActiveModule();
    // ChartViewOf gives a view only for a front form that has a chart, so on any other tab this
    // command does nothing.
    TfrmDataView* view = TActiveModuleState::ChartViewOf(module ? module->Module() : nullptr);
    if (view && !view->Busy())
        view->Interaction()->SavePicture();
}

void TfrmMain::actPrintSetupExecute()
{
    // The chosen printer and its settings apply to every later print.
    PrinterSettings::ShowSetupDialog(this);
}

void TfrmMain::actConfigExecute()
{
    const TFormClass formClass = AvailableFormClass(QStringLiteral("TfrmConfig"), actConfig);
    // When the Config class is missing, the message has already been shown and nothing else
    // happens.
    if (!formClass)
        return;
    // The dialog edits a copy of the options; its OK commits here, once.
    const TOptionsDraft draft(Options(), [this](const TOptionValues& edited) { return CommitOptions(edited); });
    // The draft lives in this stack frame for the whole modal run. ShowModalForm hands it only to
    // a form that edits drafts.
    ShowModalForm(formClass, QString(), &draft);
}

bool TfrmMain::CommitOptions(const TOptionValues& Edited)
{
    // While a view is busy (its table cannot be converted now) another unit is refused before
    // anything is stored, so thresholds and unit never go apart.
    if (Edited.TempUnit != Options().TempUnit && !CheckModulesIdle(FModuleList))
        return false;
    // Config.ini first (a refused write throws and changes nothing), then the model announces.
    TOption::Shared()->Commit(Edited);
    // A false return above leaves the options as they were. True means they were committed.
    return true;
}

void TfrmMain::OptionsChanged(const TOptionValues& Before, const TOptionValues& After)
{
    // Whatever changed the unit, the views follow it, so no table mixes two units.
    if (Before.TempUnit == After.TempUnit)
        return;
    UpdateUnitPanels();
    // Every module with a data view converts its table to the new unit. Modules without one are
    // skipped.
    for (const auto& entry : FModules)
        if (TfrmBaseDataView* view = DataViewOf(entry.second.get()))
            view->ChangeTempUnit();
}

void TfrmMain::actCloseExecute()
{
    TModule* module = GetActiveModule();
    // The closable check runs first. A busy view refuses, and its tab stays.
    if (module && CheckModulesClosable({module}))
        CloseModule(module);
}

void TfrmMain::actCloseAllExecute()
{
    if (CheckModulesClosable(FModuleList))
        CloseAllModules();
}

void TfrmMain::actExitExecute()
{
    // close() goes through closeEvent, so the same busy check and storing of window state apply as
    // for the title bar's close button.
    close();
}

void TfrmMain::actAboutExecute()
{
    // Unlike Config, a missing About class is passed over silently.
    const TFormClass formClass = FormClassOf(QStringLiteral("TfrmAbout"));
    if (formClass)
        ShowModalForm(formClass, QString());
}

void TfrmMain::actHelpExecute()
{
    // The manual, on the topic of the active tab's form (F1 in a dialog: see ShowModalForm).
    const TModule* module = GetActiveModule();
    const TfrmBusiness* form = module ? module->Module() : nullptr;
    // With no tab in front, or a form class the manual does not name, TopicOfForm gives Start.
    ShowManual(UserManual::TopicOfForm(form ? QString::fromLatin1(form->metaObject()->className()) : QString()));
}

void TfrmMain::ShowManual(UserManual::TTopic Topic)
{
    // Open fails both when no manual is found and when the desktop refuses the page. Address tells
    // these apart: a page found means the desktop failed.
    if (UserManual::Open(Dialogs(), Topic))
        return;
    const QUrl page = UserManual::Address(Topic, LanguageState::CurrentLanguage());
    if (!page.isEmpty()) {
        TPublicHelper::MessageBox(Dialogs(),
                                  FormatLanguages(QStringLiteral("Message.ManualNotOpened"),
                                                  QStringLiteral("The desktop could not open the manual %s."),
                                                  {QDir::toNativeSeparators(page.toLocalFile())}),
                                  TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
        return;
    }
    // When no manual exists, each data folder's "manual" folder is listed in AppPaths::DataDirs
    // order, the same folders Address searched by default.
    QStringList places;
    for (const QString& dir : AppPaths::DataDirs())
        places << QDir::toNativeSeparators(dir + QStringLiteral("/manual"));
    TPublicHelper::MessageBox(Dialogs(),
                              FormatLanguages(QStringLiteral("Message.ManualMissing"),
                                              QStringLiteral("The manual was not found. It is looked for in: %s"),
                                              {places.join(QStringLiteral(", "))}),
                              TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
}

QString TfrmMain::WebSiteAddress() const
{
    // A language file may give another address. The built-in one is used only when it gives none.
    return GetLanguages(QStringLiteral("String.WebSiteAddress"), QStringLiteral("https://irthermo.example.org/"));
}

void TfrmMain::actWebSiteExecute()
{
    // The address comes from a language file: only a web address is handed to the system.
    const QString address = WebSiteAddress().trimmed();
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        TPublicHelper::MessageBox(
            Dialogs(),
            FormatLanguages(QStringLiteral("Message.WebSiteAddressRefused"),
                            QStringLiteral("\"%s\" is not a web address (http or https); it is not opened."),
                            {address}),
            TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
        return;
    }
    Dialogs().OpenUrl(url);
}

bool TfrmMain::ShowModalForm(const TFormClass& FormClass, const QString& InitParams, const TOptionsDraft* Draft)
{
    if (!FormClass)
        return false;
    // The window is passed as owner with no dock parent, and the form is deleted here after its
    // modal run.
    TfrmBase* form = FormClass(this, nullptr);
    if (!form)
        return false;
    // Forms get TShellDialogs, so their data-file dialogs start in the last folder used.
    form->SetDialogs(FFormDialogs);
    // F1 in the dialog opens the manual on the dialog's topic.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), form);
    help->setObjectName(QStringLiteral("__help_shortcut"));
    const UserManual::TTopic topic = UserManual::TopicOfForm(QString::fromLatin1(form->metaObject()->className()));
    connect(help, &QShortcut::activated, this, [this, topic] { Guard([this, topic] { ShowManual(topic); }); });
    int result = TfrmBase::mrNone;
    // Setup and the modal run share one try block, so the form is deleted even when one of them
    // throws. The error then goes on to the caller's Guard.
    try {
        if (auto* business = qobject_cast<TfrmBusinessBase*>(form))
            business->SetInitParams(InitParams);
        // A draft is handed over only when both exist: a form that is a TOptionsDraftEditor, and a
        // draft from the caller.
        if (auto* editor = dynamic_cast<TOptionsDraftEditor*>(form); editor && Draft)
            editor->EditDraft(*Draft);
        if (auto* config = qobject_cast<TfrmConfig*>(form))
            config->SetSessionPorts(FSessionPorts);
        result = form->ShowModal();
    } catch (...) {
        delete form;
        throw;
    }
    delete form;
    // Only mrOk counts as accepted. mrNone stays if ShowModal never ran.
    return result == TfrmBase::mrOk;
}

// --- Files: command line, drops, recent files -----------------------------------------------

bool TfrmMain::OpenFiles(const QStringList& FileNames)
{
    QStringList files;
    for (const QString& name : FileNames) {
        // Relative names are resolved against the current directory before any check.
        const QString path = QFileInfo(name).absoluteFilePath();
        if (!QFileInfo(path).isFile()) {
            TPublicHelper::MessageBox(Dialogs(),
                                      FormatLanguages(QStringLiteral("Message.FileNotFound"),
                                                      QStringLiteral("The file %s does not exist."),
                                                      {QDir::toNativeSeparators(path)}),
                                      TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
            // A missing file also leaves the recent list, so its entry is not offered again.
            TShellSettings::RemoveRecentFile(path);
            UpdateRecentFilesMenu();
            continue;
        }
        if (!IsLabFile(path)) {
            TPublicHelper::MessageBox(Dialogs(),
                                      FormatLanguages(QStringLiteral("Message.NotLabFile"),
                                                      QStringLiteral("%s is not a data file (.lab)."),
                                                      {QDir::toNativeSeparators(path)}),
                                      TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
            continue;
        }
        files << path;
    }
    // When nothing is left to open, the result is false and no module is created.
    if (files.isEmpty())
        return false;
    TModule* module = OpenDataViewModule(QStringLiteral("actOpen"));
    auto* view = module ? qobject_cast<TfrmDataView*>(module->Module()) : nullptr;
    // A module that is not a data view, or a view already busy, ends the call with false.
    if (!view || view->CheckBusy())
        return false;
    bool opened = false;
    for (const QString& path : files) {
        // The loop stops if opening a file removed the module or left the view busy, and the files
        // after that one are not opened.
        if (!FModuleList.contains(module) || view->Busy())
            break;
        if (view->OpenData(path))
            opened = true; // noted through the view's dataOpened
    }
    ActionListUpdate();
    // True means at least one file opened.
    return opened;
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        // One local .lab file among the URLs is enough to accept the drag. The drop then keeps
        // only such files.
        if (url.isLocalFile() && IsLabFile(url.toLocalFile())) {
            event->acceptProposedAction();
            return;
        }
    }
    event->ignore();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    QStringList files;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls)
        if (url.isLocalFile() && IsLabFile(url.toLocalFile()))
            files << url.toLocalFile();
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Opened once the drop has finished, so the data view's work does not run inside it.
    QTimer::singleShot(0, this, [this, files] { Guard([this, files] { OpenFiles(files); }); });
}

void TfrmMain::NoteRecentFile(const QString& FileName)
{
    // An empty name is ignored, so nothing is added to the list.
    if (FileName.isEmpty())
        return;
    const QString path = QFileInfo(FileName).absoluteFilePath();
    // The path is stored with native separators, the form the recent menu shows. OpenFiles
    // resolves it again through QFileInfo.
    TShellSettings::AddRecentFile(QDir::toNativeSeparators(path));
    TShellSettings::SetLastFolder(QFileInfo(path).absolutePath());
    // A menu disabled for want of entries never asks to be filled: fill it now.
    UpdateRecentFilesMenu();
}

void TfrmMain::UpdateRecentFilesMenu()
{
    // The menu is rebuilt from scratch from the stored list, which also deletes the previous
    // entries.
    mniRecentFiles->clear();
    const QStringList files = TShellSettings::RecentFiles();
    int i = 0;
    for (const QString& file : files) {
        ++i;
        // Entries are numbered from 1, with the number as mnemonic: the second file shows as "&2"
        // and its path. EscapeMnemonic keeps an '&' in the path from turning into another
        // mnemonic.
        const QString caption = QStringLiteral("&%1 %2").arg(i).arg(EscapeMnemonic(file));
        QAction* entry = mniRecentFiles->addAction(caption);
        entry->setData(file);
        // Opened once the entry has finished its signal: opening fills the menu anew, which
        // deletes this entry.
        connect(entry, &QAction::triggered, this, [this, file] {
            QTimer::singleShot(0, this, [this, file] {
                Guard([this, file] { OpenFiles({file}); });
                ActionListUpdate();
            });
        });
    }
    // An empty list disables the menu.
    mniRecentFiles->setEnabled(!files.isEmpty());
}

QString TfrmMain::ChooseDataFile(QWidget* Parent, bool Save, const QString& Filter)
{
    const QString folder = TShellSettings::LastFolder();
    // No default suffix: the data view gives a name typed without one the extension of what it
    // writes (.lab, .xlsx, .pdf), and asks about replacing a file itself.
    TUserDialogs::TFileRequest request;
    request.Save = Save;
    request.Filter = Filter;
    request.Folder = folder;
    // The call goes through the window's own dialogs, not TShellDialogs, so it does not loop back
    // into this method.
    QString fileName = Dialogs().ChooseFile(Parent, request);
    // A cancelled dialog gives an empty name and leaves the last folder unchanged. Storing the
    // folder runs in Guard, so a failure there still returns the chosen name.
    if (!fileName.isEmpty())
        Guard([&fileName] { TShellSettings::SetLastFolder(QFileInfo(fileName).absolutePath()); });
    return fileName;
}
