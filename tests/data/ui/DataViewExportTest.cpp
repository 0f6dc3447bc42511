/*
 * Tests exporting the data view's readings to .xls and .xlsx workbooks through ExportData, either
 * with a name and a group (-1 for all groups) or through the file dialog, and reads each workbook
 * back with ReadWorkbook. The fixture's stubs record each message and its flags in FMessages and
 * FFlags, and FAnswer answers yes/no questions. The tests check rows and styles, the cursor and
 * group filter left after an export, the question before replacing a file, failures that keep old
 * files, commands refused while an export runs, names given an extension, and files refused when
 * opened as readings.
 */
#include "common/AppPaths.h"
#include "data/core/LabFile.h"
#include "data/ui/frmDataView.h"
#include "forms/frmBase.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"
#include "support/DataViewFixture.h"
#include "support/DeviceNodes.h"
#include "support/WorkbookReader.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString C = QStringLiteral("\u2103");

class DataViewExportTest : public TDataViewFixture
{
protected:
    void SetUp() override
    {
        TDataViewFixture::SetUp();
        // When the fixture's SetUp has already failed fatally, no view is made; TearDown then
        // resets an empty pointer.
        if (HasFatalFailure())
            return;
        FView.reset(MakeForm<TfrmDataView>());
    }

    void TearDown() override
    {
        FView.reset();
        TDataViewFixture::TearDown();
    }

    // Three readings of group 0, the cursor on the second.
    void AppendThree()
    {
        // On a fresh view these rows join group 0. After NewSeries they join the new group, which
        // OneGroupOnly relies on.
        FView->AppendData(C, "0.95", "2024-04-03", "14:05:33", 25.3);
        FView->AppendData(C, "0.95", "2024-04-03", "14:05:34", 26);
        FView->AppendData(C, "0.9", "2024-04-03", "14:05:35", 24.5);
        FView->DataSet()->SetCurrentRow(1);
    }

    QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        // An unreadable file gives a marker text that no expected content equals.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    std::unique_ptr<TfrmDataView> FView;
};

TEST_F(DataViewExportTest, AllRecordsWithTheLocalDecimalSeparatorAndTheCursorBack)
{
    AppendThree();
    // A comma decimal separator makes numeric cells read "25,3".
    TPublicHelper::SetNumberSeparators(",", ".");
    const QString file = FDir.filePath("all.xls");
    ASSERT_TRUE(FView->ExportData(file, -1));
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();

    const TWorkbook book = ReadWorkbook(file);
    // Four rows are the header plus three readings.
    ASSERT_EQ(book.RowCount(), 4) << book.Error.toStdString();
    ASSERT_EQ(book.ColumnCount(), 7);
    EXPECT_EQ(book.RowValues(0), (QStringList{"RecNo", "MeaValue", "Unit", "Ems", "Time", "Date", "DataGroupIndex"}));
    EXPECT_EQ(book.RowValues(1), (QStringList{"1", "25,3", C, "0.95", "14:05:33", "2024-04-03", "0"}));
    EXPECT_EQ(book.RowValues(3), (QStringList{"3", "24,5", C, "0.9", "14:05:35", "2024-04-03", "0"}));
    // The header is bold on a solid fill, data cells have thin borders on all four sides, and
    // RecNo is written as a string cell (type "s").
    EXPECT_TRUE(book.Cell(0, 6).Bold);
    EXPECT_EQ(book.Cell(0, 6).Fill, "solid:FFC0C0C0");
    EXPECT_EQ(book.Cell(3, 6).Border, "thin thin thin thin");
    EXPECT_EQ(book.Cell(2, 0).Type, "s");

    // The same table's .lab file keeps the point.
    EXPECT_TRUE(TLabFile::Encode(FView->Table(), -1).contains(",25.3,"));

    // The export leaves the cursor on row 1, where AppendThree put it, and clears every busy state
    // it set.
    EXPECT_EQ(FView->Table().CurrentRow(), 1);
    EXPECT_FALSE(FView->Exporting());
    EXPECT_FALSE(FView->Busy());
    EXPECT_TRUE(FView->isEnabled());
    EXPECT_TRUE(FView->Progress()->isHidden());
}

