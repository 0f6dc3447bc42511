/*
 * Drives the main window, TfrmMain, through its commands and checks what follows. It covers the
 * module registry and tabs, command captions and status panels, and unit changes from the
 * configuration dialog. It also covers the web-site command, the language menu, shown errors,
 * opening files, recent files and the remembered splitter and geometry. MainWindowTest builds on
 * TShellFixture: Main() gives the window and makes it anew after FMain is reset, Run triggers a
 * command by its object name, SetFormClass picks the form class a command builds, and FMessages
 * collects the messages shown. SetUp maps real-time measure and import to forms from the test form
 * classes, and tests that map them to an empty class get the program's own forms.
 */
#include "app/shell/Module.h"
#include "app/shell/ShellSettings.h"
#include "app/shell/frmMain.h"
#include "common/AppPaths.h"
#include "common/ErrorReports.h"
#include "data/ui/frmDataView.h"
#include "device/ui/frmDeviceDataView.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/IniFile.h"
#include "settings/core/Option.h"
#include "settings/core/OptionsDraft.h"
#include "support/SimulatorProcess.h"
#include "support/TestHelpers.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/app/shell/ShellTestForms.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// A configuration dialog that, once shown, edits a copy of the draft it was given with Edit
// and, when it ends with OK, hands that copy to the draft's commit, as the real one does.
class TfrmFakeConfig : public TfrmFakeDialog, public TOptionsDraftEditor
{
public:
    // The action handed to the base dialog reads FDraft only when it runs, not at construction, so
    // a draft given through EditDraft in between is the one edited. The lambda edits a copy of the
    // draft's current values and commits it only for mrOk, so any other result leaves the draft
    // untouched.
    TfrmFakeConfig(QWidget* AOwner, const std::function<void(TOptionValues&)>& edit, int result)
        : TfrmFakeDialog(
            AOwner,
            [this, edit, result] {
                if (!FDraft)
                    return;
                TOptionValues edited = FDraft->Current();
                edit(edited);
                if (result == mrOk)
                    FDraft->Commit(edited);
            },
            result)
    {
    }

    // Keeps the draft by value in FDraft. The action later commits through that copy.
    void EditDraft(const TOptionsDraft& draft) override { FDraft = draft; }

private:
    std::optional<TOptionsDraft> FDraft;
};

// The returned function has the TfrmBase::TFormClass shape and ignores its second widget argument.
// AfterConstruction is called on the new form before it is handed back.
TfrmBase::TFormClass FakeConfigClass(const std::function<void(TOptionValues&)>& edit, int result)
{
    return [edit, result](QWidget* AOwner, QWidget*) -> TfrmBase* {
        auto* form = new TfrmFakeConfig(AOwner, edit, result);
        form->AfterConstruction();
        return form;
    };
}

// These are the titles of the two modules SetUp registers, and the tests compare active titles and
// tab texts against them.
const QString RealTime = QStringLiteral("Real time measure");
const QString Import = QStringLiteral("Import data");

class MainWindowTest : public TShellFixture
{
protected:
    void SetUp() override
    {
        TShellFixture::SetUp();
        // Stops when the base setup failed fatally, so nothing below runs on a half-built fixture.
        if (HasFatalFailure())
            return;
        SetFormClass(QStringLiteral("actRealTimeMeasure"), FakeModuleClass(RealTime));
        SetFormClass(QStringLiteral("actImport"), FakeModuleClass(Import));
        // Each URL the window asks to open is recorded in FOpened and answered with true, so the
        // web-site tests can count what was opened.
        FDialogs->OnUrl = [this](const QUrl& url) {
            FOpened << url.toString();
            return true;
        };
        // This company name is what the third status panel shows in
        // ActionStatesCaptionsAndStatusPanels.
        FOption->SetCompanyName(QStringLiteral("Acme Instruments"));
    }

    void TearDown() override
    {
        // The window is destroyed before the company name is cleared and before the base teardown
        // runs.
        FMain.reset();
        if (FOption)
            FOption->SetCompanyName(QString());
        TShellFixture::TearDown();
        // Drains any error reports still queued, so they cannot show up in a later test.
        ErrorReports::TakeAll();
    }

    // Runs the configuration command; in the real dialog picks Fahrenheit and presses OK, then
    // Cancel when OK left the dialog open. True when the dialog was there to be used;
    // *stillOpenAfterOk tells whether OK left it open.
    bool PickFahrenheitInConfig(bool* stillOpenAfterOk = nullptr)
    {
        bool answered = false;
        // The timer fires from the event loop the modal dialog runs while Run is blocked; the 200
        // ms give the dialog time to become the active modal widget. If the dialog or any of the
        // three buttons is missing, answered stays false and the caller's check fails.
        QTimer::singleShot(200, [&answered, stillOpenAfterOk] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            auto* fahrenheit = dialog->findChild<QAbstractButton*>(QStringLiteral("rbtnTempUnit1"));
            auto* ok = dialog->findChild<QAbstractButton*>(QStringLiteral("btnSave"));
            auto* cancel = dialog->findChild<QAbstractButton*>(QStringLiteral("btnCancel"));
            if (!fahrenheit || !ok || !cancel)
                return;
            fahrenheit->click();
            ok->click();
            // If the same dialog is still the active modal widget after OK, the save was refused.
            // Cancel then closes it so Run can return.
            const bool open = QApplication::activeModalWidget() == dialog;
            if (stillOpenAfterOk)
                *stillOpenAfterOk = open;
            if (open)
                cancel->click();
            answered = true;
        });
        Run("actConfig");
        return answered;
    }

    TfrmFakeModule* Form(const char* module)
    {
        // Gives null when the command has no module or its form is not a TfrmFakeModule.
        TModule* m = Main().GetModule(QString::fromLatin1(module));
        return m ? qobject_cast<TfrmFakeModule*>(m->Module()) : nullptr;
    }

    QString ActiveTitle()
    {
        TModule* m = Main().GetActiveModule();
        return m ? m->Title() : QStringLiteral("<none>");
    }

    void WriteConfig(const QByteArray& text) { writeBytes(FConfig, text); }

    void WriteLanguage(const QString& name, const QByteArray& text)
    {
        // Language files are written as language/<name>.ini inside the test directory.
        writeBytes(FDir.filePath(QStringLiteral("language/") + name + QStringLiteral(".ini")), text);
    }

    QString ConfigValue(const QString& key)
    {
        // The "<missing>" default lets a test tell an absent key from a stored empty value.
        return TIniFile(FConfig).ReadString(QStringLiteral("Config"), key, QStringLiteral("<missing>"));
    }

    QStringList FOpened;
};

// --- Registry ------------------------------------------------------------------------------------

TEST_F(MainWindowTest, OneTabPerCommandAndRunningAgainActivatesIt)
{
    // The second run of actRealTimeMeasure adds no tab. There are two commands, two tabs and two
    // modules, and the repeated command's module is active and shown.
    Run("actRealTimeMeasure");
    Run("actImport");
    Run("actRealTimeMeasure");
    EXPECT_EQ(Main().ModuleTabs()->count(), 2);
    EXPECT_EQ(Main().ModuleCount(), 2);
    EXPECT_TRUE(Main().ModuleTabs()->isVisibleTo(&Main()));
    EXPECT_EQ(ActiveTitle(), RealTime);
    EXPECT_EQ(Main().ModuleTabs()->tabText(Main().ModuleTabs()->currentIndex()), RealTime);
    // Show order: the module run again moved to the end.
    EXPECT_EQ(Main().GetModuleList().constLast()->Title(), RealTime);
}

TEST_F(MainWindowTest, TheProgramsOwnModulesOpenWithTheirTitles)
{
    // Empty form classes let both commands build the program's own forms.
    SetFormClass(QStringLiteral("actRealTimeMeasure"), {});
    SetFormClass(QStringLiteral("actImport"), {});
    Run("actRealTimeMeasure");
    Run("actImport");
    Run("actOpen");
    QStringList tabs;
    for (int i = 0; i < Main().ModuleTabs()->count(); ++i)
        tabs << Main().ModuleTabs()->tabText(i);
    // "&" is doubled, so the tab shows it instead of underlining the next letter.
    EXPECT_EQ(tabs, QStringList({RealTime, Import, QStringLiteral("Data View && Analyze")}));
    // The import module gets image index 1, and nothing was reported while the three forms were
    // made.
    EXPECT_EQ(Main().GetModule(QStringLiteral("actImport"))->ImageIndex(), 1);
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('|').toStdString();
    // Close all leaves no module.
    Run("actCloseAll");
    EXPECT_EQ(Main().ModuleCount(), 0);
}

