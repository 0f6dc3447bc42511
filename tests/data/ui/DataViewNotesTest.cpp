// The notes and alarm episodes of a data view: drawn on the chart, listed under the grid, kept
// beside a saved .lab file and read back with it; Mark in the chart's context menu.

#include "data/core/CurveNotes.h"
#include "data/core/LabFile.h"
#include "data/ui/ChartNotes.h"
#include "data/ui/DataChart.h"
#include "data/ui/NotesList.h"
#include "data/ui/frmDataView.h"
#include "support/DataViewFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Drives a data view form built by the fixture: ViewWithReadings appends six readings and feeds
// each one to the alarm rule, AnswerNote scripts the note dialog through the fixture's fake
// dialogs, and RowTexts and PixelsAt read back the list tables and the rendered chart. Each test
// then checks the notes through view->Notes(), the list widgets, the chart image or the files
// written beside a saved .lab file. C is the Celsius sign used as the unit of every appended
// reading.
const QString C = QStringLiteral("\u2103");

class DataViewNotesTest : public TDataViewFixture
{
protected:
    // A view with readings 20, 35, 36, 20, 5, 20 (one every five seconds) fed through the
    // alarm rule with the limits 30 and 10, as the live form feeds them.
    std::unique_ptr<TfrmDataView> ViewWithReadings()
    {
        // Owning the form through unique_ptr destroys it when the test ends, whichever assertion
        // returns early.
        auto view = std::unique_ptr<TfrmDataView>(MakeForm());
        const double values[] = {20, 35, 36, 20, 5, 20};
        for (int row = 0; row < 6; ++row) {
            view->AppendData(C, QStringLiteral("0.95"), QStringLiteral("2026-12-17"),
                             QStringLiteral("10:00:%1").arg(row * 5, 2, 10, QLatin1Char('0')), values[row]);
            // The high flag is set only for 35 and 36 (rows 1 and 2) and the low flag only for 5
            // (row 4), so two episodes are expected: high from row 1 ending at row 3, and low from
            // row 4 ending at row 5.
            view->Notes()->FeedAlarm(row, values[row] > 30, !(values[row] >= 10), 30, 10);
        }
        return view;
    }

    // Answers the note dialog with text.
    void AnswerNote(const QString& text)
    {
        // Returning false counts as a cancelled dialog, as the last check of the first test relies
        // on, so a form without edtNote adds no note.
        FDialogs->OnForm = [text](QWidget& form) {
            auto* edit = form.findChild<QLineEdit*>(QStringLiteral("edtNote"));
            if (!edit)
                return false;
            edit->setText(text);
            return true;
        };
    }

    static QStringList RowTexts(QTableWidget* table, int row)
    {
        QStringList texts;
        // A missing cell yields an empty string, so the list always has one entry per column and
        // compares by position.
        for (int c = 0; c < table->columnCount(); ++c)
            texts << (table->item(row, c) ? table->item(row, c)->text() : QString());
        return texts;
    }

    // Pixels of colour in column x of the image (and the columns beside it).
    static int PixelsAt(const QImage& image, int x, const QColor& colour)
    {
        // Looking at x - 1, x and x + 1 absorbs the rounding of coordToPixel; the bounds check
        // skips columns that fall off the image.
        int n = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int y = 0; y < image.height(); ++y)
                if (x + dx >= 0 && x + dx < image.width() && image.pixelColor(x + dx, y) == colour)
                    ++n;
        return n;
    }
};

} // namespace