TEST_F(DataViewExportTest, OneGroupOnly)
{
    ASSERT_TRUE(FView->OpenData(QStringLiteral(IRT_TEST_DATA_DIR "/lab/readings_gbk_crlf.lab"))); // 5 records
    FView->NewSeries();
    AppendThree(); // group 1, RecNo 6 to 8
    FView->DataSet()->SetCurrentRow(2);
    const QString file = FDir.filePath("group.xlsx");
    // Group 1 gives the header plus RecNo 6 to 8, and the cursor stays on row 2.
    ASSERT_TRUE(FView->ExportData(file, 1));
    TWorkbook book = ReadWorkbook(file);
    ASSERT_EQ(book.RowCount(), 4) << book.Error.toStdString();
    EXPECT_EQ(book.Cell(1, 0).Value, "6");
    EXPECT_EQ(book.Cell(3, 0).Value, "8");
    EXPECT_EQ(book.Cell(3, 6).Value, "1");
    EXPECT_EQ(FView->Table().CurrentRow(), 2);

    // Group 0 gives the file's five records. Afterwards the group filter is back to -1, so
    // choosing a group filters the table only while the export runs.
    ASSERT_TRUE(FView->ExportData(file, 0));
    book = ReadWorkbook(file);
    ASSERT_EQ(book.RowCount(), 6) << book.Error.toStdString();
    EXPECT_EQ(book.Cell(5, 0).Value, "5");
    EXPECT_EQ(FView->Table().CurrentRow(), 2);
    EXPECT_EQ(FView->Table().GroupFilter(), -1);
}

TEST_F(DataViewExportTest, InteractiveExportAsksBeforeReplacing)
{
    AppendThree();
    const QString target = FDir.filePath("old.xls");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    QStringList asked;
    QString chosen = target;
    // Each file dialog records its mode and filter and returns chosen. Clearing chosen later gives
    // an empty answer, and nothing is written.
    FDialogs->AnswerFiles([&](QWidget*, bool save, const QString& filter) {
        asked << (QString(save ? "save " : "open ") + filter);
        return chosen;
    });

    // Answering no to the replace question makes ExportData return empty and leaves the old file's
    // bytes untouched.
    FAnswer = TPublicHelper::IDNO;
    EXPECT_TRUE(FView->ExportData().isEmpty());
    EXPECT_EQ(asked, QStringList{"save *.xls *.xlsx;;*.csv"});
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_EQ(FMessages[0], target + " already exists. Do you want to replace it?");
    // The question uses yes/no buttons with a question icon.
    EXPECT_EQ(FFlags[0], TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONQUESTION);
    EXPECT_EQ(ReadFile(target), "old contents");

    FAnswer = TPublicHelper::IDYES;
    EXPECT_EQ(FView->ExportData(), target);
    EXPECT_EQ(ReadWorkbook(target).RowCount(), 4);

    // A new name: no question. A cancelled dialog: nothing.
    FMessages.clear();
    chosen = FDir.filePath("new.xlsx");
    // A name that does not exist yet is written without any question.
    EXPECT_EQ(FView->ExportData(), chosen);
    EXPECT_TRUE(FMessages.isEmpty());
    EXPECT_EQ(ReadWorkbook(chosen).RowCount(), 4);
    chosen.clear();
    EXPECT_TRUE(FView->ExportData().isEmpty());

    // The view's Export action runs it.
    chosen = FDir.filePath("action.xlsx");
    // The action is found by its object name, so renaming "actExport" breaks this lookup.
    QAction* action = FView->findChild<QAction*>("actExport");
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_EQ(ReadWorkbook(chosen).RowCount(), 4);
}

TEST_F(DataViewExportTest, AFailedExportTellsWhyAndKeepsTheOldFile)
{
    AppendThree();
    // The missing folder makes the write fail. The message starts "Cannot write" and carries the
    // system's reason, and the cursor stays on row 1.
    EXPECT_FALSE(FView->ExportData(FDir.filePath("missing/x.xlsx"), -1));
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages[0].startsWith("Cannot write")) << FMessages[0].toStdString();
    EXPECT_TRUE(FMessages[0].contains("No such file or directory")) << FMessages[0].toStdString();
    EXPECT_FALSE(FView->Exporting());
    EXPECT_TRUE(FView->isEnabled());
    EXPECT_EQ(FView->Table().CurrentRow(), 1);

    // A folder in place of the file: the folder stays.
    const QString folder = FDir.filePath("taken.xlsx");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A folder under the target name fails the export with a second message, and the folder is not
    // removed.
    EXPECT_FALSE(FView->ExportData(folder, -1));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(FMessages.size(), 2);
}

