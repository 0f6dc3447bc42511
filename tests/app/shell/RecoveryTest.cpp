// Readings left behind in journals come back at the next start: the recovery dialog, the data
// view it opens them into, what becomes of each journal, and the whole way from a desktop
// program killed during a live measurement against the simulator.

#include "app/shell/Module.h"
#include "app/shell/frmMain.h"
#include "app/shell/frmRecovery.h"
#include "common/AppPaths.h"
#include "data/core/ReadingJournal.h"
#include "data/ui/frmDataView.h"
#include "device/ui/frmDeviceDataView.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"
#include "support/FakeDialogs.h"
#include "support/KilledChild.h"
#include "support/SimulatorProcess.h"
#include "support/TestHelpers.h"
#include "tests/app/shell/ShellFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <signal.h>

namespace {

using TChoice = TfrmRecovery::TChoice;

// The unit text stored in every reading that MakeJournal writes.
const QString C = QStringLiteral("\u2103");

// Environment of the child program of the kill test.
const char* const ChildFlag = "IRT_RECOVERY_CHILD";
// The names of the environment variables through which the kill test hands the child its journal
// folder, config file and DontAta option.
const char* const ChildJournal = "IRT_RECOVERY_JOURNAL";
const char* const ChildConfig = "IRT_RECOVERY_CONFIG";
const char* const ChildDontAta = "IRT_RECOVERY_DONT_ATA";
// The child measures on COM20, and the kill test maps that port to its simulator.
constexpr int ChildPort = 20;

// A group below 0 collects every row. Otherwise only the rows whose DataGroupIndex equals group
// are collected, in table order.
QList<double> Values(const TMeasureTable& table, int group = -1)
{
    QList<double> values;
    for (int row = 0; row < table.RecordCount(); ++row)
        if (group < 0 || table.DataGroupIndex(row) == group)
            values << table.MeaValue(row);
    return values;
}

// The values are joined with single spaces, for failure messages.
QString Describe(const QList<double>& values)
{
    QStringList texts;
    for (double v : values)
        texts << QString::number(v);
    return texts.join(QLatin1Char(' '));
}

// The fixture points the journal folder at a temporary folder and answers the recovery dialog from
// FChoices and FPressOk. It keeps what the dialog showed, so the tests can check rows, default
// choices and what was pending meanwhile.
class RecoveryTest : public TShellFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp leaves no window to test, so the rest is skipped.
        TShellFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The earlier journal folder is kept so TearDown can restore it. Until then every journal
        // is read from and written to Folder().
        FJournalBefore = AppPaths::JournalDir();
        AppPaths::SetJournalDirOverride(Folder());
        // The dialog is answered with FChoices (Later for lines beyond) and OK unless FPressOk
        // is false; what it showed is kept.
        FDialogs->OnForm = [this](QWidget& asked) {
            // The recovery dialog is the only form this fixture expects to be asked.
            auto& form = static_cast<TfrmRecovery&>(asked);
            ++FAsked;
            FShownRows.clear();
            // The choices are read before the fixture sets any, so FShownChoices holds the
            // dialog's own defaults.
            FShownChoices = form.Choices();
            for (int i = 0; i < form.RowCount(); ++i)
                FShownRows << form.RowText(i);
            // This is counted while the dialog is up. A session it lists must not count as pending
            // at that moment.
            FOfferedWhileShown = TReadingJournal::Pending(Folder()).size();
            if (FInspect)
                FInspect(form);
            // A row beyond FChoices gets Later. An empty FChoices therefore leaves every session
            // for the next start.
            for (int i = 0; i < form.RowCount(); ++i)
                form.SetChoice(i, FChoices.value(i, TChoice::Later));
            // Returning false stands for closing the dialog without OK.
            return FPressOk;
        };
        // The sound is off and the limits are far apart, so the readings used here raise no alarm.
        FOption->SetAlarmSound(false);
        FOption->SetLowTempAlarm(-100);
        FOption->SetHighTempAlarm(1000);
    }

    void TearDown() override
    {
        // The main window goes before the base TearDown, and the journal folder is restored last.
        FMain.reset();
        TShellFixture::TearDown();
        AppPaths::SetJournalDirOverride(FJournalBefore);
    }

    QString Folder() const { return FDir.filePath(QStringLiteral("journal")); }

    // A journal of a session on port begun at started, with one reading every two seconds;
    // cut: bytes of a line a power loss stopped half way.
    QString MakeJournal(int port, const QDateTime& started, const QList<double>& values, const QByteArray& cut = {})
    {
        // The readings fall at started plus 2, 4, 6 seconds and so on. For a session begun at
        // 10:00 the second reading is at 10:00:04.
        TReadingJournal journal(Folder());
        EXPECT_TRUE(journal.Begin(port, started)) << journal.ErrorText().toStdString();
        for (int i = 0; i < values.size(); ++i) {
            TMeasureRecord r;
            const QDateTime at = started.addSecs(2 * (i + 1));
            r.Date = at.date().toString(QStringLiteral("yyyy-MM-dd"));
            r.Time = at.time().toString(QStringLiteral("HH:mm:ss"));
            r.MeaValue = values[i];
            r.Ems = QStringLiteral("0.95");
            r.Unit = C;
            EXPECT_TRUE(journal.Append(r));
        }
        // The name is taken before End, while the journal is still open.
        QString file = journal.FileName();
        journal.End();
        // The cut bytes are appended after End, without a line end, as a line a power loss stopped
        // half way. Journal readers must ignore them.
        if (!cut.isEmpty()) {
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::Append));
            f.write(cut);
        }
        return file;
    }

    // The tests use a fixed day, so only the hour and minute vary.
    static QDateTime At(int hour, int minute) { return QDateTime(QDate(2026, 12, 17), QTime(hour, minute, 0)); }

    // Only journals that Pending reports are listed, so journals held by an open window are left
    // out.
    QStringList PendingFiles() const
    {
        QStringList files;
        for (const TJournalEntry& e : TReadingJournal::Pending(Folder()))
            files << e.FileName;
        return files;
    }

    // ViewOf returns null for a null module or for one that is not a data view, so a test can
    // assert on it directly.
    static TfrmDataView* ViewOf(TModule* module)
    {
        return module ? qobject_cast<TfrmDataView*>(module->Module()) : nullptr;
    }

    // The live measurement module against a simulator on port 42, measuring every two seconds,
    // once it has count readings.
    TfrmDeviceDataView* MeasureLive(TSimulatorProcess& sim, int count)
    {
        // The simulator answers on COM42 through the test config, and the live form measures there
        // every 2000 ms.
        sim.MapComPort(42, FConfig);
        FOption->SetSerialPort(42);
        FOption->SetSampleInterval(2000);
        FOption->SetDontAta(false);
        Run("actRealTimeMeasure");
        TModule* module = Main().GetModule(QStringLiteral("actRealTimeMeasure"));
        auto* live = module ? qobject_cast<TfrmDeviceDataView*>(module->Module()) : nullptr;
        if (!live || !live->CallObjectMethod(QStringLiteral("actStart"))) {
            ADD_FAILURE() << "no live measurement to start";
            return nullptr;
        }
        // The wait gives two seconds per reading plus eight: 12000 ms for two readings.
        EXPECT_TRUE(ProcessEventsUntil([live, count] { return live->GetDataView()->RecordCount() >= count; },
                                       count * 2000 + 8000))
            << FMessages.join('|').toStdString();
        return live;
    }

    QString FJournalBefore;

    QList<TChoice> FChoices;
    bool FPressOk = true;
    std::function<void(TfrmRecovery&)> FInspect;
    int FAsked = 0;
    QStringList FShownRows;
    QList<TChoice> FShownChoices;
    // -1 until the dialog is shown.
    qsizetype FOfferedWhileShown = -1;
};