TEST_F(MainWindowTest, ALiveMeasurementShowsConnectedAndClosingItsTabStopsIt)
{
    // The simulator answers with 23.5. It is mapped to port 42 in the test's config file, and the
    // options then select that port.
    TSimulatorProcess sim({QStringLiteral("--value"), QStringLiteral("23.5")});
    ASSERT_TRUE(sim.Start()) << sim.Error().toStdString();
    sim.MapComPort(42, FConfig);
    FOption->SetSerialPort(42);
    SetFormClass(QStringLiteral("actRealTimeMeasure"), {});
    Run("actRealTimeMeasure");
    TModule* module = Main().GetModule(QStringLiteral("actRealTimeMeasure"));
    ASSERT_NE(module, nullptr);
    // actStart is run on the program's real-time form. Waiting for the first command shows the
    // device link is up before the status is read.
    ASSERT_TRUE(module->Module()->CallObjectMethod(QStringLiteral("actStart")));
    ASSERT_TRUE(sim.WaitForCommands(1)) << FMessages.join('|').toStdString();
    // ActionListUpdate recomputes the commands and status panels from the module in front. The
    // tests call it before each check of a caption or panel.
    Main().ActionListUpdate();
    // For a connected data view in front, the panel shows the title followed by the connected
    // word, and the tag is 1.
    EXPECT_EQ(Main().StatusPanelText(0), QStringLiteral("Real time measure Connected"));
    EXPECT_EQ(Main().StatusBarTag(), 1);
    // Closing the tab destroys the form at once: the measurement stops and says so to the device.
    Run("actClose");
    EXPECT_EQ(Main().ModuleCount(), 0);
    // The simulator logs what it received a moment later.
    EXPECT_TRUE(ProcessEventsUntil([&sim] { return sim.Commands().contains(QStringLiteral("ATU")); }))
        << sim.Commands().join(' ').toStdString();
    // No module is in front after the close, so the panel reads Disconnected.
    Main().ActionListUpdate();
    EXPECT_EQ(Main().StatusPanelText(0), QStringLiteral("Disconnected"));
}

TEST_F(MainWindowTest, ClosingShowsTheMostRecentlyShownModuleNotTheNeighbour)
{
    Run("actRealTimeMeasure");
    Run("actImport");
    // The show order is now real-time, import, data view, the order in which they were run.
    Run("actOpen");
    ASSERT_EQ(Main().ModuleTabs()->count(), 3);
    // The user clicks the real-time tab: the show order stays as it was.
    Main().ModuleTabs()->setCurrentIndex(0);
    EXPECT_EQ(ActiveTitle(), RealTime);
    QPointer<TfrmFakeModule> closed = Form("actRealTimeMeasure");
    Run("actClose");
    EXPECT_TRUE(closed.isNull()) << "closing destroys the form at once";
    // Clicking tab 0 did not change the show order. With real-time gone, the most recently shown
    // module left is the data view, not import, which sat next to tab 0.
    EXPECT_EQ(ActiveTitle(), QStringLiteral("Data View & Analyze"));
    EXPECT_EQ(Main().ModuleTabs()->count(), 2);
}

TEST_F(MainWindowTest, ClosingTheLastModuleHidesTheTabsAndResetsTheCaption)
{
    Run("actImport");
    // The caption is changed while a module is open. Closing the last module must bring back the
    // program's own title and clear the active module.
    Main().SetCaption(QStringLiteral("something else"));
    Run("actClose");
    EXPECT_EQ(Main().ModuleTabs()->count(), 0);
    EXPECT_FALSE(Main().ModuleTabs()->isVisibleTo(&Main()));
    EXPECT_EQ(Main().Caption(), QStringLiteral("IR thermometer"));
    EXPECT_EQ(Main().GetActiveModule(), nullptr);
}

TEST_F(MainWindowTest, CloseAllDestroysEveryFormAndTab)
{
    Run("actRealTimeMeasure");
    Run("actImport");
    Run("actOpen");
    QPointer<TfrmFakeModule> a = Form("actRealTimeMeasure");
    QPointer<TfrmFakeModule> b = Form("actImport");
    QPointer<TfrmBusiness> c = Main().GetModule(QStringLiteral("actOpen"))->Module();
    Main().ActionListUpdate();
    // The close-all caption carries the number of open modules, here 3.
    EXPECT_EQ(Main().Action(QStringLiteral("actCloseAll"))->text(), QStringLiteral("Close all(3)"));
    Run("actCloseAll");
    // A QPointer becomes null once its object is deleted, so these checks show the forms were
    // destroyed and not only hidden.
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_TRUE(c.isNull());
    EXPECT_EQ(Main().ModuleTabs()->count(), 0);
    EXPECT_EQ(Main().GetActiveModule(), nullptr);
    Main().ActionListUpdate();
    // With nothing open, the update disables both close commands.
    EXPECT_FALSE(Main().Action(QStringLiteral("actClose"))->isEnabled());
    EXPECT_FALSE(Main().Action(QStringLiteral("actCloseAll"))->isEnabled());
}

TEST_F(MainWindowTest, AFormThatClosesItselfLeavesTheRegistry)
{
    Run("actRealTimeMeasure");
    Run("actImport");
    QPointer<TfrmFakeModule> import = Form("actImport");
    import->close();
    // The form closes itself without a command. processEvents gives the work that follows that
    // close a chance to run before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(import.isNull());
    EXPECT_EQ(Main().GetModule(QStringLiteral("actImport")), nullptr);
    EXPECT_EQ(ActiveTitle(), RealTime);
    EXPECT_EQ(Main().ModuleTabs()->count(), 1);
}

TEST_F(MainWindowTest, TabsOffPutsModulesIntoTheClientPanel)
{
    // ShowTabSheet=0 turns the tabs off. Modules are then placed in the client panel, yet
    // activating and closing follow the same show order as with tabs.
    WriteConfig("[Config]\r\nlanguage=\r\nShowTabSheet=0\r\n");
    Run("actRealTimeMeasure");
    Run("actImport");
    EXPECT_FALSE(Main().RequiredModuleTab());
    EXPECT_EQ(Main().ModuleTabs()->count(), 0);
    EXPECT_FALSE(Main().ModuleTabs()->isVisibleTo(&Main()));
    EXPECT_EQ(Form("actImport")->parentWidget(), Main().ClientPanel());
    EXPECT_EQ(ActiveTitle(), Import);
    Run("actRealTimeMeasure");
    EXPECT_EQ(ActiveTitle(), RealTime);
    Run("actClose");
    EXPECT_EQ(ActiveTitle(), Import);
    // After the close, the import form is visible again in the panel.
    EXPECT_TRUE(Form("actImport")->isVisibleTo(&Main()));
}

TEST_F(MainWindowTest, TabSheetPosPlacesTheTabs)
{
    // TabSheetPos 0, 1 and 2 give North, West and East. The value 7 and a missing key both give
    // South.
    const struct
    {
        const char* config;
        QTabWidget::TabPosition side;
    } cases[] = {
        {"TabSheetPos=0", QTabWidget::North},
        {"TabSheetPos=1", QTabWidget::West},
        {"TabSheetPos=2", QTabWidget::East},
        {"TabSheetPos=7", QTabWidget::South},
        {"", QTabWidget::South},
    };
    for (const auto& c : cases) {
        WriteConfig(QByteArray("[Config]\r\nlanguage=\r\n") + c.config + "\r\n");
        // A new window is made for each case, so it reads the config written just before.
        FMain.reset();
        EXPECT_EQ(Main().ModuleTabs()->tabPosition(), c.side) << c.config;
    }
}

