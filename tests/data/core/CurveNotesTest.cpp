/*
 * Checks TCurveNotes, which keeps alarm episodes and user notes tied to the reading rows of a
 * curve. Feed turns each reading's alarm flags into episodes. Encode and Decode write and read a
 * tab-separated sidecar file. JournalLine and ReadJournal carry the same data inside a journal of
 * readings. Reading back resolves each stored row through a resolver built from the view's first
 * row and count, and checks it against the date and time stored with it. TReadingJournal is also
 * exercised: notes and episodes are appended after their readings and recovered from its file.
 */
#include "data/core/CurveNotes.h"

#include "data/core/LabFile.h"
#include "data/core/MeasureTable.h"
#include "data/core/ReadingJournal.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>

namespace {

using TKind = TAlarmEpisode::TKind;
constexpr auto Cel = TTempUnit::Celsius;

// Readings 0..n-1 at 10:00:00, 10:00:05, ... of one day.
QString DateOf(int)
{
    return QStringLiteral("2026-12-17");
}
// Each row adds five seconds, split into minutes and seconds: row 13 is 65 s, so "10:01:05".
QString TimeOf(int row)
{
    return QStringLiteral("10:%1:%2")
        .arg(row * 5 / 60, 2, 10, QLatin1Char('0'))
        .arg(row * 5 % 60, 2, 10, QLatin1Char('0'));
}

// Describes a file whose readings are view rows first..first+count-1. Each lambda subtracts first
// from the row it is given, so Rows(5, 4) looks up view row 7 as TimeOf(2).
TCurveNotes::TResolve Rows(int first, int count)
{
    return TCurveNotes::GroupResolver(
        first, count, [first](int row) { return DateOf(row - first); },
        [first](int row) { return TimeOf(row - first); });
}

// Feeds values with the limits high 30, low 10 as the live form does (value > high, not
// value >= low).
TCurveNotes Fed(const QList<double>& values)
{
    TCurveNotes notes;
    for (int row = 0; row < values.size(); ++row) {
        const double v = values[row];
        // Low is passed as !(v >= 10) rather than v < 10, so a NaN reading also counts as low.
        notes.Feed(row, DateOf(row), TimeOf(row), v, Cel, v > 30.0, !(v >= 10.0), 30.0, 10.0);
    }
    return notes;
}

} // namespace

TEST(CurveNotes, EpisodesBeginWithTheFirstReadingInAlarmAndEndWithTheFirstOutOfIt)
{
    // normal, high, high, normal, low, low, high (leaves low, enters high), normal
    const TCurveNotes notes = Fed({20, 31, 35, 30, 9.9, 5, 40, 20});
    const QList<TAlarmEpisode>& e = notes.Episodes();
    // 31 starts a high episode at row 1, and 30 ends it at row 3. 9.9 starts a low one at row 4.
    // 40 at row 6 both ends the low episode and starts a new high one, which 20 ends at row 7.
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e[0].Kind, TKind::High);
    EXPECT_EQ(e[0].Row, 1);
    EXPECT_EQ(e[0].Value, 31.0);
    EXPECT_EQ(e[0].Limit, 30.0);
    EXPECT_EQ(e[0].EndRow, 3); // 30 is not above the limit
    EXPECT_EQ(e[0].EndTime, TimeOf(3));
    EXPECT_EQ(e[1].Kind, TKind::Low);
    EXPECT_EQ(e[1].Row, 4);
    EXPECT_EQ(e[1].Limit, 10.0);
    EXPECT_EQ(e[1].EndRow, 6);
    EXPECT_EQ(e[2].Kind, TKind::High);
    EXPECT_EQ(e[2].Row, 6);
    EXPECT_EQ(e[2].EndRow, 7);

    const TCurveNotes going = Fed({20, 31});
    ASSERT_EQ(going.Episodes().size(), 1);
    // A high reading with no reading after it leaves its episode open.
    EXPECT_TRUE(going.Episodes()[0].Ongoing());
}

TEST(CurveNotes, SidecarIsLineOrientedUtf8WithAPointWhateverTheLocale)
{
    TCurveNotes notes = Fed({20, 31.25, 20, 20});
    notes.AddNote({2, DateOf(2), TimeOf(2), QStringLiteral("Tür offen,\tdann \\ zu\n温度")});
    // a note at a row not in the file is left out
    notes.AddNote({9, DateOf(9), TimeOf(9), QStringLiteral("elsewhere")});
    // setlocale returns null when the locale is not installed. Under this locale a locale-aware
    // number format would use a decimal comma, so the expected text proves 31.25 is written with a
    // point.
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ASSERT_NE(old, nullptr) << "de_DE.UTF-8 is missing (scripts/install-deps.sh generates it)";
    // The mapper turns a view row into a file row, and -1 marks a row outside the file, which
    // leaves out the note at row 9.
    const QByteArray bytes = notes.Encode([](int row) { return row < 4 ? row : -1; });
    std::setlocale(LC_NUMERIC, "C");
    const QString expected = QStringLiteral(
        "irthermo-notes\t1\n"
        "# notes and alarms of the readings of the .lab file beside; rows count its readings from 0\n"
        "note\t2\t2026-12-17\t10:00:10\tTür offen,\\tdann \\\\ zu\\n温度\n"
        "alarm\thigh\t1\t2026-12-17\t10:00:05\t31.25\t30\tC\t2\t2026-12-17\t10:00:10\n");
    EXPECT_EQ(QString::fromUtf8(bytes), expected);

    TCurveNotes back;
    // Rows(0, 4) matches the identity mapping used to encode, so decoding must return the same
    // note and episode.
    const TCurveNotes::TReadResult r = TCurveNotes::Decode(bytes, back, Rows(0, 4));
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    ASSERT_EQ(back.Notes().size(), 1);
    EXPECT_EQ(back.Notes()[0], notes.Notes()[0]);
    EXPECT_EQ(back.Episodes(), notes.Episodes());
}