TEST_F(DataViewNotesTest, MarkInTheChartsMenuPutsANoteOnTheNearestReadingDrawnAndListed)
{
    auto view = ViewWithReadings();
    view->resize(1000, 600);
    view->show();
    AnswerNote(QStringLiteral("door open"));
    TDataChart* chart = view->Chart();
    chart->replot();
    // A click near the fourth reading (index 3, 20 degrees).
    QMenu menu;
    // The point is in chart coordinates: 3.2 is nearest to the key of index 3, so the note must
    // land on row 3.
    emit chart->contextMenuFilling(&menu, QPointF(3.2, 21.0));
    auto* mark = menu.findChild<QAction*>(QStringLiteral("actMarkReading"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->text(), QStringLiteral("Mark\u2026"));
    mark->trigger();

    const TCurveNotes& notes = view->Notes()->Notes();
    ASSERT_EQ(notes.Notes().size(), 1);
    EXPECT_EQ(notes.Notes()[0].Row, 3);
    EXPECT_EQ(notes.Notes()[0].Time, QStringLiteral("10:00:15"));
    EXPECT_EQ(notes.Notes()[0].Text, QStringLiteral("door open"));

    TNotesList* list = view->NotesList();
    EXPECT_TRUE(list->isVisible());
    ASSERT_EQ(list->NoteTable()->rowCount(), 1);
    EXPECT_EQ(RowTexts(list->NoteTable(), 0), QStringList({QStringLiteral("10:00:15"), QStringLiteral("door open")}));

    // The line in the note's colour at the reading's x, none beside the other readings.
    chart->replot();
    const QImage image = chart->toPixmap(chart->width(), chart->height()).toImage();
    // Setting IRT_NOTES_IMAGE saves the rendered chart to that path for inspection.
    if (!qEnvironmentVariableIsEmpty("IRT_NOTES_IMAGE"))
        image.save(qEnvironmentVariable("IRT_NOTES_IMAGE"));
    const int x = int(std::lround(chart->xAxis->coordToPixel(view->Notes()->NoteKey(0))));
    // More than half the axis rect's height in the note colour means a vertical line, not a stray
    // pixel.
    EXPECT_GT(PixelsAt(image, x, TChartNotes::Color()), chart->axisRect()->height() / 2);
    // Reading 1 has no note, so no note colour may appear near its x.
    const int other = int(std::lround(chart->xAxis->coordToPixel(1.0)));
    EXPECT_EQ(PixelsAt(image, other, TChartNotes::Color()), 0);

    // A cancelled question adds nothing.
    FDialogs->OnForm = [](QWidget&) { return false; };
    // -1 means no note was added; a note that is added returns its index, as 0 at the first
    // AskNote of the save test.
    EXPECT_EQ(view->AskNote(1), -1);
    EXPECT_EQ(view->Notes()->Notes().Notes().size(), 1);
}

TEST_F(DataViewNotesTest, AlarmListHasOneRowPerEpisodeInTheDisplayUnit)
{
    auto view = ViewWithReadings();
    TNotesList* list = view->NotesList(true);
    QTableWidget* alarms = list->AlarmTable();
    ASSERT_EQ(alarms->rowCount(), 2);
    // The value column shows the reading that opened the episode (35, not the later 36), and the
    // last column is the time of the first reading back within the limits.
    EXPECT_EQ(RowTexts(alarms, 0), QStringList({QStringLiteral("10:00:05"), QStringLiteral("35.0 ") + C,
                                                QStringLiteral("High > 30.0"), QStringLiteral("10:00:15")}));
    EXPECT_EQ(RowTexts(alarms, 1), QStringList({QStringLiteral("10:00:20"), QStringLiteral("5.0 ") + C,
                                                QStringLiteral("Low < 10.0"), QStringLiteral("10:00:25")}));
    EXPECT_EQ(list->tabText(0), QStringLiteral("Alarms (2)"));

    // Going on: no end yet.
    view->AppendData(C, QStringLiteral("0.95"), QStringLiteral("2026-12-17"), QStringLiteral("10:00:30"), 40);
    // A high reading with no reading after it back in range adds a third episode whose end cell
    // stays empty.
    view->Notes()->FeedAlarm(6, true, false, 30, 10);
    ASSERT_EQ(alarms->rowCount(), 3);
    EXPECT_EQ(RowTexts(alarms, 2)[3], QString());

    // Another unit: values and limits follow.
    FOption->SetTempUnit(TTempUnit::Fahrenheit);
    // Values and limits are converted for display only: 35 C becomes 95.0 F and the limit 30
    // becomes 86.0.
    view->ChangeTempUnit();
    EXPECT_EQ(RowTexts(alarms, 0)[1], QStringLiteral("95.0 \u2109"));
    EXPECT_EQ(RowTexts(alarms, 0)[2], QStringLiteral("High > 86.0"));
}

TEST_F(DataViewNotesTest, NotesAndAlarmsSurviveSaveAndReopenAndTheLabFileStaysTheSame)
{
    auto view = ViewWithReadings();
    AnswerNote(QStringLiteral("Tür, offen"));
    ASSERT_EQ(view->AskNote(2), 0);
    const QString file = FDir.filePath(QStringLiteral("run.lab"));
    // -1 saves every group, as in the exporter tests.
    ASSERT_TRUE(view->SaveData(file, -1));

    // The .lab file is what it always was; the notes are beside it.
    EXPECT_EQ(readBytes(file), TLabFile::Encode(view->Table(), -1));
    const QString sidecar = file + QStringLiteral(".notes");
    // Each note line holds row, date, time and text; each alarm line holds kind, start row, date,
    // time, value, limit, unit, then end row, date and time. Rows count from 0 within the saved
    // file.
    EXPECT_EQ(QString::fromUtf8(readBytes(sidecar)),
              QStringLiteral("irthermo-notes\t1\n"
                             "# notes and alarms of the readings of the .lab file beside; rows count its readings "
                             "from 0\n"
                             "note\t2\t2026-12-17\t10:00:10\tTür, offen\n"
                             "alarm\thigh\t1\t2026-12-17\t10:00:05\t35\t30\tC\t3\t2026-12-17\t10:00:15\n"
                             "alarm\tlow\t4\t2026-12-17\t10:00:20\t5\t10\tC\t5\t2026-12-17\t10:00:25\n"));

    // Opened after a file of four readings: the rows move, the readings are the same.
    auto reopened = std::unique_ptr<TfrmDataView>(MakeForm());
    const QString first = FDir.filePath(QStringLiteral("first.lab"));
    // first.lab holds two readings, so after it is opened every row read from the sidecar shifts
    // by 2: note 2 to 4, high episode 1..3 to 3..5.
    writeBytes(first, "2026-12-16,09:00:00,1,0.95,C\r\n2026-12-16,09:00:05,2,0.95,C\r\n");
    ASSERT_TRUE(reopened->OpenData(first));
    ASSERT_TRUE(reopened->OpenData(file));
    EXPECT_TRUE(reopened->NotesMessage().isEmpty());
    const TCurveNotes& notes = reopened->Notes()->Notes();
    ASSERT_EQ(notes.Notes().size(), 1);
    EXPECT_EQ(notes.Notes()[0].Row, 4);
    EXPECT_EQ(notes.Notes()[0].Text, QStringLiteral("Tür, offen"));
    ASSERT_EQ(notes.Episodes().size(), 2);
    EXPECT_EQ(notes.Episodes()[0].Row, 3);
    EXPECT_EQ(notes.Episodes()[0].EndRow, 5);
    EXPECT_EQ(notes.Episodes()[1].Kind, TAlarmEpisode::TKind::Low);
    EXPECT_TRUE(reopened->NotesList()->isVisibleTo(reopened.get()));
    EXPECT_EQ(reopened->NotesList()->AlarmTable()->rowCount(), 2);

    // Saved without notes: the same .lab bytes, and no notes beside it any more.
    view->Notes()->Clear();
    const QByteArray before = readBytes(file);
    ASSERT_TRUE(view->SaveData(file, -1));
    EXPECT_EQ(readBytes(file), before);
    EXPECT_FALSE(QFile::exists(sidecar));
}

TEST_F(DataViewNotesTest, ABrokenFileOfNotesOpensTheReadingsWithAMessageAndIsLeftAlone)
{
    const QString file = FDir.filePath(QStringLiteral("run.lab"));
    writeBytes(file, "2026-12-17,10:00:00,20,0.95,C\r\n2026-12-17,10:00:05,21,0.95,C\r\n");
    const QByteArray broken = "irthermo-notes\t1\nnote\tfirst\t2026-12-17\n";
    writeBytes(file + QStringLiteral(".notes"), broken);
    auto view = std::unique_ptr<TfrmDataView>(MakeForm());
    ASSERT_TRUE(view->OpenData(file));
    EXPECT_EQ(view->RecordCount(), 2);
    EXPECT_TRUE(view->Notes()->Notes().IsEmpty());
    EXPECT_TRUE(view->NotesMessage().contains(QStringLiteral("run.lab.notes"))) << view->NotesMessage().toStdString();
    EXPECT_TRUE(view->NotesMessage().contains(QStringLiteral("line 2"))) << view->NotesMessage().toStdString();
    // The problem is reported in the chart's foot text, not in a message box, and the readings
    // still open.
    EXPECT_EQ(view->Chart()->FootText(), view->NotesMessage());
    EXPECT_TRUE(FMessages.isEmpty()) << "no message box for the notes";
    EXPECT_EQ(readBytes(file + QStringLiteral(".notes")), broken);

    // Content that does not start with the notes header line must be reported as not a file of
    // notes rather than as a bad line.
    writeBytes(file + QStringLiteral(".notes"), "PK\x03\x04 a workbook");
    auto other = std::unique_ptr<TfrmDataView>(MakeForm());
    ASSERT_TRUE(other->OpenData(file));
    EXPECT_TRUE(other->NotesMessage().contains(QStringLiteral("not a file of notes")))
        << other->NotesMessage().toStdString();
}