// --- the dialog ------------------------------------------------------------------------------------

TEST_F(RecoveryTest, NoJournalNoDialog)
{
    // An empty journal folder brings no dialog and no module.
    EXPECT_EQ(Main().OfferRecovery(), nullptr);
    // A journal without one complete reading is no session either (and goes on the way).
    MakeJournal(3, At(9, 0), {}, "2026-12-17,09:00:0");
    // A journal holding only a cut line counts no reading, so it is not offered either.
    EXPECT_EQ(Main().OfferRecovery(), nullptr);
    EXPECT_EQ(FAsked, 0);
    // No module was opened either.
    EXPECT_EQ(Main().ModuleCount(), 0);
}

TEST_F(RecoveryTest, OneDialogListsEverySessionOldestFirstWithLaterChosen)
{
    // The default locale is saved and set to US English, so the rows use a known short date. It is
    // restored right after the offer.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The later session is written first, so the oldest-first order must come from the start
    // times, not from the order the files were made.
    const QString later = MakeJournal(7, At(14, 30), {30.0});
    const QString earlier = MakeJournal(3, At(10, 15), {25.0, 25.5, 26.0});
    FPressOk = false;
    // With FPressOk false the dialog is closed without OK, so nothing opens.
    EXPECT_EQ(Main().OfferRecovery(), nullptr);
    QLocale::setDefault(before);

    ASSERT_EQ(FAsked, 1);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // The date and time in the US short formats, joined by a blank, as the rows show them.
    const auto when = [&us](const QDateTime& t) {
        return us.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ')
               + us.toString(t.time(), QLocale::ShortFormat);
    };
    // Three readings read "readings" and one reads "reading". Each row names its port as COM
    // followed by the number.
    EXPECT_EQ(FShownRows,
              QStringList({QStringLiteral("Recover 3 readings taken on %1 on COM3?").arg(when(At(10, 15))),
                           QStringLiteral("Recover 1 reading taken on %1 on COM7?").arg(when(At(14, 30)))}));
    EXPECT_TRUE(FShownRows[0].contains(QStringLiteral("12/17/26"))) << "the user's short date";
    EXPECT_EQ(FShownChoices, QList<TChoice>({TChoice::Later, TChoice::Later}));
    // While it is shown, no other window offers them.
    EXPECT_EQ(FOfferedWhileShown, 0);
    // Closed without OK: every session waits for the next start.
    EXPECT_EQ(PendingFiles(), QStringList({earlier, later}));
}