TEST(CurveNotes, ReadingsAreFoundByRowOrElseByDateAndTime)
{
    const QByteArray bytes = "irthermo-notes\t1\n"
                             "note\t1\t2026-12-17\t10:00:05\tby row\n"
                             "note\t7\t2026-12-17\t10:00:10\tby time\n"
                             "note\t0\t2026-12-18\t09:00:00\tnowhere\n";
    TCurveNotes notes;
    // the file's readings are rows 5..8 of the view
    const TCurveNotes::TReadResult r = TCurveNotes::Decode(bytes, notes, Rows(5, 4));
    ASSERT_TRUE(r.Ok);
    // The note at file row 1, 10:00:05, lands on view row 6. Row 7 lies outside rows 0..3, but
    // 10:00:10 is file row 2, so that note lands on view row 7. Row 0 exists, yet its reading is
    // not at 2026-12-18 09:00:00, so that note is dropped.
    EXPECT_EQ(r.Dropped, 1);
    ASSERT_EQ(notes.Notes().size(), 2);
    EXPECT_EQ(notes.Notes()[0].Row, 6);
    EXPECT_EQ(notes.Notes()[1].Row, 7);
}

TEST(CurveNotes, ABrokenOrForeignFileSaysWhatIsWrongAndAddsNothing)
{
    struct TCase
    {
        QByteArray Bytes;
        const char* Error;
    };
    const TCase cases[] = {
        {"Date,Time\n", "not a file of notes"},
        {"irthermo-notes\t7\n", "version"},
        {"irthermo-notes\t1\nnote\t0\t2026-12-17\t10:00:00\tok\nnote\tx\t2026-12-17\t10:00:00\tbad\n", "line 3"},
        {"irthermo-notes\t1\nalarm\thigh\t0\t2026-12-17\t10:00:00\t3,5\t30\tC\t-\t\t\n", "line 2"},
        {"irthermo-notes\t1\nsomething\n", "line 2"},
        {QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), "not a file of notes"},
    };
    for (const TCase& c : cases) {
        TCurveNotes notes;
        const TCurveNotes::TReadResult r = TCurveNotes::Decode(c.Bytes, notes, Rows(0, 4));
        EXPECT_FALSE(r.Ok) << c.Bytes.toStdString();
        EXPECT_TRUE(r.Error.contains(QLatin1String(c.Error))) << r.Error.toStdString();
        EXPECT_TRUE(notes.IsEmpty());
    }
}

TEST(CurveNotes, SidecarGoesBesideTheLabFileAndAnEmptySaveRemovesAnOldOne)
{
    QTemporaryDir dir;
    const QString lab = dir.filePath(QStringLiteral("run.lab"));
    TCurveNotes notes;
    notes.AddNote({0, DateOf(0), TimeOf(0), QStringLiteral("start")});
    QString error;
    ASSERT_TRUE(notes.WriteSidecar(
        lab, [](int row) { return row; }, error))
        << error.toStdString();
    // The sidecar path is the .lab path with ".notes" appended.
    EXPECT_EQ(TCurveNotes::SidecarName(lab), lab + QStringLiteral(".notes"));
    TCurveNotes back;
    ASSERT_TRUE(TCurveNotes::Read(TCurveNotes::SidecarName(lab), back, Rows(0, 1)).Ok);
    EXPECT_EQ(back.Notes(), notes.Notes());

    // Writing an empty set of notes deletes the sidecar rather than leaving an empty one.
    ASSERT_TRUE(TCurveNotes().WriteSidecar(
        lab, [](int row) { return row; }, error));
    EXPECT_FALSE(QFileInfo::exists(TCurveNotes::SidecarName(lab)));
    // a missing file reads as no notes
    EXPECT_TRUE(TCurveNotes::Read(TCurveNotes::SidecarName(lab), back, Rows(0, 1)).Ok);
}

