// Several thermometers in one window: a live tab per port, each with its own table, journal and
// status, the guard against a port measured twice, the overview of every live tab, saving them
// all, and the recovery of every session of a window killed while four measured.

#include "app/shell/Module.h"
#include "app/shell/frmMain.h"
#include "app/shell/frmPortChoice.h"
#include "app/shell/frmRecovery.h"
#include "app/shell/frmSaveAll.h"
#include "common/AppPaths.h"
#include "data/core/CurveNotes.h"
#include "data/core/LabFile.h"
#include "data/core/ReadingJournal.h"
#include "data/ui/ChartNotes.h"
#include "data/ui/frmDataView.h"
#include "device/core/SerialPortAccess.h"
#include "device/ui/frmOverview.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "live/core/LiveRun.h"
#include "settings/core/OptionsDraft.h"
#include "support/FakeDialogs.h"
#include "support/KilledChild.h"
#include "support/SimulatorProcess.h"
#include "support/TestHelpers.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/app/shell/ShellTestForms.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <signal.h>
#include <vector>

namespace {

using TChoice = TfrmRecovery::TChoice;

// The measuring timer: the cadence of a second, ten times as fast.
constexpr int FastTickMs = 100;
constexpr int FirstPort = 31;

// Environment of the child program of the kill test.
const char* const ChildFlag = "IRT_MULTI_CHILD";
const char* const ChildJournal = "IRT_MULTI_JOURNAL";
const char* const ChildConfig = "IRT_MULTI_CONFIG";
constexpr int ChildFirstPort = 20;
constexpr int ChildPorts = 4;

QList<double> Values(const TMeasureTable& table, int group = -1)
{
    QList<double> values;
    for (int row = 0; row < table.RecordCount(); ++row)
        if (group < 0 || table.DataGroupIndex(row) == group)
            values << table.MeaValue(row);
    return values;
}

std::string Describe(const QList<double>& values)
{
    QStringList texts;
    for (double v : values)
        texts << QString::number(v);
    return texts.join(QLatin1Char(' ')).toStdString();
}

// Thermometer k reads 10 * (k + 1) and climbs by a tenth per reading: a reading that crossed
// over into another tab shows.
QStringList RampOf(int k)
{
    return {QStringLiteral("--profile"),   QStringLiteral("ramp"),   QStringLiteral("--value"),
            QString::number(10 * (k + 1)), QStringLiteral("--step"), QStringLiteral("0.1")};
}

// The readings a simulator answered "ATR" with, in order. Replies written in one go (two commands
// that came together) share one line of its log: every "ATR" reply of every line counts.
QList<double> SentReadings(const TSimulatorProcess& sim)
{
    QList<double> values;
    for (const TSimulatorProcess::TLogEntry& e : sim.Log()) {
        if (e.Kind != QLatin1String("SENT"))
            continue;
        for (qsizetype at = e.Text.indexOf(QLatin1String("ATR")); at >= 0 && at + 8 <= e.Text.size();
             at = e.Text.indexOf(QLatin1String("ATR"), at + 3)) {
            const QString field = e.Text.mid(at + 3, 5).trimmed(); // "  253" or ":  50" (below zero)
            values << (field.startsWith(QLatin1Char(':')) ? -field.mid(1).trimmed().toInt() / 10.0
                                                          : field.toInt() / 10.0);
        }
    }
    return values;
}

// A table holds what its thermometer sent, in order: all of it, or all but the last reading,
// whose reply may still have been on its way when the measurement stopped.
bool SameReadings(const QList<double>& table, const QList<double>& sent)
{
    return table == sent || (!sent.isEmpty() && table == sent.mid(0, sent.size() - 1));
}

class MultiMeasureTest : public TShellFixture
{
protected:
    void SetUp() override
    {
        TShellFixture::SetUp();
        if (HasFatalFailure())
            return;
        FJournalBefore = AppPaths::JournalDir();
        AppPaths::SetJournalDirOverride(JournalFolder());
        FOption->SetSampleInterval(2000);
        FOption->SetDontAta(false);
        FOption->SetAlarmSound(false);
        FOption->SetLowTempAlarm(-100);
        FOption->SetHighTempAlarm(1000);
        FOption->SetSerialPort(FirstPort);
    }