// Discard deletes a journal together with its lock file. Later keeps it, and the next start offers
// only what is left.
TEST_F(RecoveryTest, DiscardRemovesLaterKeepsAndOffersAgain)
{
    const QString keep = MakeJournal(3, At(10, 0), {21.0, 22.0});
    const QString drop = MakeJournal(4, At(11, 0), {23.0});
    FChoices = {TChoice::Later, TChoice::Discard};
    // No row was Open, so no view comes of it.
    EXPECT_EQ(Main().OfferRecovery(), nullptr) << "nothing to open";
    // Discard deletes the journal and also its ".lock" file.
    EXPECT_FALSE(QFileInfo::exists(drop));
    EXPECT_FALSE(QFileInfo::exists(drop + QStringLiteral(".lock")));
    EXPECT_EQ(Main().ModuleCount(), 0);

    // The next start offers what was left for later, and only that.
    FChoices = {};
    // An empty FChoices answers Later for the one row left.
    EXPECT_EQ(Main().OfferRecovery(), nullptr);
    // The count covers both starts, so the dialog came once at each.
    EXPECT_EQ(FAsked, 2);
    ASSERT_EQ(FShownRows.size(), 1);
    EXPECT_TRUE(FShownRows[0].contains(QStringLiteral("COM3"))) << FShownRows[0].toStdString();
    EXPECT_EQ(PendingFiles(), QStringList{keep});
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('|').toStdString();
}