TEST_F(MainWindowTest, ModuleParametersAndLookUpByClassName)
{
    TModule m;
    m.SetImageIndex(2);
    // "x" is not a number, so the image index stays at the 2 set before. Parameters are separated
    // by semicolons.
    m.WriteInitParams(QStringLiteral("ModuleTitle=Probe;ImageIndex=x"));
    EXPECT_EQ(m.Title(), QStringLiteral("Probe"));
    EXPECT_EQ(m.ImageIndex(), 2);
    // Parameter keys match regardless of letter case. A parameter string without ModuleTitle keeps
    // the title already set.
    m.WriteInitParams(QStringLiteral("imageindex=5"));
    EXPECT_EQ(m.ImageIndex(), 5);
    EXPECT_EQ(m.Title(), QStringLiteral("Probe"));

    // Class names match regardless of letter case. Before actOpen runs there is no module to find.
    EXPECT_EQ(Main().GetModuleByClassName(QStringLiteral("tfrmdataview"), QString()), nullptr);
    Run("actOpen");
    TModule* view = Main().GetModuleByClassName(QStringLiteral("tfrmdataview"), QString());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Name(), QStringLiteral("actOpen"));
    // A module without parameters never matches a non-empty parameter string.
    EXPECT_EQ(Main().GetModuleByClassName(QStringLiteral("TfrmDataView"), QStringLiteral("A=1")), nullptr);
}

// --- Commands and the status bar -----------------------------------------------------------------

