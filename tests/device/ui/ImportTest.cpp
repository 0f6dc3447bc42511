// The import form against the thermometer simulator on a pseudo-terminal.

#include "data/ui/ChartInteraction.h"
#include "data/ui/DataChart.h"
#include "data/ui/RedrawGate.h"
#include "data/ui/frmDataView.h"
#include "device/core/SerialPortAccess.h"
#include "device/ui/LiveFormsFixture.h"
#include "device/ui/frmImport.h"

#include <QAction>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ImportTest : public TLiveFormsFixture
{
protected:
    void SetUp() override
    {
        TLiveFormsFixture::SetUp();
        // 80 stored readings: 100.0, 20.1, 20.2, ... 27.9 °C, emissivity 0.90.
        QByteArray lines = "100.0,90\n";
        for (int i = 1; i < 80; ++i)
            lines += QByteArray::number(20.0 + i / 10.0, 'f', 1) + ",90\n";
        FMemory = WriteText(QStringLiteral("memory.txt"), lines);
    }

    std::unique_ptr<TfrmImport> NewForm()
    {
        auto form = std::unique_ptr<TfrmImport>(MakeForm<TfrmImport>());
        form->SetAlarmPlayer(&FPlayer);
        return form;
    }

    QStringList SimOptions(const QStringList& more = {}) const { return QStringList{"--memory", FMemory} + more; }

    static int Rows(TfrmImport& form) { return form.GetDataView()->RecordCount(); }
    static QList<double> Values(TfrmImport& form)
    {
        QList<double> values;
        for (int i = 0; i < Rows(form); ++i)
            values << form.GetDataView()->Table().MeaValue(i);
        return values;
    }
    static QAction* Action(TfrmImport& form, const char* name) { return form.findChild<QAction*>(QLatin1String(name)); }

    // Runs an import to its end while checking that the event loop keeps turning: returns the
    // longest pause between two runs of a 20 ms timer.
    qint64 ImportWatchingTheLoop(TfrmImport& form, int timeoutMs = 8000)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longest = 0;
        QTimer beat;
        beat.setInterval(20);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        beat.start();
        EXPECT_TRUE(form.Start());
        EXPECT_TRUE(ProcessEventsUntil([&] { return !form.Importing(); }, timeoutMs));
        return longest;
    }

    QString FMemory;
};

// The stored block in one piece, in pieces of 100 and 383 characters, and behind stray bytes:
// 80 rows each time, the port closed, Start enabled again, the window never held up.
TEST_F(ImportTest, WholeBlockInPiecesAndBehindStrayBytes)
{
    const QStringList variants[] = {
        {},
        {"--chunk-sizes", "100,383", "--chunk-delay", "300"},
        {"--garbage-before", "xyz"},
    };
    for (const QStringList& variant : variants) {
        SCOPED_TRACE(variant.join(QLatin1Char(' ')).toStdString());
        auto sim = StartSim(SimOptions(variant));
        ASSERT_TRUE(sim);
        auto form = NewForm();
        EXPECT_LT(ImportWatchingTheLoop(*form), 250);
        ASSERT_EQ(Rows(*form), 80);
        const TMeasureTable& table = form->GetDataView()->Table();
        EXPECT_DOUBLE_EQ(table.MeaValue(0), 100.0);
        EXPECT_DOUBLE_EQ(table.MeaValue(1), 20.1);
        EXPECT_DOUBLE_EQ(table.MeaValue(79), 27.9);
        EXPECT_EQ(table.Ems(0), QStringLiteral("0.9"));
        EXPECT_FALSE(form->Connected());
        EXPECT_FALSE(form->Busy());
        form->ActionList1Update();
        EXPECT_TRUE(Action(*form, "actStart")->isEnabled());
        EXPECT_FALSE(Action(*form, "actStop")->isEnabled());
        EXPECT_EQ(sim->Commands(), QStringList{"ATP"});
        EXPECT_TRUE(FMessages.isEmpty());
    }
}

// A second import appends its rows behind the first; Fahrenheit turns 100.0 °C into 212.0.
TEST_F(ImportTest, TwiceGives160RowsInFahrenheit)
{
    FOption->SetTempUnit(TTempUnit::Fahrenheit);
    auto sim = StartSim(SimOptions());
    ASSERT_TRUE(sim);
    auto form = NewForm();
    ImportWatchingTheLoop(*form);
    ImportWatchingTheLoop(*form);
    ASSERT_EQ(Rows(*form), 160);
    const TMeasureTable& table = form->GetDataView()->Table();
    EXPECT_DOUBLE_EQ(table.MeaValue(0), 212.0);
    EXPECT_DOUBLE_EQ(table.MeaValue(80), 212.0);
    EXPECT_EQ(table.Unit(80), QStringLiteral("\u2109"));
    EXPECT_EQ(sim->Commands(), (QStringList{"ATP", "ATP"}));
    // Downloaded series are named as such in the chart's legend, not as live readings.
    EXPECT_EQ(form->GetDataView()->Interaction()->GroupName(1), QStringLiteral("Import"));
}