TEST(CurveNotes, JournalLinesAreSkippedByLabReadersAndReadBackByTheJournal)
{
    TCurveNotes notes = Fed({20, 31, 20});
    notes.AddNote({1, DateOf(1), TimeOf(1), QStringLiteral("hot, 温度")});
    QByteArray journal;
    for (int row = 0; row < 3; ++row) {
        // Each reading line is comma-separated and ends in a two-byte unit and CRLF. The note's
        // line goes right after the reading it belongs to.
        journal += QStringLiteral("%1,%2,%3,0.95,").arg(DateOf(row), TimeOf(row)).arg(20 + row).toUtf8()
                   + "\xA1\xE6\r\n"; // ℃ in GBK
        if (row == 1)
            journal += TCurveNotes::JournalLine(notes.Notes()[0]);
    }
    // the episode as it began, then as it ended
    TAlarmEpisode begun = notes.Episodes()[0];
    // This copy, with EndRow -1, is the episode as first journaled, and the ended episode is
    // journaled after it.
    begun.EndRow = -1;
    journal += TCurveNotes::JournalLine(begun) + TCurveNotes::JournalLine(notes.Episodes()[0]);
    // No journal line starts with '#' and contains a comma, even though the note text has one.
    for (const QByteArray& line : journal.split('\n'))
        EXPECT_FALSE(line.startsWith("#") && line.contains(',')) << line.toStdString();

    TMeasureTable table;
    // The lab reader passes over the journal lines and finds exactly the three readings.
    const TLabFile::TOpenResult opened = TLabFile::OpenBytes(journal, table, Cel);
    ASSERT_TRUE(opened.Ok());
    EXPECT_EQ(opened.Records, 3);

    TCurveNotes back;
    TCurveNotes::ReadJournal(journal, back, Rows(0, 3));
    EXPECT_EQ(back.Notes(), notes.Notes());
    // Two lines for one episode read back as a single episode in its ended state.
    EXPECT_EQ(back.Episodes(), notes.Episodes());
}

TEST(CurveNotes, EpisodesFollowTheUnit)
{
    TCurveNotes notes = Fed({20, 31});
    // 31 °C is 31·1.8+32 = 87.8 °F, and the limit 30 becomes 86.
    notes.ConvertAll(TTempUnit::Fahrenheit);
    ASSERT_EQ(notes.Episodes().size(), 1);
    EXPECT_EQ(notes.Episodes()[0].Unit, TTempUnit::Fahrenheit);
    EXPECT_DOUBLE_EQ(notes.Episodes()[0].Value, 87.8);
    EXPECT_DOUBLE_EQ(notes.Episodes()[0].Limit, 86.0);
}

TEST(CurveNotes, AJournalKeepsNotesAfterItsReadingsAndAnOldJournalStillRecovers)
{
    QTemporaryDir dir;
    TReadingJournal journal(dir.path());
    ASSERT_TRUE(journal.Begin(3, QDateTime(QDate(2026, 12, 17), QTime(10, 0))));
    // No reading yet: nothing to anchor a note to, and the first line decides the encoding.
    EXPECT_FALSE(journal.AppendNote({0, DateOf(0), TimeOf(0), QStringLiteral("too early")}));
    TCurveNotes notes;
    for (int row = 0; row < 3; ++row) {
        TMeasureRecord record;
        record.Date = DateOf(row);
        record.Time = TimeOf(row);
        record.MeaValue = row == 1 ? 31.0 : 20.0;
        record.Ems = QStringLiteral("0.95");
        record.Unit = TMeasureTable::UnitSymbol(Cel);
        ASSERT_TRUE(journal.Append(record));
        // Feed returns the indices of the episodes this reading started or ended. Row 1 (31)
        // writes the start and row 2 (20) the end, which is why the recovered episode comes back
        // ended.
        for (const int changed :
             notes.Feed(row, record.Date, record.Time, record.MeaValue, Cel, record.MeaValue > 30, false, 30, 10))
            ASSERT_TRUE(journal.AppendEpisode(notes.Episodes()[changed]));
    }
    notes.AddNote({1, DateOf(1), TimeOf(1), QStringLiteral("door, open")});
    ASSERT_TRUE(journal.AppendNote(notes.Notes()[0]));
    const QString file = journal.FileName();
    journal.End();

    // The note and episode lines are not counted as readings.
    EXPECT_EQ(TReadingJournal::CompleteReadings(file), 3);
    TMeasureTable table;
    ASSERT_EQ(TReadingJournal::Recover(file, table, Cel).Records, 3);
    TCurveNotes back;
    TReadingJournal::RecoverNotes(file, back, Rows(0, 3));
    EXPECT_EQ(back.Notes(), notes.Notes());
    EXPECT_EQ(back.Episodes(), notes.Episodes());

    // A journal of readings alone (as older programs wrote them) recovers with no notes.
    const QString old = dir.filePath(QStringLiteral("journal-20261217-090000-COM3.lab"));
    // Writes a single reading line with no note or episode line after it.
    writeBytes(old, "2026-12-17,10:00:00,20,0.95,\xA1\xE6\r\n");
    TCurveNotes none;
    TReadingJournal::RecoverNotes(old, none, Rows(0, 1));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(TReadingJournal::CompleteReadings(old), 1);
}