// The lock held by another window keeps its journal out of the dialog. When every journal is held,
// no dialog is shown at all.
TEST_F(RecoveryTest, AJournalHeldByAnotherWindowIsNotOffered)
{
    const QString held = MakeJournal(3, At(10, 0), {21.0});
    const QString free = MakeJournal(5, At(10, 5), {22.0});
    // This lock stands for another window that holds the first journal.
    TJournalLock other(held);
    ASSERT_TRUE(other.TryLock());
    EXPECT_EQ(Main().OfferRecovery(), nullptr);
    ASSERT_EQ(FShownRows.size(), 1);
    EXPECT_TRUE(FShownRows[0].contains(QStringLiteral("COM5")));

    // Everything held: no dialog at all.
    TJournalLock second(free);
    // With the second journal held too, nothing is left to offer.
    ASSERT_TRUE(second.TryLock());
    EXPECT_EQ(Main().OfferRecovery(), nullptr);
    // Still 1: the second offer showed no dialog.
    EXPECT_EQ(FAsked, 1);
}

// Entries named like a journal that no session wrote (links to a device that never ends) are
// never read nor removed: the start names them all in one message and offers the real journal.
TEST_F(RecoveryTest, EntriesThatAreNoJournalsAreNamedOnceAndNeverRead)
{
    MakeJournal(3, At(10, 15), {25.0});
    // The names follow the journal pattern but are links to /dev/zero, a device whose reading
    // never ends.
    const QStringList links{Folder() + QStringLiteral("/journal-20261217-090000-COM5.lab"),
                            Folder() + QStringLiteral("/journal-20261217-090500-COM6.lab")};
    for (const QString& link : links)
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    // The real journal is shown and left for later by default.
    EXPECT_EQ(Main().OfferRecovery(), nullptr); // Later
    EXPECT_EQ(FAsked, 1);
    ASSERT_EQ(FShownRows.size(), 1);
    EXPECT_TRUE(FShownRows[0].contains(QStringLiteral("COM3")));
    // One message names every such entry.
    ASSERT_EQ(FMessages.size(), 1) << FMessages.join('|').toStdString();
    EXPECT_TRUE(
        FMessages[0].startsWith(QStringLiteral("These entries of the journal folder %1 are no journals").arg(Folder())))
        << FMessages[0].toStdString();
    // Each entry is named with " (a link)" after it and is still a link after the start.
    for (const QString& link : links) {
        EXPECT_TRUE(FMessages[0].contains(QFileInfo(link).fileName() + QStringLiteral(" (a link)")))
            << FMessages[0].toStdString();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
}

// Clicks on the radio buttons change the choices the dialog reports.
TEST_F(RecoveryTest, TheDialogsButtonsAreTheChoices)
{
    MakeJournal(3, At(10, 0), {21.0});
    MakeJournal(4, At(10, 5), {22.0});
    // Clicked the way a person does: Open on the first line, OK.
    FChoices = {TChoice::Open, TChoice::Later};
    FInspect = [](TfrmRecovery& form) {
        ASSERT_EQ(form.RowCount(), 2);
        QRadioButton* discard = form.ChoiceButton(1, TChoice::Discard);
        ASSERT_NE(discard, nullptr);
        EXPECT_EQ(discard->text(), QStringLiteral("Discard"));
        EXPECT_EQ(form.ChoiceButton(0, TChoice::Open)->text(), QStringLiteral("Open"));
        // Later is the checked button before anyone clicks.
        EXPECT_TRUE(form.ChoiceButton(0, TChoice::Later)->isChecked());
        discard->click();
        EXPECT_EQ(form.Choice(1), TChoice::Discard);
        EXPECT_EQ(form.Choice(0), TChoice::Later);
        form.ChoiceButton(1, TChoice::Later)->click();
        // After the clicks both rows are back at Later, until FChoices overrides them.
        EXPECT_EQ(form.Choices(), QList<TChoice>({TChoice::Later, TChoice::Later}));
    };
    // The view holds the one reading of the first session.
    TModule* module = Main().OfferRecovery();
    ASSERT_NE(ViewOf(module), nullptr);
    EXPECT_EQ(ViewOf(module)->RecordCount(), 1);
}

// --- the recovered view ----------------------------------------------------------------------------

TEST_F(RecoveryTest, SessionsChosenOpenComeIntoOneViewOneGroupEachWithTheirCompleteLines)
{
    // A power loss cut the first session's last line half way.
    const QString a = MakeJournal(3, At(10, 0), {21.5, 22.5}, "2026-12-17,10:00:0");
    // This session is discarded in the dialog, so its journal goes.
    const QString b = MakeJournal(4, At(11, 0), {30.0});
    const QString c = MakeJournal(5, At(12, 0), {40.0, 41.0, 42.0});
    // The rows are in oldest-first order, so the choices go to sessions a, b and c in turn.
    FChoices = {TChoice::Open, TChoice::Discard, TChoice::Open};
    TModule* module = Main().OfferRecovery();
    TfrmDataView* view = ViewOf(module);
    ASSERT_NE(view, nullptr);
    // Session a has two complete lines plus a cut one, and the row counts 2.
    EXPECT_EQ(FShownRows[0], QStringLiteral("Recover 2 readings taken on %1 %2 on COM3?")
                                 .arg(QLocale().toString(QDate(2026, 12, 17), QLocale::ShortFormat),
                                      QLocale().toString(QTime(10, 0), QLocale::ShortFormat)))
        << "only the complete lines are counted";
    EXPECT_EQ(Main().ModuleCount(), 1);
    EXPECT_EQ(module->Title(), QStringLiteral("Recovered readings"));
    EXPECT_EQ(Main().ModuleTabs()->tabText(Main().ModuleTabs()->currentIndex()), QStringLiteral("Recovered readings"));
    // The two opened sessions become groups 0 and 1 in row order. The discarded one has no group.
    EXPECT_EQ(view->Table().GroupCount(), 2);
    EXPECT_EQ(Values(view->Table(), 0), QList<double>({21.5, 22.5}));
    EXPECT_EQ(Values(view->Table(), 1), QList<double>({40.0, 41.0, 42.0}));
    // The second row is a's second reading, written 4 seconds after its start at 10:00.
    EXPECT_EQ(view->Table().Time(1), QStringLiteral("10:00:04"));
    EXPECT_FALSE(QFileInfo::exists(b));
    // The window holds what it shows: not offered while the view is open.
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(c));
    EXPECT_TRUE(PendingFiles().isEmpty());
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('|').toStdString();

    // Saved, every record is safe in the file: the journals go.
    FChosenFile = FDir.filePath(QStringLiteral("recovered.lab"));
    Run("actSave");
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(c));
    // No file is left in the journal folder, lock files included.
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files).isEmpty()) << QDir(Folder()).entryList().join(' ').toStdString();
    TMeasureTable saved;
    // Reading the saved file back gives every reading in the order of the view.
    ASSERT_TRUE(TLabFile::Open(FChosenFile, saved, TMeasureTable::Celsius).Ok());
    EXPECT_EQ(Values(saved), QList<double>({21.5, 22.5, 40.0, 41.0, 42.0}));
}

