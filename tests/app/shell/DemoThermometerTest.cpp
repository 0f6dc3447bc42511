// Help -> Demo thermometer: the shipped simulator on a COM number of this session, a live tab on
// it that measures, Config.ini untouched, and the simulator gone with its tab and with the window.

#include "device/core/DemoThermometer.h"

#include "app/shell/Module.h"
#include "app/shell/frmMain.h"
#include "common/AppPaths.h"
#include "data/core/MeasureTable.h"
#include "data/ui/frmDataView.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "live/core/LiveRun.h"
#include "support/SimulatorProcess.h"
#include "tests/app/shell/ShellFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <signal.h>
#endif

namespace {

#ifndef Q_OS_WIN

// Returns an empty array for a file that cannot be opened, so a missing Config.ini compares as
// empty.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ProcessGone(qint64 pid)
{
    // Signal 0 only tests whether the process exists. The pid > 0 guard keeps kill away from 0 and
    // negative values, which address process groups.
    return pid > 0 && ::kill(pid_t(pid), 0) != 0;
}

class DemoThermometerTest : public TShellFixture
{
protected:
    void SetUp() override
    {
        TShellFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The journal folder is redirected into the test's folder, and the previous one is kept
        // for TearDown.
        FJournalBefore = AppPaths::JournalDir();
        AppPaths::SetJournalDirOverride(FDir.filePath(QStringLiteral("journal")));
        // Port 1 is stored, so the demo must pick another number; the first test checks that it
        // does.
        FOption->SetSerialPort(1);
        FOption->SetAlarmSound(false);
        // A mapping of the user's own, which the demo leaves alone.
        QFile config(FConfig);
        ASSERT_TRUE(config.open(QIODevice::Append));
        // This COM20 entry is the user's own, so the demo's mapping must neither replace nor join
        // it.
        config.write("[SerialPorts]\r\nCOM20=/tmp/users-own-adapter\r\n");
    }
    void TearDown() override
    {
        // The window goes first, so its simulators end before the fixture's own teardown runs.
        FMain.reset();
        TShellFixture::TearDown();
        AppPaths::SetJournalDirOverride(FJournalBefore);
    }

    // The demo's live tab once its simulator answers.
    TfrmRealTimeMeasure* StartDemo()
    {
        const int before = Main().LiveForms().size();
        Run("actDemoThermometer");
        // Waits up to 10 s for either a new live tab or a message, so a failed start ends the wait
        // early; the count check below tells the two apart.
        if (!ProcessEventsUntil([&] { return Main().LiveForms().size() > before || !FMessages.isEmpty(); }, 10000)) {
            ADD_FAILURE() << "no demo tab";
            return nullptr;
        }
        if (Main().LiveForms().size() == before) {
            ADD_FAILURE() << FMessages.join('|').toStdString();
            return nullptr;
        }
        // The newest live form is the one just opened.
        return Main().LiveForms().last();
    }

    QString FJournalBefore;
};

TEST_F(DemoThermometerTest, OneClickGivesALiveTabThatMeasuresAndTheSimulatorEndsWithTheWindow)
{
    const QByteArray config = ReadAll(FConfig);
    TfrmRealTimeMeasure* live = StartDemo();
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(Main().DemoThermometers().size(), 1);
    TDemoThermometer* demo = Main().DemoThermometers().first();
    EXPECT_TRUE(demo->Running());

    // A number of this session: free, not the user's COM20, naming the demo's link.
    const int port = live->Port();
    EXPECT_NE(port, 20);
    EXPECT_NE(port, 1);
    // The session map holds just this number, mapped to the demo's link path.
    EXPECT_EQ(Main().SessionPorts(), (TComPortMap::TMapping{{port, demo->Link()}}));
    EXPECT_EQ(Main().ModuleTabs()->tabText(Main().ModuleTabs()->currentIndex()),
              QStringLiteral("Real time measure - COM%1 Demo").arg(port));
    EXPECT_FALSE(live->Measuring()) << "ready to start, not started";

    // Start: readings arrive.
    live->MeasureTimer()->setInterval(100);
    // The interval was cut to 100 ms, so two readings arrive well within the 20 s wait.
    ASSERT_TRUE(live->Start()) << FMessages.join('|').toStdString();
    ASSERT_TRUE(ProcessEventsUntil([&] { return live->GetDataView()->RecordCount() >= 2; }, 20000))
        << FMessages.join('|').toStdString();
    EXPECT_EQ(live->LiveRun()->Link().PortDevice(), demo->Link());
    const double first = live->GetDataView()->Table().MeaValue(0);
    EXPECT_GE(first, 20.0);
    EXPECT_LE(first, 30.0);

    // Config.ini knows nothing of it.
    live->Stop();
    // Config.ini stays byte for byte the same after a start and a stop.
    EXPECT_EQ(ReadAll(FConfig), config);
    EXPECT_EQ(TComPortMap::ReadMapping(FConfig), (TComPortMap::TMapping{{20, "/tmp/users-own-adapter"}}));

    // Closing the program ends the simulator, link and all.
    const qint64 pid = demo->ProcessId();
    const QString link = demo->Link();
    ASSERT_GT(pid, 0);
    // Destroying the window must end the process and remove its link file.
    FMain.reset();
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_FALSE(QFileInfo::exists(link));
    EXPECT_FALSE(ReadAll(FConfig).contains("Demo")) << ReadAll(FConfig).toStdString();
    EXPECT_EQ(TComPortMap::ReadMapping(FConfig), (TComPortMap::TMapping{{20, "/tmp/users-own-adapter"}}));
}

TEST_F(DemoThermometerTest, ClosingTheTabEndsItsSimulatorAndFreesItsNumber)
{
    TfrmRealTimeMeasure* first = StartDemo();
    TfrmRealTimeMeasure* second = StartDemo();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->Port(), second->Port()) << "each demo on a number of its own";
    ASSERT_EQ(Main().SessionPorts().size(), 2);
    const qint64 pid = Main().DemoThermometers().first()->ProcessId();

    Main().ModuleTabs()->setCurrentWidget(first->parentWidget());
    // Action states are refreshed for the tab just made current, before actClose runs on it.
    Main().ActionListUpdate();
    Run("actClose");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Main().DemoThermometers().size() == 1; }));
    EXPECT_TRUE(ProcessGone(pid));
    // Only the second demo's number is left in the session map.
    EXPECT_EQ(Main().SessionPorts().keys(), QList<int>{second->Port()});
}

TEST_F(DemoThermometerTest, ASimulatorThatDoesNotStartIsNamedInAMessage)
{
    // A path with no program behind it makes the start fail, and the message must name that path.
    Main().SetDemoSimulator(FDir.filePath(QStringLiteral("no-such-irthermo-sim")));
    Run("actDemoThermometer");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !FMessages.isEmpty(); }, 10000));
    EXPECT_TRUE(FMessages.first().startsWith(QStringLiteral("The demo thermometer did not start (%1): ")
                                                 .arg(FDir.filePath(QStringLiteral("no-such-irthermo-sim")))))
        << FMessages.first().toStdString();
    EXPECT_TRUE(Main().LiveForms().isEmpty());
    EXPECT_TRUE(Main().SessionPorts().isEmpty());
    // The failed demo may leave the list only later, so this waits for it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Main().DemoThermometers().isEmpty(); }));
}

#endif

} // namespace