int CountPixels(const QImage& image, const std::function<bool(QColor)>& match)
{
    // Counts the pixels for which match holds, scanning every row and column of the image.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

bool IsRed(QColor c)
{
    // Loose thresholds let antialiased and styled pixels still count. For example, (200, 40, 40)
    // is red here, while (0, 128, 0), the connected colour, is not.
    return c.red() > 160 && c.green() < 90 && c.blue() < 90;
}

bool IsGreen(QColor c)
{
    // (0, 128, 0) passes: its green of 128 is above 90, and its red and blue are below 60.
    return c.green() > 90 && c.red() < 60 && c.blue() < 60;
}

TEST_F(MainWindowTest, ActionStatesCaptionsAndStatusPanels)
{
    // With nothing open, the close commands are disabled with bare captions, the data commands are
    // disabled, and the panels show Disconnected, the Celsius unit and the company name.
    Main().ActionListUpdate();
    const auto act = [this](const char* name) { return Main().Action(QString::fromLatin1(name)); };
    EXPECT_FALSE(act("actClose")->isEnabled());
    EXPECT_EQ(act("actClose")->text(), QStringLiteral("Close"));
    EXPECT_EQ(act("actCloseAll")->text(), QStringLiteral("Close all"));
    for (const char* name : {"actSave", "actExport", "actPrint"})
        EXPECT_FALSE(act(name)->isEnabled()) << name;
    EXPECT_EQ(Main().StatusPanelText(0), QStringLiteral("Disconnected"));
    EXPECT_EQ(Main().StatusPanelText(1), QStringLiteral("Unit: \u2103"));
    EXPECT_EQ(Main().StatusPanelText(2), QStringLiteral("Acme Instruments"));
    // The panel is given a size before grab so there are pixels to count. More than 10 red pixels
    // and no green ones show the disconnected colour is drawn.
    Main().StatusPanel(0)->resize(250, 22);
    QImage red = Main().StatusPanel(0)->grab().toImage();
    EXPECT_GT(CountPixels(red, IsRed), 10);
    EXPECT_EQ(CountPixels(red, IsGreen), 0);

    Run("actRealTimeMeasure");
    TfrmFakeModule* rt = Form("actRealTimeMeasure");
    // Once FConnected is set on the form in front and the update runs, the first panel shows the
    // title with the connected word, tag 1, drawn in green.
    rt->FConnected = true;
    Main().ActionListUpdate();
    EXPECT_TRUE(act("actClose")->isEnabled());
    EXPECT_EQ(act("actClose")->text(), QStringLiteral("Close - Real time measure"));
    EXPECT_EQ(act("actCloseAll")->text(), QStringLiteral("Close all(1)"));
    EXPECT_EQ(Main().StatusPanelText(0), QStringLiteral("Real time measure Connected"));
    EXPECT_EQ(Main().StatusBarTag(), 1);
    QImage green = Main().StatusPanel(0)->grab().toImage();
    EXPECT_GT(CountPixels(green, IsGreen), 10);
    EXPECT_EQ(CountPixels(green, IsRed), 0);
    // Empty: no data commands; with readings they come; busy takes them away again.
    EXPECT_FALSE(act("actSave")->isEnabled());
    // Save, export and print follow the view in front. They are enabled only when it has readings
    // and is not busy.
    rt->FEmpty = false;
    Main().ActionListUpdate();
    for (const char* name : {"actSave", "actExport", "actPrint"})
        EXPECT_TRUE(act(name)->isEnabled()) << name;
    rt->FBusy = true;
    Main().ActionListUpdate();
    for (const char* name : {"actSave", "actExport", "actPrint"})
        EXPECT_FALSE(act(name)->isEnabled()) << name;
    // Busy is cleared so the form is idle again when import opens.
    rt->FBusy = false;

    Run("actImport");
    Main().ActionListUpdate();
    EXPECT_EQ(act("actCloseAll")->text(), QStringLiteral("Close all(2)"));
    // The import form is now in front and not connected. The panel reads Disconnected even though
    // the real-time form still is connected.
    EXPECT_EQ(Main().StatusPanelText(0), QStringLiteral("Disconnected")) << "the active module is not connected";
}

TEST_F(MainWindowTest, MenusHoldTheCommandsInOrderWithStandardShortcuts)
{
    QStringList names;
    for (QAction* a : Main().FileMenu()->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->objectName() : a->objectName());
    // Separators are listed as "-" and submenus by the menu's object name. The File menu's order
    // is fixed, with the recent files submenu last.
    EXPECT_EQ(names.join(QLatin1Char(' ')),
              QStringLiteral("actRealTimeMeasure actNewMeasurement actOverview actSaveAll actOpen actSave - actImport "
                             "actExport - actPrint actSaveChartPicture actPrintSetup - "
                             "actClose actCloseAll - actExit - mniRecentFiles"));
    const struct
    {
        const char* action;
        QKeySequence keys;
    } shortcuts[] = {
        {"actOpen", QKeySequence(QStringLiteral("Ctrl+O"))},  {"actSave", QKeySequence(QStringLiteral("Ctrl+S"))},
        {"actPrint", QKeySequence(QStringLiteral("Ctrl+P"))}, {"actClose", QKeySequence(QStringLiteral("Ctrl+W"))},
        {"actExit", QKeySequence(QStringLiteral("Ctrl+Q"))},  {"actHelp", QKeySequence(QStringLiteral("F1"))}};
    for (const auto& s : shortcuts)
        EXPECT_EQ(Main().Action(QString::fromLatin1(s.action))->shortcut(), s.keys) << s.action;
    // actOpen has an icon that renders at 48x48.
    EXPECT_FALSE(Main().Action(QStringLiteral("actOpen"))->icon().pixmap(48, 48).isNull());
}

TEST_F(MainWindowTest, ShortcutsRunTheirCommands)
{
    Run("actRealTimeMeasure");
    Run("actImport");
    // The window is shown and made active, because the key click has to reach an active window for
    // its shortcut to fire.
    Main().show();
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    // Ctrl+W closes import, the module in front, and leaves real-time active.
    QTest::keyClick(&Main(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Main().ModuleCount(), 1);
    EXPECT_EQ(ActiveTitle(), RealTime);
}

// --- Mends ------------------------------------------------------------------------------------------

TEST_F(MainWindowTest, TheCloseButtonOfAnInactiveTabClosesThatTab)
{
    Run("actRealTimeMeasure");
    Run("actImport");
    Form("actRealTimeMeasure")->FConnected = true;
    QPointer<TfrmFakeModule> rt = Form("actRealTimeMeasure");
    QPointer<TfrmFakeModule> import = Form("actImport");
    ASSERT_EQ(ActiveTitle(), Import);
    const int importTab = Main().ModuleTabs()->indexOf(import->parentWidget());
    const int rtTab = Main().ModuleTabs()->indexOf(rt->parentWidget());
    // Emitting tabCloseRequested directly does what a click on a tab's close button does. This
    // first request is for the import tab, which is the active one here.
    emit Main().ModuleTabs()->tabCloseRequested(importTab == 0 ? 0 : importTab);
    EXPECT_TRUE(import.isNull());
    EXPECT_FALSE(rt.isNull());
    // Running import again makes its tab active, so the next request is for the inactive real-time
    // tab.
    Run("actImport");
    import = Form("actImport");
    // Now the import tab is active and the real-time tab's button is pressed.
    emit Main().ModuleTabs()->tabCloseRequested(Main().ModuleTabs()->indexOf(rt->parentWidget()));
    (void)rtTab;
    EXPECT_TRUE(rt.isNull()) << "the tab whose button was pressed goes";
    EXPECT_FALSE(import.isNull()) << "the active tab stays";
}

TEST_F(MainWindowTest, AViewInTheMiddleOfFileWorkIsNotClosedByAnyCloseCommand)
{
    // The import command now builds a data view that can be marked busy with file work.
    SetFormClass(QStringLiteral("actImport"), BusyDataViewClass(Import));
    Run("actRealTimeMeasure");
    Run("actImport");
    QPointer<TfrmBusyDataView> busy = qobject_cast<TfrmBusyDataView*>(
        Main().GetModule(QStringLiteral("actImport"))->Module());
    ASSERT_FALSE(busy.isNull());
    busy->FBusy = true;
    // Four attempts to close follow: the tab's close button, Close, Close all and closing the
    // window.
    emit Main().ModuleTabs()->tabCloseRequested(Main().ModuleTabs()->indexOf(busy->parentWidget()));
    Run("actClose");
    Run("actCloseAll");
    Main().show();
    EXPECT_FALSE(Main().close()) << "Exit is refused too";
    ASSERT_FALSE(busy.isNull());
    EXPECT_EQ(Main().ModuleCount(), 2);
    // Each of the four refusals shows the busy message once, hence 4. Real-time stays too, so
    // Close all refuses as a whole.
    EXPECT_EQ(FMessages.count(QStringLiteral("busy: Import data")), 4);
    busy->FBusy = false;
    // Once the view is idle, Close all destroys it.
    Run("actCloseAll");
    EXPECT_TRUE(busy.isNull());
}

TEST_F(MainWindowTest, ABusyMeasurementIsClosedAtOnce)
{
    Run("actRealTimeMeasure");
    QPointer<TfrmFakeModule> measuring = Form("actRealTimeMeasure");
    // A busy real-time form does not hold up Close, unlike the busy data view above. It goes at
    // once and no message is shown.
    measuring->FBusy = true;
    Run("actClose");
    EXPECT_TRUE(measuring.isNull());
    EXPECT_TRUE(FMessages.isEmpty());
}

TEST_F(MainWindowTest, ConfigurationConvertsEveryViewOnlyWhenTheUnitChanged)
{
    Run("actRealTimeMeasure");
    Run("actImport");
    // This commit changes only the company name.
    SetFormClass(QStringLiteral("TfrmConfig"),
                 FakeConfigClass([](TOptionValues& edited) { edited.CompanyName = QStringLiteral("New name"); },
                                 TfrmBase::mrOk));
    Run("actConfig");
    EXPECT_EQ(Form("actRealTimeMeasure")->FUnitChanges, 0);
    // No view was converted and even the company panel kept its old text, so the window refreshed
    // nothing when the unit stayed the same.
    EXPECT_EQ(Main().StatusPanelText(2), QStringLiteral("Acme Instruments")) << "unchanged unit: nothing updated";
    SetFormClass(
        QStringLiteral("TfrmConfig"),
        FakeConfigClass([](TOptionValues& edited) { edited.TempUnit = TTempUnit::Fahrenheit; }, TfrmBase::mrOk));
    // A commit with Fahrenheit converts each open view exactly once. It also refreshes both the
    // unit panel and the company panel, which now shows the name from the first commit.
    Run("actConfig");
    EXPECT_EQ(Form("actRealTimeMeasure")->FUnitChanges, 1);
    EXPECT_EQ(Form("actImport")->FUnitChanges, 1);
    EXPECT_EQ(Main().StatusPanelText(1), QStringLiteral("Unit: \u2109"));
    EXPECT_EQ(Main().StatusPanelText(2), QStringLiteral("New name"));
}

TEST_F(MainWindowTest, TheConfigurationDialogsUnitChangeConvertsTheOpenFile)
{
    ASSERT_TRUE(Main().OpenFiles({QStringLiteral(IRT_TEST_DATA_DIR "/lab/readings_utf8bom_lf.lab")}));
    auto* view = qobject_cast<TfrmDataView*>(Main().GetModule(QStringLiteral("actOpen"))->Module());
    ASSERT_NE(view, nullptr);
    // The first reading is kept in Celsius so the converted value can be checked after the switch.
    const double first = view->Table().MeaValue(0);
    // The user picks Fahrenheit in the real dialog and presses OK.
    ASSERT_TRUE(PickFahrenheitInConfig());
    EXPECT_EQ(FOption->TempUnit(), TTempUnit::Fahrenheit);
    EXPECT_EQ(Main().StatusPanelText(1), QStringLiteral("Unit: \u2109"));
    // After OK in the program's own dialog, the first reading equals ConvertTempC2F of the value
    // before, so the open file was converted in place.
    EXPECT_DOUBLE_EQ(view->Table().MeaValue(0), TPublicHelper::ConvertTempC2F(first));
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('|').toStdString();
}

TEST_F(MainWindowTest, AUnitChangeIsRefusedWhileAModuleIsBusy)
{
    Run("actRealTimeMeasure");
    Run("actImport");
    Form("actImport")->FBusy = true;
    // Save writes the current options, so the file read below holds what was stored before the
    // attempt.
    FOption->Save();
    SetFormClass(
        QStringLiteral("TfrmConfig"),
        FakeConfigClass([](TOptionValues& edited) { edited.TempUnit = TTempUnit::Fahrenheit; }, TfrmBase::mrOk));
    Run("actConfig");
    EXPECT_EQ(FOption->TempUnit(), TTempUnit::Celsius) << "the change is not kept";
    // The file still holds the 0 written by the Save above.
    EXPECT_EQ(TIniFile(FConfig).ReadInteger(QStringLiteral("Pyrmo"), QStringLiteral("TempUnit"), -1), 0);
    EXPECT_EQ(Form("actRealTimeMeasure")->FUnitChanges, 0);
    EXPECT_EQ(Form("actImport")->FUnitChanges, 0);
    EXPECT_EQ(Main().StatusPanelText(1), QStringLiteral("Unit: \u2103"));
    // The busy import form refused the change: the options, the views and the unit panel stay in
    // Celsius, and the busy message is shown.
    EXPECT_TRUE(FMessages.contains(QStringLiteral("busy: Import data")));
}

// The real dialog asks the window before it stores another unit: with a busy module nothing is
// stored, so the thresholds stay in the unit the options keep.
TEST_F(MainWindowTest, TheDialogStoresNoOtherUnitWhileAModuleIsBusy)
{
    ASSERT_TRUE(Main().OpenFiles({QStringLiteral(IRT_TEST_DATA_DIR "/lab/readings_utf8bom_lf.lab")}));
    auto* view = qobject_cast<TfrmDataView*>(Main().GetModule(QStringLiteral("actOpen"))->Module());
    ASSERT_NE(view, nullptr);
    const double first = view->Table().MeaValue(0);
    Run("actImport");
    Form("actImport")->FBusy = true;
    // The high alarm threshold is kept, to show the refused OK left it untouched in memory and in
    // the file.
    const double high = FOption->HighTempAlarm();
    bool stillOpen = false; // OK is refused: a module is busy
    // Here the refusal comes from the program's own dialog. OK is pressed, the dialog stays open,
    // and Cancel then closes it.
    ASSERT_TRUE(PickFahrenheitInConfig(&stillOpen));
    ASSERT_TRUE(stillOpen) << "the dialog stays open after the refusal";
    EXPECT_EQ(FOption->TempUnit(), TTempUnit::Celsius);
    EXPECT_DOUBLE_EQ(FOption->HighTempAlarm(), high);
    EXPECT_DOUBLE_EQ(TIniFile(FConfig).ReadFloat(QStringLiteral("Pyrmo"), QStringLiteral("HighTempAlarm"), high), high);
    // The open file's first reading is unchanged, so no view was converted.
    EXPECT_DOUBLE_EQ(view->Table().MeaValue(0), first);
    EXPECT_TRUE(FMessages.contains(QStringLiteral("busy: Import data"))) << FMessages.join('|').toStdString();
}

TEST_F(MainWindowTest, AFailedConfigurationSaveStillLeavesViewsAndOptionsInOneUnit)
{
    Run("actRealTimeMeasure");
    // The options' unit changed (the model announces it), then an error escaped the dialog.
    SetFormClass(QStringLiteral("TfrmConfig"), [this](QWidget*, QWidget*) -> TfrmBase* {
        // This form class sets the unit and then throws instead of returning a form, so the error
        // reaches the window from inside actConfig.
        FOption->SetTempUnit(TTempUnit::Fahrenheit);
        throw EIniFileException(QStringLiteral("Unable to write to /nowhere/Config.ini"));
    });
    // The window shows the exception text, yet still converts the views once and moves the unit
    // panel to Fahrenheit.
    Run("actConfig");
    EXPECT_EQ(Form("actRealTimeMeasure")->FUnitChanges, 1);
    EXPECT_EQ(Main().StatusPanelText(1), QStringLiteral("Unit: \u2109"));
    EXPECT_TRUE(FMessages.contains(QStringLiteral("Unable to write to /nowhere/Config.ini")))
        << FMessages.join('|').toStdString();
    // A dialog that ends without OK while the unit changed in memory: views follow it too.
    SetFormClass(QStringLiteral("TfrmConfig"),
                 FakeDialogClass([this] { FOption->SetTempUnit(TTempUnit::Celsius); }, TfrmBase::mrCancel));
    // The dialog ends with mrCancel after setting Celsius in memory. This is a second conversion,
    // and the unit panel goes back to ℃.
    Run("actConfig");
    EXPECT_EQ(Form("actRealTimeMeasure")->FUnitChanges, 2);
    EXPECT_EQ(Main().StatusPanelText(1), QStringLiteral("Unit: \u2103"));
}

// The real dialog through the command: a cancel, and an OK whose write of Config.ini is refused,
// leave the options, their model, the views and the file as they were.
TEST_F(MainWindowTest, ACancelledOrRefusedConfigurationLeavesOptionsViewsAndFileAsTheyWere)
{
    Run("actRealTimeMeasure");
    // Save first, so file holds the options as stored and FOption->Value as they are in memory.
    FOption->Save();
    const QByteArray file = readBytes(FConfig);
    const TOptionValues before = FOption->Value();
    // The spy counts every changed signal of the options model over both passes, and it must stay
    // at zero.
    QSignalSpy announced(FOption->Model(), &TOptionsModel::changed);
    const QString blocked = FDir.filePath(QStringLiteral("plain/Config.ini"));
    // With a plain file named "plain", plain/Config.ini cannot be created, so pointing the config
    // path there makes the save fail.
    writeBytes(FDir.filePath(QStringLiteral("plain")), "x");
    for (const bool refuseTheWrite : {false, true}) {
        SCOPED_TRACE(refuseTheWrite ? "refused write" : "cancel");
        bool answered = false;
        // In the refused pass, the override is in place only around the OK click and is put back
        // at once, so all other writes go to FConfig. answered is true there only if the dialog
        // stayed open after OK.
        QTimer::singleShot(200, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            auto* fahrenheit = dialog ? dialog->findChild<QAbstractButton*>(QStringLiteral("rbtnTempUnit1")) : nullptr;
            if (!fahrenheit)
                return;
            fahrenheit->click();
            if (refuseTheWrite) {
                AppPaths::SetConfigFileOverride(blocked);
                dialog->findChild<QAbstractButton*>(QStringLiteral("btnSave"))->click();
                answered = QApplication::activeModalWidget() == dialog; // still open
                AppPaths::SetConfigFileOverride(FConfig);
            } else {
                answered = true;
            }
            // Both passes end with Cancel, so Run returns in each.
            dialog->findChild<QAbstractButton*>(QStringLiteral("btnCancel"))->click();
        });
        Run("actConfig");
        EXPECT_TRUE(answered);
        EXPECT_EQ(FOption->Value(), before);
        EXPECT_EQ(announced.count(), 0);
        EXPECT_EQ(Form("actRealTimeMeasure")->FUnitChanges, 0);
        EXPECT_EQ(Main().StatusPanelText(1), QStringLiteral("Unit: \u2103"));
        EXPECT_EQ(readBytes(FConfig), file);
    }
    // Over the two passes, only the refused write produced a message, and it names the blocked
    // path.
    EXPECT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages.value(0).startsWith(QStringLiteral("Unable to write to ") + blocked))
        << FMessages.join('|').toStdString();
}