    void TearDown() override
    {
        FMain.reset();
        FSims.clear();
        TShellFixture::TearDown();
        AppPaths::SetJournalDirOverride(FJournalBefore);
    }

    QString JournalFolder() const { return FDir.filePath(QStringLiteral("journal")); }

    // A simulator on COM<port>; null (and the test failed) when it does not start.
    TSimulatorProcess* StartSim(int port, const QStringList& options)
    {
        auto sim = std::make_unique<TSimulatorProcess>(options);
        if (!sim->Start()) {
            ADD_FAILURE() << sim->Error().toStdString();
            return nullptr;
        }
        sim->MapComPort(port, FConfig);
        FSims.push_back(std::move(sim));
        return FSims.back().get();
    }

    static TfrmRealTimeMeasure* LiveOf(const TModule* module)
    {
        return module ? qobject_cast<TfrmRealTimeMeasure*>(module->Module()) : nullptr;
    }

    // A live tab on COM<port> (the fast tick), measuring when start.
    TfrmRealTimeMeasure* OpenLive(int port, const QString& label, bool start = true)
    {
        TfrmRealTimeMeasure* live = LiveOf(Main().OpenMeasurement(port, label));
        if (!live) {
            ADD_FAILURE() << "no tab on COM" << port << ": " << FMessages.join('|').toStdString();
            return nullptr;
        }
        live->MeasureTimer()->setInterval(FastTickMs);
        if (start) {
            EXPECT_TRUE(live->Start()) << FMessages.join('|').toStdString();
        }
        return live;
    }

    void Activate(QWidget* form)
    {
        Main().ModuleTabs()->setCurrentWidget(form->parentWidget());
        Main().ActionListUpdate();
    }

    static void AddReadings(TfrmRealTimeMeasure* live, const QList<double>& values)
    {
        int second = 0;
        for (double v : values)
            live->GetDataView()->AppendData(QStringLiteral("\u2103"), QStringLiteral("0.95"),
                                            QStringLiteral("2026-12-17"),
                                            QStringLiteral("10:00:%1").arg(2 * second++, 2, 10, QLatin1Char('0')), v);
    }

