// Notes and alarm episodes of a live measurement come back with its readings after the program
// was killed (SIGKILL) while measuring against the simulator.

#include "app/shell/Module.h"
#include "app/shell/frmMain.h"
#include "app/shell/frmRecovery.h"
#include "common/AppPaths.h"
#include "data/core/CurveNotes.h"
#include "data/ui/ChartNotes.h"
#include "data/ui/NotesList.h"
#include "data/ui/frmDataView.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"
#include "support/FakeDialogs.h"
#include "support/KilledChild.h"
#include "support/SimulatorProcess.h"
#include "support/TestHelpers.h"
#include "tests/app/shell/ShellFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <signal.h>

namespace {

const char* const ChildFlag = "IRT_NOTES_CHILD";
const char* const ChildJournal = "IRT_NOTES_JOURNAL";
const char* const ChildConfig = "IRT_NOTES_CONFIG";
// COM number the simulator is mapped to in FConfig and the child measures on, so both processes
// reach the same simulated thermometer.
constexpr int ChildPort = 21;
// With the ramp 20.0, 20.7, 21.4, the third reading is the first strictly above this limit, so the
// high alarm starts there.
constexpr double HighLimit = 21.0;

class NotesRecoveryTest : public TShellFixture
{
protected:
    void SetUp() override
    {
        TShellFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The current journal folder is saved so TearDown can put it back after pointing the
        // journal at this test's own folder.
        FJournalBefore = AppPaths::JournalDir();
        AppPaths::SetJournalDirOverride(Folder());
        // Recovery is answered by choosing Open for every offered row, so OfferRecovery yields the
        // module of the recovered measurement rather than dropping it.
        FDialogs->OnForm = [](QWidget& asked) {
            auto& form = static_cast<TfrmRecovery&>(asked);
            for (int i = 0; i < form.RowCount(); ++i)
                form.SetChoice(i, TfrmRecovery::TChoice::Open);
            return true;
        };
    }

    void TearDown() override
    {
        // The main window goes first, while the journal override still points at Folder(); the
        // override is restored only after the base teardown.
        FMain.reset();
        TShellFixture::TearDown();
        AppPaths::SetJournalDirOverride(FJournalBefore);
    }

    QString Folder() const { return FDir.filePath(QStringLiteral("journal")); }

    QString FJournalBefore;
};

} // namespace

// The child: a desktop window measuring on COM21 with the high limit at 21 degrees; after the
// third reading it marks the latest one, says so, and waits to be killed.
TEST(NotesRecoveryChild, MeasuresAndMarksUntilKilled)
{
    // Only a process started with ChildFlag set to "1" runs this test; in an ordinary run it is
    // skipped.
    if (qEnvironmentVariable(ChildFlag) != QLatin1String("1"))
        GTEST_SKIP() << "started by NotesRecoveryTest.NotesAndAlarmsOfAKilledMeasurementComeBack";
    TKilledChildSetup setup(ChildJournal, ChildConfig, ChildPort);
    const auto& dialogs = setup.Dialogs;
    // The note dialog gets "lid opened" typed into edtNote and is accepted; a form without that
    // edit is refused by returning false.
    dialogs->OnForm = [](QWidget& asked) {
        auto* edit = asked.findChild<QLineEdit*>(QStringLiteral("edtNote"));
        if (edit)
            edit->setText(QStringLiteral("lid opened"));
        return edit != nullptr;
    };
    TOption* option = setup.Option;
    option->SetHighTempAlarm(HighLimit);
    // A low limit of -100 keeps the ramp from ever opening a low episode, so only the high one is
    // expected.
    option->SetLowTempAlarm(-100);
    std::unique_ptr<TfrmMain> main(TfrmBase::Create<TfrmMain>(nullptr, nullptr, dialogs));
    main->show();
    main->Action(QStringLiteral("actRealTimeMeasure"))->trigger();
    TModule* module = main->GetModule(QStringLiteral("actRealTimeMeasure"));
    ASSERT_NE(module, nullptr);
    auto* live = qobject_cast<TfrmRealTimeMeasure*>(module->Module());
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(live->Start());
    // Waits up to 30 s for three readings, by which time the 21.4 reading has begun the high
    // alarm.
    ASSERT_TRUE(ProcessEventsUntil([live] { return live->GetDataView()->RecordCount() >= 3; }, 30000));
    live->ActionList1Update();
    live->MarkAction()->trigger();
    // Prints the row of the first note; the parent kills on "marked" and later checks that the
    // recovered note has this same row.
    std::printf("marked %d\n", live->GetDataView()->Notes()->Notes().Notes().value(0).Row);
    // Flushed so the line reaches the parent's pipe before the long wait, otherwise the kill
    // condition might never be seen.
    std::fflush(stdout);
    // The parent is expected to kill the process during this wait; the failure and the Release
    // below run only if that never happens.
    QTest::qWait(120000);
    ADD_FAILURE() << "the child was not killed";
    option->Release();
}

