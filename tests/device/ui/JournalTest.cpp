// The journal of the thermometer forms: every reading that reaches the table is on disk at
// once, and stays there until the user saved or cleared the readings.

#include "common/AppPaths.h"
#include "data/core/LabFile.h"
#include "data/core/ReadingJournal.h"
#include "data/ui/DataChart.h"
#include "data/ui/frmDataView.h"
#include "device/ui/LiveFormsFixture.h"
#include "device/ui/frmImport.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "support/SimulatorProcess.h"
#include "support/TestHelpers.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class JournalTest : public TLiveFormsFixture
{
protected:
    void SetUp() override
    {
        TLiveFormsFixture::SetUp();
        FOption->SetSampleInterval(2000);
        FOption->SetDontAta(true);
        // Each test looks at a journal folder of its own; the test program's own comes back
        // afterwards (never the user's).
        FJournalBefore = AppPaths::JournalDir();
        AppPaths::SetJournalDirOverride(FConfig.Dir() + QStringLiteral("/journal"));
    }

    void TearDown() override
    {
        AppPaths::SetJournalDirOverride(FJournalBefore);
        TLiveFormsFixture::TearDown();
    }

    std::unique_ptr<TfrmRealTimeMeasure> NewMeasureForm()
    {
        auto form = std::unique_ptr<TfrmRealTimeMeasure>(MakeForm<TfrmRealTimeMeasure>());
        form->SetAlarmPlayer(&FPlayer);
        form->MeasureTimer()->setInterval(FastTickMs);
        return form;
    }

    // Measures until the table holds `rows` readings.
    static bool MeasureRows(TfrmRealTimeMeasure& form, int rows)
    {
        return form.Start() && ProcessEventsUntil([&] { return form.GetDataView()->RecordCount() >= rows; }, 10000);
    }

    // The journal folder's .lab files.
    QStringList JournalFolderFiles() const
    {
        return QDir(AppPaths::JournalDir()).entryList({QStringLiteral("*.lab")}, QDir::Files);
    }

    // What a save of the whole table writes: the journals must hold the same bytes.
    static QByteArray TableBytes(TfrmDeviceDataView& form) { return TLabFile::Encode(form.GetDataView()->Table(), -1); }

    QString FJournalBefore;
};

} // namespace

// Readings are in the journal as they come, while the port is open; Stop keeps the file and
// holds it, so no other window offers readings this form still shows.
TEST_F(JournalTest, EveryReadingIsOnDiskAsItArrives)
{
    auto sim = StartSim({"--profile", "ramp", "--value", "20", "--step", "0.5"});
    ASSERT_TRUE(sim);
    auto form = NewMeasureForm();
    ASSERT_TRUE(MeasureRows(*form, 3));
    const QStringList files = form->JournalFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QFileInfo(files[0]).fileName().startsWith(QStringLiteral("journal-")));
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("-COM42.lab")));
    // Without Stop and without a sync: the bytes are already in the file.
    EXPECT_EQ(readBytes(files[0]), TableBytes(*form));

    form->Stop();
    EXPECT_EQ(readBytes(files[0]), TableBytes(*form)); // the last reading, framed on Stop, too
    EXPECT_TRUE(TReadingJournal::Pending().isEmpty());

    // A second run adds a journal of its own; both belong to this form's table.
    ASSERT_TRUE(MeasureRows(*form, form->GetDataView()->RecordCount() + 2));
    form->Stop();
    ASSERT_EQ(form->JournalFiles().size(), 2);
    EXPECT_EQ(readBytes(form->JournalFiles()[0]) + readBytes(form->JournalFiles()[1]), TableBytes(*form));
}

// Saved by the user, or cleared on purpose: the journals go. A failed save keeps them.
TEST_F(JournalTest, SavedOrClearedReadingsLeaveNoJournal)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    auto form = NewMeasureForm();
    ASSERT_TRUE(MeasureRows(*form, 2));
    form->Stop();
    ASSERT_EQ(JournalFolderFiles().size(), 1);

    FDialogs->AnswerFiles(
        [this](QWidget*, bool, const QString&) { return FConfig.Dir() + QStringLiteral("/no-such-folder/x.lab"); });
    form->SaveData();
    EXPECT_EQ(JournalFolderFiles().size(), 1) << "a save that failed lost the journal";

    QString saved = FConfig.Dir() + QStringLiteral("/saved.lab");
    FDialogs->AnswerFiles([&](QWidget*, bool, const QString&) { return saved; });
    EXPECT_EQ(form->SaveData(), saved);
    EXPECT_TRUE(QFileInfo::exists(saved));
    EXPECT_TRUE(JournalFolderFiles().isEmpty());
    EXPECT_TRUE(form->JournalFiles().isEmpty());

    ASSERT_TRUE(MeasureRows(*form, form->GetDataView()->RecordCount() + 1));
    form->Stop();
    ASSERT_EQ(JournalFolderFiles().size(), 1);
    form->ClearData();
    EXPECT_TRUE(form->IsEmpty());
    EXPECT_TRUE(JournalFolderFiles().isEmpty());
}