    QString FJournalBefore;
    std::vector<std::unique_ptr<TSimulatorProcess>> FSims;
};

// --- two and four thermometers at once ------------------------------------------------------------

class SeveralThermometers : public MultiMeasureTest, public ::testing::WithParamInterface<int>
{};

TEST_P(SeveralThermometers, EachReadingLandsInItsOwnTabAndJournalInOrder)
{
    const int count = GetParam();
    QList<TfrmRealTimeMeasure*> forms;
    for (int k = 0; k < count; ++k) {
        ASSERT_NE(StartSim(FirstPort + k, RampOf(k)), nullptr);
        forms << OpenLive(FirstPort + k, QStringLiteral("T%1").arg(k));
        ASSERT_NE(forms.back(), nullptr);
    }
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            for (TfrmRealTimeMeasure* live : forms)
                if (live->GetDataView()->RecordCount() < 3)
                    return false;
            return true;
        },
        30000))
        << FMessages.join('|').toStdString();

    // Each tab is named by its port and label; the status bar tells the connection of the tab in
    // front, and changes with it.
    for (int k = 0; k < count; ++k) {
        const QString title = QStringLiteral("Real time measure - COM%1 T%2").arg(FirstPort + k).arg(k);
        EXPECT_EQ(Main().ModuleTabs()->tabText(Main().ModuleTabs()->indexOf(forms[k]->parentWidget())), title);
        Activate(forms[k]);
        EXPECT_EQ(Main().StatusPanelText(0), title + QStringLiteral(" Connected"));
        EXPECT_GT(Main().StatusPanel(0)->width(),
                  Main().StatusPanel(0)->fontMetrics().horizontalAdvance(Main().StatusPanelText(0)))
            << "the whole text shows";
    }

    // The overview: one line per tab, named by port and label, with that tab's readings.
    Run("actOverview");
    auto* overview = qobject_cast<TfrmOverview*>(Main().GetModule(QStringLiteral("actOverview"))->Module());
    ASSERT_NE(overview, nullptr);
    overview->Refresh();
    ASSERT_EQ(overview->LineCount(), count);
    for (int k = 0; k < count; ++k) {
        EXPECT_EQ(overview->LineName(k), QStringLiteral("COM%1 T%2").arg(FirstPort + k).arg(k));
        EXPECT_EQ(overview->LineValues(k), Values(forms[k]->GetDataView()->Table())) << k;
    }
    Main().ActionListUpdate();
    EXPECT_EQ(Main().StatusPanelText(0), QStringLiteral("Disconnected")) << "the overview has no line of its own";

    for (TfrmRealTimeMeasure* live : forms)
        live->Stop();
    for (int k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        const QList<double> table = Values(forms[k]->GetDataView()->Table());
        const QList<double> sent = SentReadings(*FSims[size_t(k)]);
        EXPECT_TRUE(SameReadings(table, sent)) << "table " << Describe(table) << ", sent " << Describe(sent);
        // The journal of the tab holds its readings, and only its.
        const QStringList journals = forms[k]->JournalFiles();
        ASSERT_EQ(journals.size(), 1);
        EXPECT_TRUE(journals[0].endsWith(QStringLiteral("-COM%1.lab").arg(FirstPort + k))) << journals[0].toStdString();
        TMeasureTable journaled;
        ASSERT_TRUE(TLabFile::Open(journals[0], journaled, TTempUnit::Celsius).Ok());
        EXPECT_EQ(Values(journaled), table);
    }

    // Close all stops what still runs and leaves every session's journal, each apart, for the
    // next start.
    for (int k = 0; k < count; ++k)
        EXPECT_TRUE(forms[k]->Start());
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return FSims[size_t(count - 1)]->Commands().count(QStringLiteral("ATQ")) == 2; }));
    Run("actCloseAll");
    EXPECT_EQ(Main().ModuleCount(), 0);
    for (int k = 0; k < count; ++k) {
        const TSimulatorProcess& sim = *FSims[size_t(k)];
        EXPECT_TRUE(ProcessEventsUntil([&sim] { return sim.Commands().value(sim.Commands().size() - 1) == "ATU"; }))
            << k << ": " << sim.Commands().join(' ').toStdString();
    }
    // (A run started again within the same second on the same port goes on in the same journal.)
    const QList<TJournalEntry> pending = TReadingJournal::Pending(JournalFolder());
    QList<int> ports;
    for (const TJournalEntry& entry : pending)
        if (!ports.contains(entry.Port))
            ports << entry.Port;
    std::sort(ports.begin(), ports.end());
    QList<int> expected;
    for (int k = 0; k < count; ++k)
        expected << FirstPort + k;
    EXPECT_EQ(ports, expected);
}

INSTANTIATE_TEST_SUITE_P(TwoAndFour, SeveralThermometers, ::testing::Values(2, 4));

// --- one port, one measurement ----------------------------------------------------------------------

TEST_F(MultiMeasureTest, APortMeasuredInOneTabIsRefusedEverywhereElse)
{
    TSimulatorProcess* sim = StartSim(FirstPort, RampOf(0));
    ASSERT_NE(sim, nullptr);
    // The command asks for the port as the configuration dialog lists them, with a label.
    QStringList offered;
    FDialogs->OnForm = [&](QWidget& asked) {
        auto* form = qobject_cast<TfrmPortChoice*>(&asked);
        if (!form)
            return false;
        for (int i = 0; i < form->PortCount(); ++i)
            offered << form->PortText(i);
        form->SetPort(FirstPort);
        form->SetLabel(QStringLiteral("  Oven\n"));
        return true;
    };
    Run("actNewMeasurement");
    const QString oven = QStringLiteral("Real time measure - COM%1 Oven").arg(FirstPort);
    EXPECT_TRUE(offered.contains(QStringLiteral("COM%1   %2").arg(FirstPort).arg(sim->LinkPath())))
        << offered.join('|').toStdString();
    ASSERT_EQ(Main().ModuleCount(), 1);
    TfrmRealTimeMeasure* live = LiveOf(Main().GetActiveModule());
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(Main().GetActiveModule()->Title(), oven);
    live->MeasureTimer()->setInterval(FastTickMs);
    ASSERT_TRUE(live->Start());

    // A second tab on the same port does not open.
    Run("actNewMeasurement");
    EXPECT_EQ(Main().ModuleCount(), 1);
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_EQ(FMessages[0], QStringLiteral("COM%1 is already measured in the tab \"%2\"; no second measurement is "
                                           "opened on it.")
                                .arg(FirstPort)
                                .arg(oven));

    // The first tab follows the options' port, the same one: it opens, but does not start.
    Run("actRealTimeMeasure");
    ASSERT_EQ(Main().ModuleCount(), 2);
    auto* first = LiveOf(Main().GetModule(QStringLiteral("actRealTimeMeasure")));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Main().GetModule(QStringLiteral("actRealTimeMeasure"))->Title(), QStringLiteral("Real time measure"));
    EXPECT_FALSE(first->Start());
    EXPECT_FALSE(first->Measuring());
    ASSERT_EQ(FMessages.size(), 2);
    EXPECT_EQ(FMessages[1], QStringLiteral("COM%1 is already measuring in the tab \"%2\"; this measurement does not "
                                           "start.")
                                .arg(FirstPort)
                                .arg(oven));
    EXPECT_TRUE(live->Measuring());
    ASSERT_TRUE(sim->WaitForCommands(2));
    EXPECT_EQ(sim->Commands().count(QStringLiteral("ATQ")), 1) << "the port was never opened twice";

    // Once the tab is closed, the port is free again.
    Activate(live);
    Run("actClose");
    EXPECT_TRUE(first->Start());
    first->Stop();
}