// A view closed without a full save releases its journals, and the next start offers them again
// with their readings.
TEST_F(RecoveryTest, ARecoveredViewClosedUnsavedLeavesItsJournalsForTheNextStart)
{
    const QString a = MakeJournal(3, At(10, 0), {21.0, 22.0});
    FChoices = {TChoice::Open};
    TfrmDataView* view = ViewOf(Main().OfferRecovery());
    ASSERT_NE(view, nullptr);
    // One group saved is not all of them; a save that failed saved nothing.
    EXPECT_TRUE(view->SaveData(FDir.filePath(QStringLiteral("part.lab")), 0));
    EXPECT_TRUE(QFileInfo::exists(a));
    // A folder that does not exist makes the save fail.
    FChosenFile = FDir.filePath(QStringLiteral("no such folder/all.lab"));
    Run("actSave");
    EXPECT_EQ(FMessages.size(), 1) << "the failed save is told";
    EXPECT_TRUE(QFileInfo::exists(a));
    // The view still holds the journal, so it is not pending.
    EXPECT_TRUE(PendingFiles().isEmpty());

    // Closing unsaved releases the journal, and it is pending again.
    Run("actClose");
    EXPECT_EQ(Main().ModuleCount(), 0);
    EXPECT_EQ(PendingFiles(), QStringList{a});
    FChoices = {TChoice::Open};
    // Offered again, the journal still holds both readings.
    TfrmDataView* again = ViewOf(Main().OfferRecovery());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Values(again->Table()), QList<double>({21.0, 22.0}));
}