TEST_F(MainWindowTest, TheWebSiteCommandOpensOnlyWebAddresses)
{
    // The address built into the program opens and starts with https.
    Run("actWebSite");
    ASSERT_EQ(FOpened.size(), 1);
    EXPECT_TRUE(FOpened.constFirst().startsWith(QStringLiteral("https://")));
    const struct
    {
        const char* address;
        bool opened;
    } cases[] = {{"http://example.com/x", true},
                 {"HTTPS://example.com", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"mailto:someone@example.com", false},
                 {"/usr/bin/xterm", false},
                 {"http://", false}};
    // Each case reads its address from a language file. http and https open in any letter case,
    // while other schemes, bare paths and an http address without a host are refused with a
    // message.
    for (const auto& c : cases) {
        // The window and the language state are torn down before the files change and then set up
        // again, so the next window reads the case's address.
        FMain.reset();
        LanguageState::DoneLanguageState();
        WriteLanguage(QStringLiteral("web"), QByteArray("[TfrmMain]\r\nString.WebSiteAddress=") + c.address + "\r\n");
        WriteConfig("[Config]\r\nlanguage=web\r\n");
        LanguageState::InitLanguageState();
        FOpened.clear();
        FMessages.clear();
        Run("actWebSite");
        EXPECT_EQ(FOpened.size(), c.opened ? 1 : 0) << c.address;
        EXPECT_EQ(FMessages.size(), c.opened ? 0 : 1) << c.address;
        // A refused address is named in the message.
        if (!c.opened && !FMessages.isEmpty()) {
            EXPECT_TRUE(FMessages.constFirst().contains(QString::fromLatin1(c.address))) << c.address;
        }
    }
}

// Two windows with dialogs of their own: the commands of each, and the forms each makes, ask
// that window's dialogs alone.
TEST_F(MainWindowTest, TwoWindowsEachAskTheirOwnDialogs)
{
    // The first window's dialogs answer with lab through FChosenFile. The second window's OnFile
    // records the start folder and answers with binary.
    const QString lab = QStringLiteral(IRT_TEST_DATA_DIR "/lab/units.lab");
    const QString binary = FDir.filePath(QStringLiteral("workbook.lab"));
    static const char zipStart[] = "PK\x03\x04\x00\x00\x08\x00,1,2\r\n";
    // The file is written from zipStart without its closing null, so it is not plain text.
    writeBytes(binary, QByteArray(zipStart, sizeof zipStart - 1));
    FChosenFile = lab;
    const auto other = TFakeDialogs::Make();
    QStringList otherFolders;
    other->OnFile = [&](QWidget*, const TUserDialogs::TFileRequest& request) {
        otherFolders << request.Folder;
        return binary;
    };
    other->OnUrl = [](const QUrl&) { return true; };
    // The second window is created with other as its dialogs, so it and the forms it makes report
    // through other.
    std::unique_ptr<TfrmMain> second(TfrmBase::Create<TfrmMain>(nullptr, nullptr, other));

    Run("actOpen");
    second->Action(QStringLiteral("actOpen"))->trigger();
    auto* mine = qobject_cast<TfrmDataView*>(Main().GetModule(QStringLiteral("actOpen"))->Module());
    auto* theirs = qobject_cast<TfrmDataView*>(second->GetModule(QStringLiteral("actOpen"))->Module());
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_GT(mine->RecordCount(), 0);
    // Each window opened its own answer: the first has records, and the second has none because
    // its file was refused.
    EXPECT_EQ(theirs->RecordCount(), 0);
    // The second window's open started in the folder the first one used last.
    EXPECT_EQ(otherFolders, QStringList{QDir::toNativeSeparators(QFileInfo(lab).absolutePath())});
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('|').toStdString();
    // Only the second window's dialogs got a message, one that names the binary data.
    ASSERT_EQ(other->Messages.size(), 1);
    EXPECT_TRUE(other->Messages.constFirst().endsWith(QStringLiteral("not a .lab file (binary data)")))
        << other->Messages.constFirst().toStdString();

    // Each window's web-site command opens through its own dialogs: one URL each.
    Run("actWebSite");
    second->Action(QStringLiteral("actWebSite"))->trigger();
    EXPECT_EQ(FOpened.size(), 1);
    EXPECT_EQ(other->Urls.size(), 1);
}