// --- one thermometer unplugged, one silent, the others go on ------------------------------------

TEST_F(MultiMeasureTest, AnUnpluggedAndASilentThermometerLeaveTheOthersMeasuring)
{
    ASSERT_NE(StartSim(FirstPort, RampOf(0)), nullptr);
    QStringList unplugged = RampOf(1);
    unplugged << QStringLiteral("--close-after") << QStringLiteral("8");
    ASSERT_NE(StartSim(FirstPort + 1, unplugged), nullptr);
    ASSERT_NE(StartSim(FirstPort + 2, {QStringLiteral("--no-answer")}), nullptr);
    TfrmRealTimeMeasure* going = OpenLive(FirstPort, QStringLiteral("going"));
    TfrmRealTimeMeasure* gone = OpenLive(FirstPort + 1, QStringLiteral("gone"));
    TfrmRealTimeMeasure* silent = OpenLive(FirstPort + 2, QStringLiteral("silent"), false);
    ASSERT_TRUE(going && gone && silent);
    // The silent one's clock runs ten times as fast, so its silence shows within a second.
    QElapsedTimer elapsed;
    elapsed.start();
    const QDateTime start = QDateTime::currentDateTime();
    silent->LiveRun()->SetClock([elapsed, start] { return start.addMSecs(elapsed.elapsed() * 10); });
    ASSERT_TRUE(silent->Start());

    ASSERT_TRUE(ProcessEventsUntil([&] { return !gone->Measuring(); }, 15000));
    const int atLoss = going->GetDataView()->RecordCount();
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return going->GetDataView()->RecordCount() >= atLoss + 2 && !silent->StatusText().isEmpty(); }, 15000));

    EXPECT_TRUE(going->Measuring());
    EXPECT_TRUE(going->StatusText().isEmpty());
    EXPECT_TRUE(silent->Measuring());
    EXPECT_EQ(silent->StatusText(), QStringLiteral("No answer from the thermometer on COM%1 (%2)")
                                        .arg(FirstPort + 2)
                                        .arg(silent->GetSerialPortAccess()->PortDevice()));
    EXPECT_TRUE(silent->GetDataView()->IsEmpty());
    // The unplugged one keeps what it took, and says so once.
    EXPECT_TRUE(SameReadings(Values(gone->GetDataView()->Table()), SentReadings(*FSims[1])));
    EXPECT_GE(gone->GetDataView()->RecordCount(), 1);
    ASSERT_EQ(FMessages.size(), 1) << FMessages.join('|').toStdString();
    EXPECT_TRUE(FMessages[0].startsWith(
        QStringLiteral("The connection to the thermometer on COM%1 was lost").arg(FirstPort + 1)))
        << FMessages[0].toStdString();
    going->Stop();
    EXPECT_TRUE(SameReadings(Values(going->GetDataView()->Table()), SentReadings(*FSims[0])));
}

// --- the overview ---------------------------------------------------------------------------------