// An incomplete block: the import keeps waiting with the window responsive, the status line
// tells of the silence after a while, and Stop leaves without rows and closes the port.
TEST_F(ImportTest, IncompleteBlockWaitsSaysSoAndStops)
{
    auto sim = StartSim(SimOptions({"--memory-cut", "300"}));
    ASSERT_TRUE(sim);
    auto form = NewForm();
    ASSERT_TRUE(form->Start());
    QElapsedTimer clock;
    clock.start();
    int turns = 0;
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            ++turns;
            return !form->StatusText().isEmpty();
        },
        9000));
    EXPECT_GE(clock.elapsed(), 4000);
    EXPECT_GT(turns, 100);
    EXPECT_EQ(form->StatusText(), QStringLiteral("No answer from the thermometer on COM%1 (%2)")
                                      .arg(SimPort)
                                      .arg(form->GetSerialPortAccess()->PortDevice()));
    EXPECT_TRUE(form->Importing());
    EXPECT_TRUE(form->Busy());
    EXPECT_EQ(Rows(*form), 0);
    form->ActionList1Update();
    EXPECT_FALSE(Action(*form, "actStart")->isEnabled());
    ASSERT_TRUE(Action(*form, "actStop")->isEnabled());
    Action(*form, "actStop")->trigger();
    EXPECT_FALSE(form->Importing());
    EXPECT_FALSE(form->Connected());
    // Stopped half way, as irthermo-cli import: the 49 records that arrived whole are kept, and
    // the status line says how many.
    EXPECT_EQ(form->StatusText(), QStringLiteral("Import cut short: 49 of 80 stored readings arrived and are kept."));
    EXPECT_EQ(Values(*form), sim->SentStoredReadings().mid(0, 49));
    EXPECT_EQ(form->JournalFiles().size(), 1);
    EXPECT_TRUE(FMessages.isEmpty());
}

// The line vanishes in the middle of the block: the records that arrived whole are kept, a
// message, and a new import works once the thermometer is back, behind the earlier rows.
TEST_F(ImportTest, UnplugDuringImportThenImportAgain)
{
    auto first = StartSim(SimOptions());
    ASSERT_TRUE(first);
    auto form = NewForm();
    ImportWatchingTheLoop(*form);
    ASSERT_EQ(Rows(*form), 80);

    auto cut = StartSim(SimOptions({"--hang-up-after-bytes", "200"}));
    ASSERT_TRUE(cut);
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !FMessages.isEmpty(); }, 8000));
    EXPECT_FALSE(form->Importing());
    EXPECT_FALSE(form->Connected());
    // The 32 records that arrived whole are kept behind the earlier rows, and said.
    EXPECT_EQ(Values(*form).mid(80), cut->SentStoredReadings().mid(0, 32));
    EXPECT_EQ(form->StatusText(), QStringLiteral("Import cut short: 32 of 80 stored readings arrived and are kept."));
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages[0].contains(QStringLiteral("COM%1").arg(SimPort))) << FMessages[0].toStdString();

    auto back = StartSim(SimOptions());
    ASSERT_TRUE(back);
    ImportWatchingTheLoop(*form);
    EXPECT_EQ(Rows(*form), 192);
    EXPECT_TRUE(form->StatusText().isEmpty());
    EXPECT_EQ(FMessages.size(), 1);
}

// A port that does not open: the message with the number and the reason, the form idle.
TEST_F(ImportTest, MissingPortShowsWhyAndStaysIdle)
{
    FOption->SetSerialPort(961);
    auto form = NewForm();
    EXPECT_FALSE(form->Start());
    EXPECT_FALSE(form->Importing());
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages[0].contains(QStringLiteral("serial port COM961 is used")));
    EXPECT_TRUE(FMessages[0].contains(QStringLiteral("COM961 has no device")));
}

// While importing the form refuses other work and asks before a close addressed to it;
// destroying it closes the port without a word to the thermometer.
TEST_F(ImportTest, BusyWhileImportingAndDestroyedWithoutAWord)
{
    auto sim = StartSim(SimOptions({"--memory-cut", "100"}));
    ASSERT_TRUE(sim);
    auto form = NewForm();
    form->show();
    ASSERT_TRUE(form->Start());
    EXPECT_TRUE(form->CheckBusy());
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_EQ(FMessages[0], QStringLiteral("Import data is runing, operate fail!"));
    FAnswer = TPublicHelper::IDNO;
    EXPECT_FALSE(form->close());
    EXPECT_EQ(FMessages.constLast(), QStringLiteral("Import is runing, close?"));
    ASSERT_TRUE(sim->WaitForCommands(1));
    form.reset();
    ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(sim->Commands(), QStringList{"ATP"});
}

} // namespace

// The 80 stored readings of an import come in together: the data view follows the current
// record once and replots once, and then shows every reading with its figures.
TEST_F(ImportTest, AnImportIsDrawnOnce)
{
    auto sim = StartSim(SimOptions());
    ASSERT_TRUE(sim);
    auto form = NewForm();
    TfrmDataView& view = *form->GetDataView();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view.Redraws()->Pending(); }));
    QSignalSpy replots(view.Chart(), &QCustomPlot::afterReplot);
    QSignalSpy follows(view.Grid()->selectionModel(), &QItemSelectionModel::currentRowChanged);
    ImportWatchingTheLoop(*form);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view.Redraws()->Pending(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(replots.count(), 1);
    EXPECT_EQ(follows.count(), 1);
    ASSERT_EQ(view.Chart()->Series(0)->data()->size(), 80);
    EXPECT_DOUBLE_EQ(view.Chart()->Series(0)->data()->at(79)->value, 27.9);
    EXPECT_EQ(view.Grid()->currentIndex().row(), 79);
    EXPECT_EQ(view.RecordsEdit()->text(), QStringLiteral("80"));
    EXPECT_TRUE(view.Chart()->FootText().startsWith(QStringLiteral("    MAX: 100.0    MIN: 20.1    AVG: ")))
        << view.Chart()->FootText().toStdString();
}
