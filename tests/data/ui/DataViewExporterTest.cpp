#include "data/ui/DataViewExporter.h"

#include "data/core/DataSet.h"
#include "data/core/LabFile.h"
#include "data/core/MeasureTable.h"
#include "localization/ui/PublicHelper.h"
#include "support/FakeDialogs.h"
#include "support/TestHelpers.h"
#include "support/WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString C = QStringLiteral("\u2103");

// A data set of its own, no view: two groups of readings, the cursor on the second record.
// Message boxes, asked through FDialogs, do not show: their texts and flags are kept, and they answer FAnswer.
class DataViewExporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FDialogs.OnMessage = [this](const QString& text, const QString&, int flags) {
            FMessages << text;
            FFlags << flags;
            return FAnswer;
        };
        FData.AppendReading(C, "0.95", "2024-04-03", "14:05:33", 25.3, 0, TMeasureTable::Celsius);
        FData.AppendReading(C, "0.95", "2024-04-03", "14:05:34", 26, 0, TMeasureTable::Celsius);
        FData.AppendReading(C, "0.9", "2024-04-03", "14:06:00", 30.25, 1, TMeasureTable::Celsius);
        FData.AppendReading(C, "0.9", "2024-04-03", "14:06:01", 31, 1, TMeasureTable::Celsius);
        FData.SetCurrentRow(1);
    }

    // An exporter whose chooser answers FChosen and records what it was asked, and whose texts
    // are those of another language where FTranslations has them.
    TDataViewExporter Exporter()
    {
        return TDataViewExporter(
            TDataViewTexts([this](const QString& key, const QString& defaultText) {
                return FTranslations.value(key, defaultText);
            }),
            [this](const QString& filter, const QString& suffix) {
                FAsked << filter + " | " + suffix;
                return FChosen;
            },
            [this]() -> TUserDialogs& { return FDialogs; });
    }

    // Bulk hooks that record the steps of a write, and where the cursor was at each.
    TDataViewExporter::TBulk Bulk()
    {
        TDataViewExporter::TBulk bulk;
        bulk.Begin = [this] { FSteps << QStringLiteral("begin at %1").arg(FData.Table().CurrentRow()); };
        bulk.Progress = [this](qint64, qint64) {
            if (FSteps.last() != "progress")
                FSteps << "progress";
            return true;
        };
        bulk.End = [this] { FSteps << QStringLiteral("end at %1").arg(FData.Table().CurrentRow()); };
        return bulk;
    }

    QTemporaryDir FDir;
    TDataSet FData;
    TFakeDialogs FDialogs;
    QStringList FMessages;
    QList<int> FFlags;
    int FAnswer = TPublicHelper::IDOK;
    QHash<QString, QString> FTranslations;
    QString FChosen;
    QStringList FAsked;
    QStringList FSteps;
};

TEST_F(DataViewExporterTest, WritesTheWorkbookOfOneGroupOrAllAndPutsTheCursorBack)
{
    const TDataViewExporter exporter = Exporter();
    const QString file = FDir.filePath("group.xlsx");
    ASSERT_TRUE(exporter.ExportWorkbook(FData, file, 1, ",", Bulk()));
    // The cursor moved to the group's first record for the write, and is back before the end.
    EXPECT_EQ(FSteps, (QStringList{"begin at 1", "progress", "end at 1"}));
    EXPECT_EQ(FData.Table().CurrentRow(), 1);
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
    TWorkbook book = ReadWorkbook(file);
    ASSERT_EQ(book.RowCount(), 3) << book.Error.toStdString();
    EXPECT_EQ(book.RowValues(0), (QStringList{"RecNo", "MeaValue", "Unit", "Ems", "Time", "Date", "DataGroupIndex"}));
    EXPECT_EQ(book.RowValues(1), (QStringList{"3", "30,25", C, "0.9", "14:06:00", "2024-04-03", "1"}));
    EXPECT_EQ(book.RowValues(2), (QStringList{"4", "31", C, "0.9", "14:06:01", "2024-04-03", "1"}));

    // Every group, with the separator given.
    ASSERT_TRUE(exporter.ExportWorkbook(FData, file, -1, ".", {}));
    book = ReadWorkbook(file);
    ASSERT_EQ(book.RowCount(), 5) << book.Error.toStdString();
    EXPECT_EQ(book.Cell(1, 1).Value, "25.3");
    EXPECT_EQ(book.Cell(4, 6).Value, "1");
    EXPECT_EQ(FData.Table().CurrentRow(), 1);
}