// The journal was chosen Open but is gone when the dialog closes. No module is opened for it.
TEST_F(RecoveryTest, AJournalGoneWhileTheDialogWasUpLeavesNoEmptyView)
{
    const QString a = MakeJournal(3, At(10, 0), {21.0});
    FChoices = {TChoice::Open};
    // The file is removed while the dialog is shown, before the choices are applied.
    FInspect = [a](TfrmRecovery&) { QFile::remove(a); }; // gone while the dialog was up
    EXPECT_EQ(Main().OfferRecovery(), nullptr);
    EXPECT_EQ(Main().ModuleCount(), 0);
}

// --- with the live measurement ---------------------------------------------------------------------

TEST_F(RecoveryTest, ClosingTheTabWhileMeasuringLeavesAJournalTheNextStartOffers)
{
    // The simulator sends a ramp from 20 in steps of 0.5, so every reading differs and the order
    // is checked.
    TSimulatorProcess sim({QStringLiteral("--profile"), QStringLiteral("ramp"), QStringLiteral("--value"),
                           QStringLiteral("20"), QStringLiteral("--step"), QStringLiteral("0.5")});
    ASSERT_TRUE(sim.Start()) << sim.Error().toStdString();
    TfrmDeviceDataView* live = MeasureLive(sim, 2);
    ASSERT_NE(live, nullptr);
    // Every reading the table gets; the stop that comes with the close still frames one that
    // was on its way.
    QList<double> measured = Values(live->GetDataView()->Table());
    TDataSet* data = live->GetDataView()->DataSet();
    // The connection lives on the data set, so it ends with the view at the close.
    QObject::connect(data, &TDataSet::appended, data, [&measured, data](int firstRow, int count) {
        for (int row = firstRow; row < firstRow + count; ++row)
            measured << data->Table().MeaValue(row);
    });
    Run("actClose");
    ASSERT_EQ(Main().ModuleCount(), 0);

    // The close leaves one journal on port 42, holding as many readings as the table got.
    const QList<TJournalEntry> pending = TReadingJournal::Pending(Folder());
    ASSERT_EQ(pending.size(), 1) << "the live form journals its readings (see git log for the journal wiring)";
    EXPECT_EQ(pending[0].Port, 42);
    EXPECT_EQ(pending[0].Readings, measured.size());
    FChoices = {TChoice::Open};
    TfrmDataView* view = ViewOf(Main().OfferRecovery());
    ASSERT_NE(view, nullptr);
    // The recovered values must be the measured ones, in the same order.
    EXPECT_EQ(Values(view->Table()), measured) << Describe(measured).toStdString();
}

// A measurement that is stopped, saved and then closed leaves no journal and brings no dialog at
// the next start.
TEST_F(RecoveryTest, ASavedMeasurementLeavesNoJournal)
{
    TSimulatorProcess sim({QStringLiteral("--value"), QStringLiteral("23.5")});
    ASSERT_TRUE(sim.Start()) << sim.Error().toStdString();
    TfrmDeviceDataView* live = MeasureLive(sim, 2);
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(live->CallObjectMethod(QStringLiteral("actStop")));
    // The save waits until the live form is no longer busy after the stop.
    ASSERT_TRUE(ProcessEventsUntil([live] { return !live->Busy(); })) << FMessages.join('|').toStdString();
    FChosenFile = FDir.filePath(QStringLiteral("measured.lab"));
    // The main window's action states are updated before the save is run.
    Main().ActionListUpdate();
    Run("actSave");
    ASSERT_TRUE(QFileInfo::exists(FChosenFile))
        << FMessages.join('|').toStdString() << " busy " << live->Busy() << " empty " << live->IsEmpty();
    Run("actClose");
    // Only journal-* files are looked for in the folder.
    EXPECT_TRUE(QDir(Folder()).entryList({QStringLiteral("journal-*")}, QDir::Files).isEmpty())
        << QDir(Folder()).entryList().join(' ').toStdString();
    EXPECT_EQ(Main().OfferRecovery(), nullptr);
    EXPECT_EQ(FAsked, 0);
}