// Clear, pressed in the live form and in the import form: the readings are gone for good (no
// journal offers them at the next start), the figures under the chart with them; the figures
// of new readings follow a change of the unit.
TEST_F(JournalTest, ClearForgetsTheReadingsAndTheirFigures)
{
    auto sim = StartSim({"--value", "25"});
    ASSERT_TRUE(sim);
    auto form = NewMeasureForm();
    ASSERT_TRUE(MeasureRows(*form, 2));
    form->Stop();
    TDataChart& chart = *form->GetDataView()->Chart();
    ASSERT_EQ(JournalFolderFiles().size(), 1);
    ASSERT_FALSE(chart.FootText().isEmpty());
    ASSERT_TRUE(form->CallObjectMethod(QStringLiteral("actClear")));
    EXPECT_TRUE(form->IsEmpty());
    EXPECT_TRUE(JournalFolderFiles().isEmpty());
    EXPECT_TRUE(TReadingJournal::Pending().isEmpty());
    EXPECT_EQ(chart.FootText(), QString());

    ASSERT_TRUE(MeasureRows(*form, 1));
    form->Stop();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(chart.FootText(), QStringLiteral("    MAX: 25.0    MIN: 25.0    AVG: 25.0\n    DATE: ") + today);
    FOption->SetTempUnit(TTempUnit::Fahrenheit);
    form->ChangeTempUnit();
    FOption->SetTempUnit(TTempUnit::Celsius);
    EXPECT_EQ(chart.FootText(), QStringLiteral("    MAX: 77.0    MIN: 77.0    AVG: 77.0\n    DATE: ") + today);
    form.reset();

    auto import = std::unique_ptr<TfrmImport>(MakeForm<TfrmImport>());
    import->SetAlarmPlayer(&FPlayer);
    ASSERT_TRUE(import->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !import->Importing(); }, 10000));
    ASSERT_EQ(import->GetDataView()->RecordCount(), 80);
    ASSERT_EQ(import->JournalFiles().size(), 1);
    const QString journal = import->JournalFiles()[0];
    ASSERT_TRUE(import->CallObjectMethod(QStringLiteral("actClear")));
    EXPECT_TRUE(import->IsEmpty());
    EXPECT_TRUE(import->JournalFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(import->GetDataView()->Chart()->FootText(), QString());
}

// Closing the tab while measuring destroys the form without a question: the journal stays and
// the next start offers every reading.
TEST_F(JournalTest, ClosingTheFormWhileMeasuringLeavesAJournalToRecover)
{
    auto sim = StartSim({"--profile", "ramp", "--value", "30", "--step", "1"});
    ASSERT_TRUE(sim);
    auto form = NewMeasureForm();
    ASSERT_TRUE(MeasureRows(*form, 3));
    const QByteArray shown = TableBytes(*form);
    form.reset(); // a reading framed on the way out is journaled too
    const QList<TJournalEntry> pending = TReadingJournal::Pending();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].Port, SimPort);
    EXPECT_GE(pending[0].Readings, 3);
    EXPECT_TRUE(readBytes(pending[0].FileName).startsWith(shown));
}

// An import journals its 80 readings as well; a second import adds a journal of its own.
TEST_F(JournalTest, AnImportIsJournaledToo)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    auto form = std::unique_ptr<TfrmImport>(MakeForm<TfrmImport>());
    form->SetAlarmPlayer(&FPlayer);
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->Importing(); }, 10000));
    ASSERT_EQ(form->GetDataView()->RecordCount(), 80);
    ASSERT_EQ(form->JournalFiles().size(), 1);
    EXPECT_EQ(readBytes(form->JournalFiles()[0]), TableBytes(*form));
    form.reset();
    const QList<TJournalEntry> pending = TReadingJournal::Pending();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].Readings, 80);
}