TEST_F(MultiMeasureTest, TheOverviewFollowsTheTabsAndDrawsABurstOfReadingsOnce)
{
    TfrmRealTimeMeasure* a = OpenLive(FirstPort, QStringLiteral("A"), false);
    ASSERT_NE(a, nullptr);
    Run("actOverview");
    TModule* module = Main().GetModule(QStringLiteral("actOverview"));
    auto* overview = module ? qobject_cast<TfrmOverview*>(module->Module()) : nullptr;
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(module->Title(), QStringLiteral("Overview"));
    ASSERT_EQ(overview->LineCount(), 1);
    EXPECT_EQ(overview->LineName(0), QStringLiteral("COM%1 A").arg(FirstPort));
    EXPECT_TRUE(overview->LineValues(0).isEmpty());

    // Readings arriving together are drawn by one redraw.
    const int before = overview->RedrawCount();
    AddReadings(a, {20.5, 21.0, 21.5, 22.0, 22.5});
    EXPECT_TRUE(overview->RedrawPending());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !overview->RedrawPending(); }));
    EXPECT_EQ(overview->RedrawCount(), before + 1);
    EXPECT_EQ(overview->LineValues(0), QList<double>({20.5, 21.0, 21.5, 22.0, 22.5}));
    // On the time axis: two seconds apart, as taken.
    const QList<double> keys = overview->LineKeys(0);
    ASSERT_EQ(keys.size(), 5);
    EXPECT_EQ(keys[4] - keys[0], 8.0);

    // A further tab comes with its line; a cleared one is drawn anew; a closed one goes.
    TfrmRealTimeMeasure* b = OpenLive(FirstPort + 1, QStringLiteral("B"), false);
    ASSERT_NE(b, nullptr);
    AddReadings(b, {30.0, 31.0});
    ASSERT_TRUE(ProcessEventsUntil([&] { return !overview->RedrawPending(); }));
    ASSERT_EQ(overview->LineCount(), 2);
    EXPECT_EQ(overview->LineName(1), QStringLiteral("COM%1 B").arg(FirstPort + 1));
    EXPECT_EQ(overview->LineValues(1), QList<double>({30.0, 31.0}));
    EXPECT_EQ(overview->LineValues(0).size(), 5);
    a->ClearData();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !overview->RedrawPending(); }));
    EXPECT_TRUE(overview->LineValues(0).isEmpty());
    EXPECT_EQ(overview->LineValues(1), QList<double>({30.0, 31.0}));
    Activate(a);
    Run("actClose");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !overview->RedrawPending(); }));
    ASSERT_EQ(overview->LineCount(), 1);
    EXPECT_EQ(overview->LineName(0), QStringLiteral("COM%1 B").arg(FirstPort + 1));
}

// --- the window's rules for every tab ------------------------------------------------------------

// A configuration dialog that commits another unit at once, as the real one does on OK.
class TfrmFahrenheitConfig : public TfrmFakeDialog, public TOptionsDraftEditor
{
public:
    explicit TfrmFahrenheitConfig(QWidget* AOwner)
        : TfrmFakeDialog(
            AOwner,
            [this] {
                TOptionValues edited = FDraft->Current();
                edited.TempUnit = TTempUnit::Fahrenheit;
                FDraft->Commit(edited);
            },
            mrOk)
    {
    }
    void EditDraft(const TOptionsDraft& draft) override { FDraft = draft; }

private:
    std::optional<TOptionsDraft> FDraft;
};