// The child program of the kill test: a desktop window measuring live on COM20 until it is
// killed. It runs only when the kill test starts it.
TEST(RecoveryChild, MeasuresUntilKilled)
{
    // The test skips unless the flag is "1", so a normal run passes over the child.
    if (qEnvironmentVariable(ChildFlag) != QLatin1String("1"))
        GTEST_SKIP() << "started by RecoveryTest.AProgramKilledWhileMeasuringGetsItsReadingsBack";
    // The setup gets the names of the journal and config variables and the port.
    TKilledChildSetup setup(ChildJournal, ChildConfig, ChildPort);
    const auto& dialogs = setup.Dialogs;
    TOption* option = setup.Option;
    // The kill test passes "0", so the live form runs with DontAta off.
    option->SetDontAta(qEnvironmentVariable(ChildDontAta) == QLatin1String("1"));
    std::unique_ptr<TfrmMain> main(TfrmBase::Create<TfrmMain>(nullptr, nullptr, dialogs));
    main->show();
    main->Action(QStringLiteral("actRealTimeMeasure"))->trigger();
    TModule* module = main->GetModule(QStringLiteral("actRealTimeMeasure"));
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(module->Module()->CallObjectMethod(QStringLiteral("actStart")));
    // The line is flushed at once, so the parent sees it before any kill.
    std::printf("measuring\n");
    std::fflush(stdout);
    // The parent kills the child during this wait. Reaching the next line means it never did.
    QTest::qWait(120000);
    ADD_FAILURE() << "the child was not killed";
    option->Release();
}

// A child program measures live on COM20 against the simulator and is killed mid-measurement. The
// next start must offer its journal and recover every reading the child took, at most one short of
// what was sent.
TEST_F(RecoveryTest, AProgramKilledWhileMeasuringGetsItsReadingsBack)
{
    // The ramp steps by 0.7, so each reading can be told apart when the lists are compared.
    TSimulatorProcess sim({QStringLiteral("--profile"), QStringLiteral("ramp"), QStringLiteral("--value"),
                           QStringLiteral("20"), QStringLiteral("--step"), QStringLiteral("0.7")});
    ASSERT_TRUE(sim.Start()) << sim.Error().toStdString();
    // The mapping goes into FConfig, the config the child is handed, so the child's COM20 reaches
    // this simulator.
    sim.MapComPort(ChildPort, FConfig);

    // The filter runs only RecoveryChild.MeasuresUntilKilled. The environment gives it the flag,
    // the journal folder, the config and DontAta off.
    TKilledChild child(QStringLiteral("RecoveryChild.*"), {{QString::fromLatin1(ChildFlag), QStringLiteral("1")},
                                                           {QString::fromLatin1(ChildJournal), Folder()},
                                                           {QString::fromLatin1(ChildConfig), FConfig},
                                                           {QString::fromLatin1(ChildDontAta), QStringLiteral("0")}});
    ASSERT_TRUE(child.Started()) << child.Error().toStdString();
    // A reading's reply is taken on the framing tick after it came in, a second at most. The
    // kill comes at once after the fourth answer: at most that one is still on its way.
    const TKilledChild::TEnd end = child.KillWhen([&](const QByteArray&) { return sim.SentReadings().size() >= 4; });
    const QString output = QString::fromLocal8Bit(end.Output);
    // The child must not have finished by itself, must have reached its ready line and must have
    // been killed.
    ASSERT_FALSE(end.RanToTheEnd) << output.toStdString();
    ASSERT_TRUE(end.Ready) << output.toStdString();
    ASSERT_TRUE(end.Killed);
    // What the thermometer answered before the kill; the last answer may not have been read.
    const QList<double> sent = sim.SentReadings();

    // The next start.
    FChoices = {TChoice::Open};
    TfrmDataView* view = ViewOf(Main().OfferRecovery());
    ASSERT_EQ(FAsked, 1) << output.toStdString();
    ASSERT_EQ(FShownRows.size(), 1);
    EXPECT_TRUE(FShownRows[0].endsWith(QStringLiteral(" on COM20?"))) << FShownRows[0].toStdString();
    ASSERT_NE(view, nullptr);
    const QList<double> recovered = Values(view->Table());
    // The last reading sent may not have been taken before the kill, so the recovery may be the
    // full list or the list without its last value.
    EXPECT_TRUE(recovered == sent || recovered == sent.mid(0, sent.size() - 1))
        << "sent " << Describe(sent).toStdString() << ", recovered " << Describe(recovered).toStdString() << "\n"
        << output.toStdString();
    // At least three of the four readings must come back.
    EXPECT_GE(recovered.size(), 3);
    // One killed session gives one group.
    EXPECT_EQ(view->Table().GroupCount(), 1);
}