TEST_F(MainWindowTest, TranslatedMessagesWithOtherPlaceholdersFallBackToEnglish)
{
    // A translation whose placeholders differ from the English text's must not decide how the
    // address is read: the English text is filled instead.
    WriteLanguage(QStringLiteral("odd"), "[TfrmMain]\r\nString.WebSiteAddress=ftp://example.com/%n\r\n"
                                         "Message.WebSiteAddressRefused=%d %f %s %s\r\n");
    // The odd language is selected, so both its address and its refused message are in effect.
    WriteConfig("[Config]\r\nlanguage=odd\r\n");
    LanguageState::InitLanguageState();
    Run("actWebSite");
    ASSERT_EQ(FMessages.size(), 1);
    // The "%n" in the address stays as written in the message.
    EXPECT_EQ(FMessages.constFirst(),
              QStringLiteral("\"ftp://example.com/%n\" is not a web address (http or https); it is not opened."));
}

// --- Language menu -----------------------------------------------------------------------------------

TEST_F(MainWindowTest, LanguageMenuListsEveryFileAfterASeparator)
{
    // There are three language files. The captions show that chinese and taiwan get fixed display
    // names, while japanese shows its file name.
    WriteLanguage(QStringLiteral("chinese"), "[TfrmMain]\r\nactOpen.Caption=打开\r\n");
    WriteLanguage(QStringLiteral("japanese"), "[TfrmMain]\r\nactOpen.Caption=Japanese open\r\n");
    WriteLanguage(QStringLiteral("taiwan"), "[TfrmMain]\r\nactOpen.Caption=打開\r\nString.Unit=單位\r\n");
    WriteConfig("[Config]\r\nlanguage=japanese\r\n");
    LanguageState::InitLanguageState();
    const QList<QAction*> entries = Main().LanguageMenu()->actions();
    // The menu holds the default entry, a separator and then one entry per file: five in all.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries.at(0)->objectName(), QStringLiteral("actDefaultLanguage"));
    EXPECT_TRUE(entries.at(1)->isSeparator());
    QStringList names, captions;
    for (int i = 2; i < 5; ++i) {
        names << entries.at(i)->objectName();
        captions << entries.at(i)->text();
    }
    // Entries are named __mni_language_ with an index, here following the alphabetical order of
    // the file names.
    EXPECT_EQ(names, QStringList({"__mni_language_0", "__mni_language_1", "__mni_language_2"}));
    EXPECT_EQ(captions, QStringList({QStringLiteral("简体中文 Simplified Chinese"), QStringLiteral("japanese"),
                                     QStringLiteral("繁體中文 Traditional Chinese")}));
    // The stored language, japanese, is checked. The default entry is not checked but stays
    // enabled while language files exist.
    EXPECT_TRUE(entries.at(3)->isChecked());
    EXPECT_FALSE(entries.at(0)->isChecked());
    EXPECT_TRUE(entries.at(0)->isEnabled());
    EXPECT_EQ(Main().Action(QStringLiteral("actOpen"))->text(), QStringLiteral("Japanese open"));

    // Clicking the current language writes nothing.
    const QByteArray before = readBytes(FConfig);
    // Both content and modification time are compared, so even a rewrite with the same text would
    // fail the check.
    const QDateTime stamp = QFileInfo(FConfig).lastModified();
    entries.at(3)->trigger();
    EXPECT_EQ(readBytes(FConfig), before);
    EXPECT_EQ(QFileInfo(FConfig).lastModified(), stamp);
    EXPECT_TRUE(entries.at(3)->isChecked());

    // Another entry: stored, applied to the window and to every open module.
    Run("actImport");
    // Choosing taiwan stores it in the config and applies it to the window and to the import
    // module opened just before.
    entries.at(4)->trigger();
    EXPECT_EQ(ConfigValue(QStringLiteral("language")), QStringLiteral("taiwan"));
    EXPECT_EQ(Main().Action(QStringLiteral("actOpen"))->text(), QStringLiteral("打開"));
    // taiwan's String.Unit replaces the word in front of the unit sign.
    EXPECT_EQ(Main().StatusPanelText(1), QStringLiteral("單位: \u2103"));
    EXPECT_TRUE(entries.at(4)->isChecked());
    EXPECT_FALSE(entries.at(3)->isChecked());
    // taiwan has no Caption key, so the window keeps the English title.
    EXPECT_EQ(Main().Caption(), QStringLiteral("IR thermometer"));
}

TEST_F(MainWindowTest, NoLanguageFilesLeaveOnlyTheDefaultEntryDisabled)
{
    // With no language files, the menu holds just the default entry, disabled.
    const QList<QAction*> entries = Main().LanguageMenu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_FALSE(entries.constFirst()->isEnabled());
}

TEST_F(MainWindowTest, FirstStartOnAChineseSystemPicksChinese)
{
    WriteLanguage(QStringLiteral("chinese"), "[TfrmMain]\r\nactOpen.Caption=打开\r\n");
    WriteLanguage(QStringLiteral("taiwan"), "[TfrmMain]\r\nactOpen.Caption=打開\r\n");
    // With zh_CN as the system locale, creating the window picks chinese, stores it in the config
    // and checks its menu entry.
    TPublicHelper::SetSystemLocaleName(QStringLiteral("zh_CN"));
    Main();
    EXPECT_EQ(LanguageState::CurrentLanguage(), QStringLiteral("chinese"));
    EXPECT_EQ(ConfigValue(QStringLiteral("language")), QStringLiteral("chinese"));
    EXPECT_EQ(Main().Action(QStringLiteral("actOpen"))->text(), QStringLiteral("打开"));
    QAction* entry = Main().findChild<QAction*>(QStringLiteral("__mni_language_0"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("简体中文 Simplified Chinese"));
    EXPECT_TRUE(entry->isChecked());

    // A stored empty language is a choice: the system's language is not applied.
    FMain.reset();
    // The language state is ended and started again so the config written next is the one read.
    LanguageState::DoneLanguageState();
    WriteConfig("[Config]\r\nlanguage=\r\n");
    LanguageState::InitLanguageState();
    Main();
    EXPECT_EQ(LanguageState::CurrentLanguage(), QString());
    EXPECT_EQ(ConfigValue(QStringLiteral("language")), QString());
}

// The title names the program once and the files of the active view, in every language.
TEST_F(MainWindowTest, ALanguageSwitchKeepsTheFilesInTheTitle)
{
    // Only chinese has a Caption key. The loop switches to chinese, taiwan and chinese again.
    WriteLanguage(QStringLiteral("chinese"), "[TfrmMain]\r\nCaption=红外测温仪\r\nactOpen.Caption=打开\r\n");
    WriteLanguage(QStringLiteral("taiwan"), "[TfrmMain]\r\nactOpen.Caption=打開\r\n");
    ASSERT_TRUE(Main().OpenFiles({QStringLiteral(IRT_TEST_DATA_DIR "/lab/units.lab")}));
    const QString title = QStringLiteral("IR thermometer - units.lab");
    EXPECT_EQ(Main().Caption(), title);
    for (const char* entry : {"__mni_language_0", "__mni_language_1", "__mni_language_0"}) {
        SCOPED_TRACE(entry);
        Main().findChild<QAction*>(QLatin1String(entry))->trigger();
        // An actOpen text other than "Open" shows each switch applied before the title is
        // compared.
        EXPECT_NE(Main().Action(QStringLiteral("actOpen"))->text(), QStringLiteral("Open")) << "the switch applied";
        EXPECT_EQ(Main().Caption(), title);
    }
}

TEST_F(MainWindowTest, DefaultLanguageCommandStoresEnglishAndSaysSoInBothLanguages)
{
    WriteLanguage(QStringLiteral("chinese"), "[TfrmMain]\r\nactOpen.Caption=打开\r\n");
    WriteConfig("[Config]\r\nlanguage=chinese\r\n");
    LanguageState::InitLanguageState();
    // actDefaultLanguage clears the current and the stored language at once and shows a single
    // message.
    Run("actDefaultLanguage");
    EXPECT_EQ(LanguageState::CurrentLanguage(), QString());
    EXPECT_EQ(ConfigValue(QStringLiteral("language")), QString());
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages.constFirst().startsWith(QStringLiteral("Please exit system")));
    // The message holds the English text, then the Chinese line after a CRLF.
    EXPECT_TRUE(FMessages.constFirst().contains(QStringLiteral("\r\n请重新启动程序应用系统缺省语言（英语）。")));
}