TEST_F(MultiMeasureTest, AnotherUnitWaitsForEveryTabAndALanguageRenamesTheTabsOnTheirOwnPorts)
{
    ASSERT_NE(StartSim(FirstPort + 1, RampOf(1)), nullptr);
    Run("actRealTimeMeasure");
    TfrmRealTimeMeasure* idle = LiveOf(Main().GetModule(QStringLiteral("actRealTimeMeasure")));
    TfrmRealTimeMeasure* measuring = OpenLive(FirstPort + 1, QStringLiteral("Oven"));
    ASSERT_TRUE(idle && measuring);
    AddReadings(idle, {20.0});
    ASSERT_TRUE(ProcessEventsUntil([&] { return measuring->GetDataView()->RecordCount() >= 1; }));
    SetFormClass(QStringLiteral("TfrmConfig"), [](QWidget* AOwner, QWidget*) -> TfrmBase* {
        auto* form = new TfrmFahrenheitConfig(AOwner);
        form->AfterConstruction();
        return form;
    });
    // The tab in front is idle; the one behind it measures: no other unit.
    Activate(idle);
    Run("actConfig");
    EXPECT_EQ(FOption->TempUnit(), TTempUnit::Celsius);
    EXPECT_EQ(idle->GetDataView()->Table().MeaValue(0), 20.0);
    EXPECT_EQ(FMessages, QStringList{QStringLiteral("Read time measure is runing, operate fail!")});
    measuring->Stop();
    Run("actConfig");
    EXPECT_EQ(FOption->TempUnit(), TTempUnit::Fahrenheit);
    EXPECT_DOUBLE_EQ(idle->GetDataView()->Table().MeaValue(0), 68.0);
    EXPECT_EQ(measuring->GetDataView()->Table().Unit(0), QStringLiteral("\u2109"));

    // Another language: a tab on a port of its own is named in it, with its port and label.
    ASSERT_TRUE(QFile::copy(QStringLiteral(IRT_SOURCE_DIR "/language/chinese.ini"),
                            FDir.filePath(QStringLiteral("language/chinese.ini"))));
    FMain.reset();
    LanguageState::DoneLanguageState(); // the language list is read anew
    FOption->SetSerialPort(FirstPort);
    Run("actRealTimeMeasure");
    ASSERT_NE(OpenLive(FirstPort + 1, QStringLiteral("Oven"), false), nullptr);
    QAction* chinese = nullptr;
    for (QAction* entry : Main().LanguageMenu()->actions())
        if (entry->text().startsWith(QStringLiteral("简体中文")))
            chinese = entry;
    ASSERT_NE(chinese, nullptr);
    chinese->trigger();
    // The first tab, named after its form, takes the form's caption in the new language.
    QStringList tabs;
    for (int i = 0; i < Main().ModuleTabs()->count(); ++i)
        tabs << Main().ModuleTabs()->tabText(i);
    EXPECT_EQ(tabs,
              QStringList({QStringLiteral("实时测量"), QStringLiteral("实时测量 - COM%1 Oven").arg(FirstPort + 1)}));
    EXPECT_EQ(Main().Action(QStringLiteral("actNewMeasurement"))->text(), QStringLiteral("在其他串口上新建测量(&N)…"));
}

// --- saving every measurement at once ----------------------------------------------------------

TEST_F(MultiMeasureTest, SaveAllWritesOneFilePerMeasurementOrAllIntoOne)
{
    TfrmRealTimeMeasure* oven = OpenLive(FirstPort, QStringLiteral("Oven"), false);
    TfrmRealTimeMeasure* cold = OpenLive(FirstPort + 1, QStringLiteral("Cold/room"), false);
    ASSERT_TRUE(oven && cold && OpenLive(FirstPort + 2, QString(), false)); // no readings: no file
    AddReadings(oven, {180.5, 181.0});
    AddReadings(cold, {-18.0, -17.5, -17.0});
    Main().ActionListUpdate();
    EXPECT_TRUE(Main().Action(QStringLiteral("actSaveAll"))->isEnabled());

    // Into a folder, through the dialog: a file each, named by port and label.
    const QString folder = FDir.filePath(QStringLiteral("saved"));
    FDialogs->OnForm = [&](QWidget& asked) {
        auto* form = qobject_cast<TfrmSaveAll*>(&asked);
        if (!form)
            return false;
        form->SetTarget(TfrmSaveAll::TTarget::Folder);
        form->SetPath(folder);
        return true;
    };
    Run("actSaveAll");
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('|').toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              QStringList({QStringLiteral("COM%1 Oven.lab").arg(FirstPort),
                           QStringLiteral("COM%1 Cold_room.lab").arg(FirstPort + 1)}));
    // Read back into one view: one group per measurement.
    TMeasureTable back;
    ASSERT_TRUE(
        TLabFile::Open(QDir(folder).filePath(QStringLiteral("COM%1 Oven.lab").arg(FirstPort)), back, TTempUnit::Celsius)
            .Ok());
    ASSERT_TRUE(TLabFile::Open(QDir(folder).filePath(QStringLiteral("COM%1 Cold_room.lab").arg(FirstPort + 1)), back,
                               TTempUnit::Celsius)
                    .Ok());
    EXPECT_EQ(back.GroupCount(), 2);
    EXPECT_EQ(Values(back, 0), QList<double>({180.5, 181.0}));
    EXPECT_EQ(Values(back, 1), QList<double>({-18.0, -17.5, -17.0}));
    EXPECT_EQ(back.Time(1), QStringLiteral("10:00:02"));

    // Into one file: the measurements one after another, in the order of their tabs.
    const QString all = FDir.filePath(QStringLiteral("all"));
    EXPECT_TRUE(Main().SaveAllMeasurements(true, all));
    TMeasureTable one;
    ASSERT_TRUE(TLabFile::Open(all + QStringLiteral(".lab"), one, TTempUnit::Celsius).Ok());
    EXPECT_EQ(Values(one), QList<double>({180.5, 181.0, -18.0, -17.5, -17.0}));

    // Files that exist are replaced only when the user says so.
    QStringList asked;
    FDialogs->OnMessage = [&](const QString& text, const QString&, int) {
        asked << text;
        return int(TPublicHelper::IDNO);
    };
    AddReadings(oven, {200.0});
    EXPECT_FALSE(Main().SaveAllMeasurements(true, all + QStringLiteral(".lab")));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("These files already exist: "))) << asked[0].toStdString();
    TMeasureTable unchanged;
    ASSERT_TRUE(TLabFile::Open(all + QStringLiteral(".lab"), unchanged, TTempUnit::Celsius).Ok());
    EXPECT_EQ(unchanged.RecordCount(), 5);
}