TEST_F(DataViewExporterTest, AFailedWriteTellsWhyAfterTheBulkEnds)
{
    const TDataViewExporter exporter = Exporter();
    FFlags.clear();
    auto bulk = Bulk();
    qsizetype toldBefore = 0;
    bulk.Begin = [this, &toldBefore, begin = bulk.Begin] {
        begin();
        toldBefore = FMessages.size();
    };
    bulk.End = [this, &toldBefore, end = bulk.End] {
        end();
        EXPECT_EQ(FMessages.size(), toldBefore) << "told only once the view is back";
    };
    EXPECT_FALSE(exporter.ExportWorkbook(FData, FDir.filePath("missing/x.xlsx"), -1, ".", bulk));
    EXPECT_FALSE(exporter.SaveLab(FData, FDir.filePath("missing/x.lab"), -1, bulk));
    ASSERT_EQ(FMessages.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(FMessages[i].startsWith("Cannot write")) << FMessages[i].toStdString();
        EXPECT_EQ(FFlags[i], TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
    }
    EXPECT_EQ(FSteps.filter("end at 1").size(), 2);
    EXPECT_EQ(FData.Table().CurrentRow(), 1);
}

TEST_F(DataViewExporterTest, SavesTheLabFileOfOneGroup)
{
    const TDataViewExporter exporter = Exporter();
    const QString file = FDir.filePath("group.lab");
    ASSERT_TRUE(exporter.SaveLab(FData, file, 0, Bulk()));
    EXPECT_EQ(readBytes(file), TLabFile::Encode(FData.Table(), 0));
    EXPECT_EQ(FSteps.first(), "begin at 1");
    EXPECT_EQ(FSteps.last(), "end at 1");
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
    TDataSet back;
    ASSERT_TRUE(back.Open(file, TMeasureTable::Celsius).Ok());
    EXPECT_EQ(back.RecordCount(), 2);
}

TEST_F(DataViewExporterTest, WorkbookNames)
{
    ASSERT_TRUE(QDir().mkpath(FDir.filePath("folder")));
    const struct
    {
        const char* Chosen;
        const char* Written;
    } names[] = {
        {"readings", "readings.xlsx"},
        {"readings.lab", "readings.lab.xlsx"},
        {"old.XLS", "old.XLS"},
        {"new.xlsx", "new.xlsx"},
        {"report.Xlsx", "report.Xlsx"},
        {"folder", "folder"}, // not a file: written into as named
        {"readings.xlsx.csv", "readings.xlsx.csv.xlsx"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.Chosen);
        EXPECT_EQ(TDataViewExporter::WorkbookName(FDir.filePath(n.Chosen)), FDir.filePath(n.Written));
    }
}

// The names are asked for with the filter and suffix of the format, and the questions come in
// the language of the texts given.
TEST_F(DataViewExporterTest, AsksForTheNameAndBeforeReplacingInTheLanguageGiven)
{
    const TDataViewExporter exporter = Exporter();
    FTranslations["Message.ExportFileExistsPrompt"] = "%s existe d\u00e9j\u00e0 (classeur).";
    FTranslations["Message.SaveFileExistsPrompt"] = "%s existe d\u00e9j\u00e0 (relev\u00e9s).";
    FTranslations["Message.ExportOntoOpenFile"] = "%s est ouvert.";

    // Cancelled: nothing asked beyond the name.
    EXPECT_TRUE(exporter.AskWorkbookName(FData).isEmpty());
    EXPECT_TRUE(exporter.AskLabName().isEmpty());
    EXPECT_EQ(FAsked, (QStringList{"*.xls *.xlsx | xlsx", "*.lab | lab"}));
    EXPECT_TRUE(FMessages.isEmpty());

    // A new name is taken as it is (a workbook's with its extension).
    FChosen = FDir.filePath("book");
    EXPECT_EQ(exporter.AskWorkbookName(FData), FDir.filePath("book.xlsx"));
    FChosen = FDir.filePath("run.lab");
    EXPECT_EQ(exporter.AskLabName(), FChosen);
    EXPECT_TRUE(FMessages.isEmpty());

    // An existing one only when the user agrees.
    writeBytes(FDir.filePath("book.xlsx"), "old");
    writeBytes(FDir.filePath("run.lab"), "old");
    const struct
    {
        int Answer;
        bool Taken;
    } answers[] = {{TPublicHelper::IDNO, false}, {TPublicHelper::IDYES, true}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.Answer);
        FMessages.clear();
        FFlags.clear();
        FAnswer = a.Answer;
        FChosen = FDir.filePath("book.xlsx");
        EXPECT_EQ(exporter.AskWorkbookName(FData), a.Taken ? FChosen : QString());
        FChosen = FDir.filePath("run.lab");
        EXPECT_EQ(exporter.AskLabName(), a.Taken ? FChosen : QString());
        EXPECT_EQ(FMessages, (QStringList{
                                 FDir.filePath("book.xlsx") + " existe d\u00e9j\u00e0 (classeur).",
                                 FDir.filePath("run.lab") + " existe d\u00e9j\u00e0 (relev\u00e9s).",
                             }));
        EXPECT_EQ(FFlags, (QList<int>(2, TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONQUESTION)));
    }
    EXPECT_EQ(readBytes(FDir.filePath("book.xlsx")), "old") << "asking writes nothing";

    // A file the data set has open is refused, without a question.
    const QString open = FDir.filePath("open.xlsx");
    writeBytes(open, "2024-04-03,14:05:33,25.3,0.95,\xA1\xE6\r\n");
    ASSERT_TRUE(FData.Open(open, TMeasureTable::Celsius).Ok());
    FMessages.clear();
    FFlags.clear();
    FChosen = open;
    EXPECT_TRUE(exporter.AskWorkbookName(FData).isEmpty());
    EXPECT_EQ(FMessages, QStringList{open + " est ouvert."});
    EXPECT_EQ(FFlags, QList<int>{TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING});
}

} // namespace