// --- Error handler -----------------------------------------------------------------------------------

TEST_F(MainWindowTest, AnUnwritableConfigFileIsShownAndTheProgramGoesOn)
{
    // A language file is written so the entry __mni_language_0 exists.
    WriteLanguage(QStringLiteral("chinese"), "[TfrmMain]\r\nactOpen.Caption=打开\r\n");
    // The window is made first, so it exists before the override makes writes fail.
    Main();
    // Config.ini below a plain file cannot be written, not even by root.
    writeBytes(FDir.filePath(QStringLiteral("plain")), "x");
    const QString blocked = FDir.filePath(QStringLiteral("plain/Config.ini"));
    AppPaths::SetConfigFileOverride(blocked);
    Main().findChild<QAction*>(QStringLiteral("__mni_language_0"))->trigger();
    ASSERT_FALSE(FMessages.isEmpty());
    // The last message names the blocked path.
    EXPECT_TRUE(FMessages.constLast().startsWith(QStringLiteral("Unable to write to ") + blocked))
        << FMessages.constLast().toStdString();
    // The language was applied all the same, and the window still works.
    EXPECT_EQ(Main().Action(QStringLiteral("actOpen"))->text(), QStringLiteral("打开"));
    // After the failed write, the window still runs commands.
    Run("actImport");
    EXPECT_EQ(Main().ModuleCount(), 1);
    // The override is put back so later writes go to FConfig again.
    AppPaths::SetConfigFileOverride(FConfig);
}

TEST_F(MainWindowTest, QueuedReportsAreShownByTheWindow)
{
    Main();
    // The report is posted to a queue. The check follows processEvents, by which time the window
    // has shown it.
    ErrorReports::Post(QStringLiteral("Unable to write to /x/Config.ini"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(FMessages.contains(QStringLiteral("Unable to write to /x/Config.ini")));
}

// --- Files -------------------------------------------------------------------------------------------

TEST_F(MainWindowTest, FilesFromTheCommandLineAndDropsOpenIntoTheDataView)
{
    const QString lab = QStringLiteral(IRT_TEST_DATA_DIR "/lab/readings_utf8bom_lf.lab");
    // OpenFiles puts the file into the actOpen data view. It stores the file first among the
    // recent files and its folder as the last folder, both with native separators.
    EXPECT_TRUE(Main().OpenFiles({lab}));
    TModule* module = Main().GetModule(QStringLiteral("actOpen"));
    ASSERT_NE(module, nullptr);
    auto* view = qobject_cast<TfrmDataView*>(module->Module());
    ASSERT_NE(view, nullptr);
    const int records = view->RecordCount();
    EXPECT_GT(records, 0);
    EXPECT_EQ(TShellSettings::RecentFiles().value(0), QDir::toNativeSeparators(QFileInfo(lab).absoluteFilePath()));
    EXPECT_EQ(TShellSettings::LastFolder(), QDir::toNativeSeparators(QFileInfo(lab).absolutePath()));

    // A drop of one .lab file (and a text file, which is left out) opens into the same view.
    QMimeData data;
    // One .lab file and one text file are dropped together.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral(IRT_TEST_DATA_DIR "/lab/units.lab")),
                  QUrl::fromLocalFile(QStringLiteral(IRT_TEST_DATA_DIR "/language/readme.txt"))});
    // Both events are sent straight to the window, and the drag-enter must be accepted for the
    // drop to count.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Main(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Main(), &drop);
    QCoreApplication::processEvents();
    // There are more records, still one module, and two recent files: the dropped .lab joined the
    // same view and readme.txt was left out.
    EXPECT_GT(view->RecordCount(), records);
    EXPECT_EQ(Main().ModuleCount(), 1);
    EXPECT_EQ(TShellSettings::RecentFiles().size(), 2);
    // The window's title names the files the active view shows, and only while it is active.
    EXPECT_EQ(Main().Caption(), QStringLiteral("IR thermometer - readings_utf8bom_lf.lab, units.lab"));
    // With import in front, the title drops the file names. Tab 0, the data view, brings them
    // back.
    Run("actImport");
    EXPECT_EQ(Main().Caption(), QStringLiteral("IR thermometer"));
    Main().ModuleTabs()->setCurrentIndex(0);
    EXPECT_EQ(Main().Caption(), QStringLiteral("IR thermometer - readings_utf8bom_lf.lab, units.lab"));
    // Two closes empty the window. OpenFiles then makes a new data view.
    Run("actClose");
    Run("actClose");
    EXPECT_EQ(Main().Caption(), QStringLiteral("IR thermometer"));
    ASSERT_TRUE(Main().OpenFiles({lab}));
    view = qobject_cast<TfrmDataView*>(Main().GetModule(QStringLiteral("actOpen"))->Module());
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('|').toStdString();

    // A missing file says so.
    EXPECT_FALSE(Main().OpenFiles({FDir.filePath(QStringLiteral("gone.lab"))}));
    // Only the missing file's message is shown, and it names gone.lab.
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages.constFirst().contains(QStringLiteral("gone.lab")));
}

TEST_F(MainWindowTest, OpenStartsInTheLastFolderAndRecentFilesListTheFile)
{
    const QString lab = QStringLiteral(IRT_TEST_DATA_DIR "/lab/units.lab");
    QString asked;
    // The dialog answers lab for an open and nothing for a save, and records the folder it was
    // started in.
    SetFileDialog([&](QWidget*, bool save, const QString&, const QString& folder) {
        asked = folder;
        return save ? QString() : lab;
    });
    Run("actOpen");
    // The first open has no last folder yet, so the dialog starts with an empty one. The second
    // open starts in lab's folder.
    EXPECT_EQ(asked, QString());
    EXPECT_EQ(TShellSettings::RecentFiles().value(0), QDir::toNativeSeparators(QFileInfo(lab).absoluteFilePath()));
    Run("actOpen");
    EXPECT_EQ(asked, QDir::toNativeSeparators(QFileInfo(lab).absolutePath()));
    // aboutToShow is emitted here so the menu fills its entries before they are read.
    emit Main().RecentFilesMenu()->aboutToShow();
    ASSERT_EQ(Main().RecentFilesMenu()->actions().size(), 1);
    EXPECT_TRUE(Main().RecentFilesMenu()->actions().constFirst()->text().endsWith(QStringLiteral("units.lab")));
}