// --- a window killed while four thermometers measure ------------------------------------------

// The child program of the kill test: a desktop window measuring on COM20 to COM23 until it is
// killed. It runs only when the kill test starts it.
TEST(MultiMeasureChild, MeasuresFourUntilKilled)
{
    if (qEnvironmentVariable(ChildFlag) != QLatin1String("1"))
        GTEST_SKIP() << "started by MultiMeasureTest.AWindowKilledWhileFourMeasureOffersEverySession";
    TKilledChildSetup setup(ChildJournal, ChildConfig, ChildFirstPort);
    const auto& dialogs = setup.Dialogs;
    TOption* option = setup.Option;
    std::unique_ptr<TfrmMain> main(TfrmBase::Create<TfrmMain>(nullptr, nullptr, dialogs));
    main->show();
    // The first tab on the options' port, three more on ports of their own.
    main->Action(QStringLiteral("actRealTimeMeasure"))->trigger();
    QList<TModule*> modules{main->GetModule(QStringLiteral("actRealTimeMeasure"))};
    for (int k = 1; k < ChildPorts; ++k)
        modules << main->OpenMeasurement(ChildFirstPort + k, QStringLiteral("T%1").arg(k));
    for (TModule* module : modules) {
        auto* live = module ? qobject_cast<TfrmRealTimeMeasure*>(module->Module()) : nullptr;
        ASSERT_NE(live, nullptr);
        live->MeasureTimer()->setInterval(FastTickMs);
        ASSERT_TRUE(live->Start());
    }
    std::printf("measuring\n");
    std::fflush(stdout);
    QTest::qWait(120000);
    ADD_FAILURE() << "the child was not killed";
    option->Release();
}