// The dialog with two sessions, in English and Chinese, and the view it opened. Run with
// IRT_SCREENSHOT_DIR set (under Xvfb for the real look).
TEST_F(RecoveryTest, Screenshots)
{
    // With no folder set, the test skips.
    const QString dir = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set IRT_SCREENSHOT_DIR to write the screenshots";
    QDir().mkpath(dir);
    // The first session ends in a cut line, as after a power loss.
    MakeJournal(3, At(10, 15), {25.0, 25.5, 26.0, 26.4, 26.1, 25.8}, "2026-12-17,10:1");
    MakeJournal(7, At(14, 30), {31.2, 32.0, 33.1});
    // shoot resizes the widget to fit, runs the event loop ten times so layout and painting
    // settle, then saves a grab.
    const auto shoot = [&dir](QWidget& widget, const QString& name) {
        widget.adjustSize();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(widget.grab().save(dir + QLatin1Char('/') + name));
    };
    // FInspect sets Open and Discard only for the picture. FChoices then resets both rows to Later
    // and OK is not pressed, so both journals stay for the offers that follow.
    FChoices = {TChoice::Later, TChoice::Later};
    FPressOk = false;
    FInspect = [&](TfrmRecovery& form) {
        form.SetChoice(0, TChoice::Open);
        form.SetChoice(1, TChoice::Discard);
        shoot(form, QStringLiteral("recovery-dialog-en.png"));
    };
    Main().OfferRecovery();
    // The Chinese texts come from the source tree's language folder. The state is reset before the
    // switch, and again after the Chinese picture so later offers are in English.
    AppPaths::SetLanguageDirsOverride({QStringLiteral(IRT_SOURCE_DIR "/language")});
    LanguageState::DoneLanguageState();
    LanguageState::SetCurrentLanguage(QStringLiteral("chinese"));
    FInspect = [&](TfrmRecovery& form) { shoot(form, QStringLiteral("recovery-dialog-zh.png")); };
    Main().OfferRecovery();
    LanguageState::DoneLanguageState();
    FInspect = {};
    // Both sessions are opened with OK, and the main window is shown at 1100 by 700 for the
    // picture of the view.
    FChoices = {TChoice::Open, TChoice::Open};
    FPressOk = true;
    Main().setWindowState(Qt::WindowNoState);
    Main().resize(1100, 700);
    Main().show();
    ASSERT_NE(Main().OfferRecovery(), nullptr);
    // Twenty event loop runs let the new view lay out and paint before the grab.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(Main().grab().save(dir + QStringLiteral("/recovery-view.png")));
}

} // namespace