TEST_F(NotesRecoveryTest, NotesAndAlarmsOfAKilledMeasurementComeBack)
{
    // 20.0, 20.7, 21.4, ...: the third reading begins a high alarm that goes on.
    TSimulatorProcess sim({QStringLiteral("--profile"), QStringLiteral("ramp"), QStringLiteral("--value"),
                           QStringLiteral("20"), QStringLiteral("--step"), QStringLiteral("0.7")});
    ASSERT_TRUE(sim.Start()) << sim.Error().toStdString();
    // Maps COM21 to the simulator in FConfig, the configuration the child is given.
    sim.MapComPort(ChildPort, FConfig);

    TKilledChild child(QStringLiteral("NotesRecoveryChild.*"), {{QString::fromLatin1(ChildFlag), QStringLiteral("1")},
                                                                {QString::fromLatin1(ChildJournal), Folder()},
                                                                {QString::fromLatin1(ChildConfig), FConfig}});
    ASSERT_TRUE(child.Started()) << child.Error().toStdString();
    // The child is killed as soon as its output contains "marked", i.e. after the note has been
    // made.
    const TKilledChild::TEnd end = child.KillWhen([](const QByteArray& output) { return output.contains("marked"); });
    const QByteArray& output = end.Output;
    ASSERT_FALSE(end.RanToTheEnd) << output.toStdString();
    ASSERT_TRUE(end.Ready && output.contains("marked")) << output.toStdString();
    ASSERT_TRUE(end.Killed);

    // With the OnForm answer from SetUp, recovery opens the journaled measurement as a data view.
    TModule* module = Main().OfferRecovery();
    auto* view = module ? qobject_cast<TfrmDataView*>(module->Module()) : nullptr;
    ASSERT_NE(view, nullptr) << output.toStdString();
    const TMeasureTable& table = view->Table();
    // The mark came after the third reading, so at least three readings must have been journaled.
    ASSERT_GE(table.RecordCount(), 3);

    const TCurveNotes& notes = view->Notes()->Notes();
    ASSERT_EQ(notes.Notes().size(), 1) << output.toStdString();
    EXPECT_EQ(notes.Notes()[0].Text, QStringLiteral("lid opened"));
    const int row = notes.Notes()[0].Row;
    EXPECT_TRUE(output.contains(QStringLiteral("marked %1").arg(row).toUtf8())) << output.toStdString();
    // The note's time must be the time of the reading it marks.
    EXPECT_EQ(notes.Notes()[0].Time, table.Time(row));

    // The episode began with the first reading above the limit and was still going on.
    int first = 0;
    // Finds the first reading above the limit; with the ramp that is index 2, and if none exceeds
    // it, first ends at RecordCount.
    while (first < table.RecordCount() && !(table.MeaValue(first) > HighLimit))
        ++first;
    ASSERT_EQ(notes.Episodes().size(), 1);
    EXPECT_EQ(notes.Episodes()[0].Kind, TAlarmEpisode::TKind::High);
    EXPECT_EQ(notes.Episodes()[0].Row, first);
    EXPECT_EQ(notes.Episodes()[0].Limit, HighLimit);
    // The child was killed while readings were still above the limit, so the episode has no end.
    EXPECT_TRUE(notes.Episodes()[0].Ongoing());
    // Listed in the recovered view.
    EXPECT_EQ(view->NotesList()->AlarmTable()->rowCount(), 1);
    EXPECT_EQ(view->NotesList()->NoteTable()->rowCount(), 1);
}