TEST_F(DataViewExportTest, NothingToExportOrBusy)
{
    const QString file = FDir.filePath("empty.xlsx");
    // An empty view exports nothing and creates no file.
    EXPECT_FALSE(FView->ExportData(file, -1));
    EXPECT_FALSE(QFileInfo::exists(file));

    AppendThree();
    // While the export runs (the first events it lets through), every other command is refused.
    bool sawExporting = false;
    bool progressShown = false;
    QString nested = "not run";
    bool nestedGroupExport = true;
    // A zero-delay timer fires inside the export's own event processing. From there it tries an
    // interactive export, a named export and ClearData while the first export runs.
    QTimer::singleShot(0, FView.get(), [&] {
        sawExporting = FView->Exporting() && FView->Busy();
        progressShown = !FView->Progress()->isHidden();
        nested = FView->ExportData();
        nestedGroupExport = FView->ExportData(FDir.filePath("nested.xlsx"), -1);
        FView->ClearData();
    });
    ASSERT_TRUE(FView->ExportData(file, -1));
    EXPECT_TRUE(sawExporting);
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(nested.isEmpty());
    EXPECT_FALSE(nestedGroupExport);
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath("nested.xlsx")));
    // There are exactly two messages, one for each nested export. ClearData is refused without
    // one, and the three records remain.
    EXPECT_EQ(FMessages, QStringList(2, "Export data is runing, operate fail!"));
    EXPECT_EQ(FView->RecordCount(), 3);
    EXPECT_EQ(ReadWorkbook(file).RowCount(), 4);
}