// A menu that is disabled never asks to be filled: Recent files follows every open and save at
// once, also in a session that started with an empty list.
TEST_F(MainWindowTest, RecentFilesFollowEveryOpenAndSaveAtOnce)
{
    const QString lab = QStringLiteral(IRT_TEST_DATA_DIR "/lab/units.lab");
    const QString other = QStringLiteral(IRT_TEST_DATA_DIR "/lab/fahrenheit.lab");
    const QString saved = FDir.filePath(QStringLiteral("saved.lab"));
    const QString savedByView = FDir.filePath(QStringLiteral("saved by the view.lab"));
    QString toSave = saved;
    SetFileDialog([&](QWidget*, bool save, const QString&, const QString&) { return save ? toSave : lab; });
    QMenu* menu = Main().RecentFilesMenu();
    // Each entry carries its file's path in its data.
    const auto entries = [menu] {
        QStringList files;
        for (QAction* entry : menu->actions())
            files << entry->data().toString();
        return files;
    };
    // Entries hold absolute paths with native separators.
    const auto listed = [](const QString& path) {
        return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    };
    // The session starts with an empty list, so the menu is disabled.
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_TRUE(entries().isEmpty());

    Run("actOpen");
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_EQ(entries(), QStringList{listed(lab)});
    // actSave gets saved from the dialog, and it goes first in the list.
    Run("actSave");
    EXPECT_EQ(entries(), QStringList({listed(saved), listed(lab)}));

    // The data view's own Save, and a file from the command line or a drop.
    auto* view = qobject_cast<TfrmDataView*>(Main().GetModule(QStringLiteral("actOpen"))->Module());
    ASSERT_TRUE(view);
    toSave = savedByView;
    // The view's own Save goes through the same dialog, now answering with savedByView.
    view->findChild<QAction*>(QStringLiteral("actSave"))->trigger();
    EXPECT_EQ(entries(), QStringList({listed(savedByView), listed(saved), listed(lab)}));
    // A file opened through OpenFiles also goes to the front.
    ASSERT_TRUE(Main().OpenFiles({other}));
    EXPECT_EQ(entries(), QStringList({listed(other), listed(savedByView), listed(saved), listed(lab)}));

    // An entry of the menu opens its file, which comes first.
    ASSERT_EQ(menu->actions().size(), 4);
    // Entry 2 is saved. Its opening is waited for with ProcessEventsUntil, after which saved leads
    // and the other entries keep their order.
    menu->actions().at(2)->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return entries().value(0) == listed(saved); }));
    EXPECT_EQ(entries(), QStringList({listed(saved), listed(other), listed(savedByView), listed(lab)}));

    // A file that has gone leaves the menu as it is found missing.
    ASSERT_TRUE(QFile::remove(saved));
    // Opening the deleted file fails with one message naming it, and its entry is dropped.
    EXPECT_FALSE(Main().OpenFiles({saved}));
    EXPECT_EQ(entries(), QStringList({listed(other), listed(savedByView), listed(lab)}));
    EXPECT_TRUE(FMessages.size() == 1 && FMessages.constFirst().contains(QStringLiteral("saved.lab")))
        << FMessages.join('|').toStdString();

    // The Save of a thermometer form, of the readings its view holds.
    SetFormClass(QStringLiteral("actImport"), {});
    // With its class mapped to an empty one, actImport builds the program's thermometer form, a
    // TfrmDeviceDataView.
    Run("actImport");
    auto* live = qobject_cast<TfrmDeviceDataView*>(Main().GetModule(QStringLiteral("actImport"))->Module());
    ASSERT_TRUE(live);
    // One reading is appended so the view has something to save.
    live->GetDataView()->AppendData(QStringLiteral("\u2103"), "0.95", "2024-04-03", "14:05:33", 25.3);
    toSave = FDir.filePath(QStringLiteral("imported.lab"));
    // SaveData returns the path it saved to, and that path heads the menu at once.
    EXPECT_EQ(live->SaveData(), toSave);
    EXPECT_EQ(entries().value(0), listed(toSave));
}

TEST_F(MainWindowTest, SplitterPositionsAreRememberedPerFormClass)
{
    // The window is shown in its normal state at a fixed size, so the splitter has room for the
    // sizes set below.
    Main().setWindowState(Qt::WindowNoState);
    Main().resize(1000, 700);
    Main().show();
    Run("actOpen");
    auto* splitter =
        Main().GetModule(QStringLiteral("actOpen"))->Module()->findChild<QSplitter*>(QStringLiteral("splMain"));
    ASSERT_NE(splitter, nullptr);
    QCoreApplication::processEvents();
    splitter->setSizes({420, 500});
    // The first size is read back after setSizes rather than assumed to be 420, because the
    // splitter may adjust what it is given.
    const int left = splitter->sizes().value(0);
    Run("actClose");
    Run("actOpen");
    splitter = Main().GetModule(QStringLiteral("actOpen"))->Module()->findChild<QSplitter*>(QStringLiteral("splMain"));
    QCoreApplication::processEvents();
    // A new data view of the same form class opens with the remembered first size.
    EXPECT_EQ(splitter->sizes().value(0), left);
}

TEST_F(MainWindowTest, FirstStartIsMaximisedAndTheGeometryIsRememberedAfterwards)
{
    // A fresh config starts the window maximised.
    EXPECT_TRUE(Main().windowState() & Qt::WindowMaximized);
    Main().setWindowState(Qt::WindowNoState);
    Main().setGeometry(40, 50, 900, 600);
    Main().show();
    // Closing a normal 900x600 window stores WindowGeometry. The next window restores that size
    // and is not maximised.
    EXPECT_TRUE(Main().close());
    EXPECT_NE(ConfigValue(QStringLiteral("WindowGeometry")), QStringLiteral("<missing>"));
    FMain.reset();
    EXPECT_FALSE(Main().windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Main().size(), QSize(900, 600));
}

} // namespace

namespace {

// Screenshots of the main window as a new user sees it: a file from the command line and one
// dropped, English, then Chinese, then everything closed. Run with IRT_SCREENSHOT_DIR set
// (under Xvfb for the real look).
TEST_F(MainWindowTest, Screenshots)
{
    // The test is skipped unless IRT_SCREENSHOT_DIR names a directory. The shots are written
    // there, and the directory is created if needed.
    const QString dir = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set IRT_SCREENSHOT_DIR to write the screenshots";
    QDir().mkpath(dir);
    // The language directory is pointed at the program's own language files, so the menus show
    // their real captions.
    AppPaths::SetLanguageDirsOverride({QStringLiteral(IRT_SOURCE_DIR "/language")});
    LanguageState::DoneLanguageState();
    FOption->SetCompanyName(QStringLiteral("Acme Instruments"));
    SetFormClass(QStringLiteral("actRealTimeMeasure"), {});
    SetFormClass(QStringLiteral("actImport"), {});
    Main().setWindowState(Qt::WindowNoState);
    Main().resize(1200, 760);
    Main().show();
    // Twenty rounds of processEvents let layouts and repaints finish before each grab.
    const auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    };
    const auto shoot = [&](const char* name) {
        settle();
        EXPECT_TRUE(Main().grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name)));
    };
    shoot("c-main-empty-en.png");
    // A live measurement against the simulator: the status bar turns green.
    TSimulatorProcess sim({QStringLiteral("--value"), QStringLiteral("36.6")});
    // The simulator answers with 36.6 on port 42, and readings are taken at an interval of 1.
    ASSERT_TRUE(sim.Start()) << sim.Error().toStdString();
    sim.MapComPort(42, FConfig);
    FOption->SetSerialPort(42);
    FOption->SetSampleInterval(1);
    Run("actRealTimeMeasure");
    ASSERT_TRUE(
        Main().GetModule(QStringLiteral("actRealTimeMeasure"))->Module()->CallObjectMethod(QStringLiteral("actStart")));
    auto* live = qobject_cast<TfrmBaseDataView*>(Main().GetModule(QStringLiteral("actRealTimeMeasure"))->Module());
    QElapsedTimer waited;
    waited.start();
    // The loop waits up to 10 seconds for the first reading, then 2.5 seconds more, before the
    // live shot.
    while (live->IsEmpty() && waited.elapsed() < 10000)
        QTest::qWait(100);
    QTest::qWait(2500);
    Main().ActionListUpdate();
    shoot("c-live-en.png");
    // A file from the command line and one dropped both go into the actOpen view, which then holds
    // two groups.
    ASSERT_TRUE(Main().OpenFiles({QStringLiteral(IRT_TEST_DATA_DIR "/lab/readings_utf8bom_lf.lab")}));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral(IRT_TEST_DATA_DIR "/lab/units.lab"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Main(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Main(), &drop);
    settle();
    Main().ActionListUpdate();
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('|').toStdString();
    auto* view = qobject_cast<TfrmDataView*>(Main().GetModule(QStringLiteral("actOpen"))->Module());
    EXPECT_EQ(view->DataSet()->GroupCount(), 2) << "the dropped file opens as a second group";
    shoot("c-main-en.png");
    QAction* chinese = nullptr;
    // The Chinese entry is found by its caption rather than by its object name.
    for (QAction* entry : Main().LanguageMenu()->actions())
        if (entry->text() == QStringLiteral("简体中文 Simplified Chinese"))
            chinese = entry;
    ASSERT_NE(chinese, nullptr);
    chinese->trigger();
    Main().ActionListUpdate();
    shoot("c-main-zh.png");
    // The File menu pops up near the window's top left, is grabbed on its own and is hidden before
    // everything is closed.
    Main().FileMenu()->popup(Main().mapToGlobal(QPoint(5, 20)));
    settle();
    EXPECT_TRUE(Main().FileMenu()->grab().save(dir + QStringLiteral("/c-menu-file-zh.png")));
    Main().FileMenu()->hide();
    // The last shot shows the empty window in Chinese.
    Run("actCloseAll");
    shoot("c-main-closed-zh.png");
    EXPECT_EQ(Main().ModuleCount(), 0);
}

} // namespace