TEST_F(MultiMeasureTest, AWindowKilledWhileFourMeasureOffersEverySession)
{
    for (int k = 0; k < ChildPorts; ++k)
        ASSERT_NE(StartSim(ChildFirstPort + k, RampOf(k)), nullptr);
    TKilledChild child(QStringLiteral("MultiMeasureChild.*"), {{QString::fromLatin1(ChildFlag), QStringLiteral("1")},
                                                               {QString::fromLatin1(ChildJournal), JournalFolder()},
                                                               {QString::fromLatin1(ChildConfig), FConfig}});
    ASSERT_TRUE(child.Started()) << child.Error().toStdString();
    const TKilledChild::TEnd end = child.KillWhen([&](const QByteArray&) {
        for (const auto& sim : FSims)
            if (SentReadings(*sim).size() < 3)
                return false;
        return true;
    });
    const QString output = QString::fromLocal8Bit(end.Output);
    ASSERT_FALSE(end.RanToTheEnd) << output.toStdString();
    ASSERT_TRUE(end.Ready) << output.toStdString();
    ASSERT_TRUE(end.Killed);

    // The next start offers the four sessions, each with its own port's readings.
    QStringList rows;
    FDialogs->OnForm = [&](QWidget& asked) {
        auto* form = qobject_cast<TfrmRecovery*>(&asked);
        if (!form)
            return false;
        for (int i = 0; i < form->RowCount(); ++i) {
            rows << form->RowText(i);
            form->SetChoice(i, TChoice::Open);
        }
        return true;
    };
    TModule* module = Main().OfferRecovery();
    auto* view = module ? qobject_cast<TfrmDataView*>(module->Module()) : nullptr;
    ASSERT_NE(view, nullptr) << output.toStdString();
    ASSERT_EQ(rows.size(), ChildPorts) << rows.join('|').toStdString();
    ASSERT_EQ(view->Table().GroupCount(), ChildPorts);
    QList<int> ports;
    for (int i = 0; i < rows.size(); ++i) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(" on COM(\\d+)\\?$")).match(rows[i]);
        ASSERT_TRUE(m.hasMatch()) << rows[i].toStdString();
        const int port = m.captured(1).toInt();
        ports << port;
        ASSERT_GE(port, ChildFirstPort);
        ASSERT_LT(port, ChildFirstPort + ChildPorts);
        const QList<double> recovered = Values(view->Table(), i);
        const QList<double> sent = SentReadings(*FSims[size_t(port - ChildFirstPort)]);
        EXPECT_TRUE(SameReadings(recovered, sent))
            << "COM" << port << ": sent " << Describe(sent) << ", recovered " << Describe(recovered);
        EXPECT_GE(recovered.size(), 2);
    }
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(ports, QList<int>({20, 21, 22, 23}));
}

// Save all keeps the notes and alarms of each measurement beside its file, and beside the one
// file of all of them with the rows where their readings went.
TEST_F(MultiMeasureTest, SaveAllKeepsTheNotesAndAlarmsBesideTheFiles)
{
    TfrmRealTimeMeasure* oven = OpenLive(FirstPort, QStringLiteral("Oven"), false);
    TfrmRealTimeMeasure* cold = OpenLive(FirstPort + 1, QStringLiteral("Cold"), false);
    ASSERT_TRUE(oven && cold);
    AddReadings(oven, {180.5, 181.0});
    AddReadings(cold, {-18.0, -17.5, -17.0});
    ASSERT_EQ(oven->GetDataView()->Notes()->AddNote(1, QStringLiteral("door")), 0);
    cold->GetDataView()->Notes()->FeedAlarm(0, false, true, 30.0, -17.8);
    cold->GetDataView()->Notes()->FeedAlarm(1, false, false, 30.0, -17.8);

    const QString folder = FDir.filePath(QStringLiteral("saved"));
    ASSERT_TRUE(Main().SaveAllMeasurements(false, folder)) << FMessages.join('|').toStdString();
    const QString ovenFile = QDir(folder).filePath(QStringLiteral("COM%1 Oven.lab").arg(FirstPort));
    const QString coldFile = QDir(folder).filePath(QStringLiteral("COM%1 Cold.lab").arg(FirstPort + 1));
    EXPECT_TRUE(readBytes(ovenFile + QStringLiteral(".notes")).contains("\nnote\t1\t2026-12-17\t10:00:02\tdoor\n"));
    EXPECT_TRUE(readBytes(coldFile + QStringLiteral(".notes"))
                    .contains("\nalarm\tlow\t0\t2026-12-17\t10:00:00\t-18\t-17.8\tC\t1\t2026-12-17\t10:00:02\n"));

    const QString all = FDir.filePath(QStringLiteral("all.lab"));
    ASSERT_TRUE(Main().SaveAllMeasurements(true, all));
    auto view = std::unique_ptr<TfrmDataView>(TfrmBase::Create<TfrmDataView>(nullptr, nullptr, FDialogs));
    ASSERT_TRUE(view->OpenData(all));
    const TCurveNotes& notes = view->Notes()->Notes();
    ASSERT_EQ(notes.Notes().size(), 1);
    EXPECT_EQ(notes.Notes()[0].Row, 1);
    ASSERT_EQ(notes.Episodes().size(), 1);
    EXPECT_EQ(notes.Episodes()[0].Row, 2); // the cold room's first reading, after the oven's two
    EXPECT_EQ(notes.Episodes()[0].EndRow, 3);
}

} // namespace