// Draws the first rows of an exported workbook, as read back, for a person to look at. Runs
// only when IRT_SCREENSHOT_DIR names a folder.
TEST_F(DataViewExportTest, ScreenshotOfAWorkbook)
{
    // The test is skipped unless the variable names a folder.
    const QString dir = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set IRT_SCREENSHOT_DIR to write the screenshot";
    QDir().mkpath(dir);
    ASSERT_TRUE(FView->OpenData(QStringLiteral(IRT_TEST_DATA_DIR "/lab/readings_gbk_crlf.lab")));
    FView->NewSeries();
    AppendThree();
    TPublicHelper::SetNumberSeparators(",", ".");
    const QString file = FDir.filePath("shot.xls");
    ASSERT_TRUE(FView->ExportData(file, -1));
    const TWorkbook book = ReadWorkbook(file);
    ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();

    const int colWidth = 124;
    const int rowHeight = 24;
    const int gutter = 36;
    // The width is the gutter plus one column per workbook column, plus one pixel for the last
    // border. The height holds a title row, a row of column letters and the data rows.
    QImage image(gutter + colWidth * book.ColumnCount() + 1, rowHeight * (book.RowCount() + 2) + 1,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawText(QRect(4, 0, image.width(), rowHeight), Qt::AlignVCenter,
               QStringLiteral("%1 - %2").arg(QFileInfo(file).fileName(), book.Sheets.value(0)));
    for (int c = 0; c < book.ColumnCount(); ++c)
        p.drawText(QRect(gutter + c * colWidth, rowHeight, colWidth, rowHeight), Qt::AlignCenter,
                   QString(QChar('A' + c)));
    for (int r = 0; r < book.RowCount(); ++r) {
        const int y = rowHeight * (r + 2);
        // Bold is cleared for each row's number so it does not carry over from the previous row's
        // cells.
        QFont plain = p.font();
        plain.setBold(false);
        p.setFont(plain);
        p.setPen(Qt::gray);
        p.drawText(QRect(0, y, gutter, rowHeight), Qt::AlignCenter, QString::number(r + 1));
        for (int c = 0; c < book.ColumnCount(); ++c) {
            const TWorkbookCell& cell = book.Cell(r, c);
            const QRect box(gutter + c * colWidth, y, colWidth, rowHeight);
            if (cell.Fill.startsWith("solid:"))
                p.fillRect(box, QColor(QStringLiteral("#") + cell.Fill.right(6)));
            QFont font = p.font();
            font.setBold(cell.Bold);
            p.setFont(font);
            // Cells with thin borders on all four sides are outlined in black, all others in light
            // grey.
            p.setPen(cell.Border == "thin thin thin thin" ? Qt::black : Qt::lightGray);
            p.drawRect(box);
            p.setPen(Qt::black);
            p.drawText(box.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, cell.Value);
        }
    }
    p.end();
    ASSERT_TRUE(image.save(dir + QStringLiteral("/e1-workbook.png")));
}

// A name typed without the workbook's extension gets it, so no workbook goes by the name of a
// .lab file; and a file that is not a .lab file (a workbook, an image, any binary data) is
// refused with the command line's words, the view left as it was.
TEST_F(DataViewExportTest, AWorkbookIsNamedAsOneAndIsNeverOpenedAsReadings)
{
    AppendThree();
    QString chosen;
    // Every file dialog returns chosen.
    FDialogs->AnswerFiles([&](QWidget*, bool, const QString&) { return chosen; });
    const struct
    {
        const char* Typed;
        const char* Written;
    } names[] = {
        {"readings", "readings.xlsx"},
        {"readings.lab", "readings.lab.xlsx"},
        {"old.XLS", "old.XLS"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.Typed);
        chosen = FDir.filePath(n.Typed);
        EXPECT_EQ(FView->ExportData(), FDir.filePath(n.Written));
        EXPECT_EQ(ReadWorkbook(FDir.filePath(n.Written)).RowCount(), 4);
    }
    EXPECT_FALSE(QFile::exists(FDir.filePath("readings")));
    EXPECT_FALSE(QFile::exists(FDir.filePath("readings.lab")));
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
    // A device keeps its name and is written into.
    const QString null = FDir.filePath("null");
    // A character device keeps its name. Since the name exists, the replace question is asked and
    // answered yes, and the device is written into with no ".xlsx" added and no regular file made.
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(null, DeviceNodes::TKind::Null));
    chosen = null;
    FAnswer = TPublicHelper::IDYES;
    EXPECT_EQ(FView->ExportData(), null);
    EXPECT_FALSE(QFileInfo(null).isFile());
    EXPECT_FALSE(QFile::exists(null + ".xlsx"));
    ASSERT_EQ(FMessages.size(), 1) << "asked, as for any existing name";
    FMessages.clear();

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(FDir.filePath("picture.png")));
    QFile text(FDir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no readings\r\nin here\r\n");
    text.close();
    const struct
    {
        const char* File;
        const char* Why;
    } refused[] = {
        {"readings.xlsx", "binary data"},
        {"picture.png", "binary data"},
        {"notes.txt", "no readings found"}, // text: told, but it makes its (empty) group as before
    };
    // A second view opens each refused file. OpenData with no argument takes the name the dialog
    // returns.
    std::unique_ptr<TfrmDataView> other(MakeForm<TfrmDataView>());
    for (const auto& r : refused) {
        SCOPED_TRACE(r.File);
        FMessages.clear();
        FFlags.clear();
        const QString file = FDir.filePath(r.File);
        chosen = file;
        other->OpenData();
        EXPECT_EQ(FMessages, QStringList{QStringLiteral("%1: not a .lab file (%2)").arg(file, r.Why)});
        EXPECT_EQ(FFlags.value(0), TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
        EXPECT_EQ(other->RecordCount(), 0);
    }
    // After three refusals only the text file has made a group.
    EXPECT_EQ(other->DataSet()->GroupCount(), 1) << "only the text file made its (empty) group";

    // Readings in a file named as a workbook: exporting onto the file the view has open (here
    // through a link) is refused before anything is written.
    const QString lab = FDir.filePath("kept.xlsx");
    const QByteArray readings = "2024-04-03,14:05:33,25.3,0.95,\xA1\xE6\r\n";
    QFile labFile(lab);
    ASSERT_TRUE(labFile.open(QIODevice::WriteOnly));
    labFile.write(readings);
    labFile.close();
    // link.xlsx is a symbolic link to the open file. Exporting to it is refused because it leads
    // to that file, and kept.xlsx keeps its bytes.
    ASSERT_TRUE(QFile::link(lab, FDir.filePath("link.xlsx")));
    ASSERT_TRUE(other->OpenData(lab));
    FMessages.clear();
    chosen = FDir.filePath("link.xlsx");
    EXPECT_TRUE(other->ExportData().isEmpty());
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages[0].startsWith(chosen + " is open in this view")) << FMessages[0].toStdString();
    EXPECT_EQ(ReadFile(lab), readings);
}

} // namespace
