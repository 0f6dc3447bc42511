/*
 * Checks that TLabStats::AddFile, which scans a .lab file for its record count, minimum, maximum,
 * total and average, reports the same figures, error, line counts, cut-line count and NUL flag as
 * TLabFile::Open reading the same file into a TMeasureTable. Reference builds the expected figures
 * from the table. ExpectSameFigures runs the scan under every entry of kSplits and in both
 * temperature units, and compares each field with exact equality. The tests feed it hand-written
 * byte cases, the fixtures, random files and one large generated file, each written into the
 * fixture's own temporary directory through Write.
 */
#include "data/core/LabStats.h"

#include "data/core/LabFile.h"
#include "data/core/MeasureTable.h"
#include "support/CliRunner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

// The scan of TLabStats must give exactly the figures of TLabFile::Open, the data view's reader:
// each case is checked against it, with the work split every way the scan can split it.
namespace {

// The expected result in the shape the scan's result is compared against: Error, Lines, CutLines
// and HasNul come from the last TOpenResult, and the rest come from the table.
struct TReference
{
    TLabFile::TError Error = TLabFile::TError::None;
    // Records and the four doubles stay zero when any file fails, because Reference returns before
    // it reads the table.
    qint64 Records = 0;
    qint64 Lines = 0;
    qint64 CutLines = 0;
    bool HasNul = false;
    double Min = 0.0;
    double Max = 0.0;
    double Total = 0.0;
    double Avg = 0.0;
};

// The figures of files opened together into one table, as the data view has them.
TReference Reference(const QStringList& files, TTempUnit unit)
{
    // One table gathers every file, so records and extremes add up across files the way several
    // opened files fill a single view.
    TMeasureTable table;
    TReference ref;
    for (const QString& f : files) {
        const TLabFile::TOpenResult r = TLabFile::Open(f, table, unit);
        // Each file overwrites these fields, so after the loop they describe the last file opened,
        // or the one that failed.
        ref.Error = r.Error;
        ref.Lines = r.Lines;
        ref.CutLines = r.CutLines;
        ref.HasNul = r.HasNul;
        // On the first failure the table figures are skipped; the scan must stop at the same file
        // with the same error.
        if (!r.Ok())
            return ref;
    }
    ref.Records = table.RecordCount();
    ref.Min = table.Min();
    ref.Max = table.Max();
    ref.Total = table.Total();
    ref.Avg = table.Avg();
    return ref;
}

// The entries vary the thread count, chunk size and block size, from one piece of 2 MiB (2 << 20 =
// 2097152 bytes) down to one byte. The scan's part and block boundaries therefore fall inside
// fields, inside line ends and inside multibyte units.
const TLabStats::TScanOptions kSplits[] = {
    {1, qint64(2) << 20, qint64(1) << 20}, // one piece, as a small file is read
    {8, 1, 1},                             // a thread per line and a block per byte
    {3, 7, 5},
    {4, 40, 64},
    {8, 100, 13},
    {2, 1, 100000},
};

// The same figures, bit for bit, from the scan with every split.
void ExpectSameFigures(const QStringList& files, const std::string& what)
{
    // The reference is rebuilt for each unit, since both readers take the unit as input and each
    // unit needs its own expected figures.
    for (const TTempUnit unit : {TMeasureTable::Celsius, TMeasureTable::Fahrenheit}) {
        const TReference want = Reference(files, unit);
        for (const TLabStats::TScanOptions& split : kSplits) {
            // The trace labels a failure with its case, unit code and split, because each case
            // runs twelve times (two units times six splits).
            SCOPED_TRACE(what + " unit " + std::to_string(Temperature::UnitCode(unit)) + " threads "
                         + std::to_string(split.Threads) + " chunk " + std::to_string(split.ChunkBytes) + " block "
                         + std::to_string(split.BlockBytes));
            // total carries a running sum across the files, as several files opened together fill
            // one table; r keeps the last file's result for the checks after the loop.
            TLabStats::TFigures total;
            TLabStats::TFileResult r;
            for (const QString& f : files) {
                r = TLabStats::AddFile(f, unit, total, split);
                // A failed file ends the loop so r holds that file's error, matching Reference,
                // which also stops at the first failure.
                if (!r.Ok())
                    break;
                // Each file alone: the figures of a table of that file.
                const TReference alone = Reference({f}, unit);
                // The per-file figures must equal a fresh table holding that file alone, while
                // total must equal the combined table checked below.
                EXPECT_EQ(r.Figures.Records, alone.Records);
                EXPECT_EQ(r.Figures.Min, alone.Min);
                EXPECT_EQ(r.Figures.Max, alone.Max);
                EXPECT_EQ(r.Figures.Total, alone.Total);
                EXPECT_EQ(r.Figures.Avg(), alone.Avg);
            }
            EXPECT_EQ(r.Error, want.Error);
            EXPECT_EQ(r.Lines, want.Lines);
            EXPECT_EQ(r.CutLines, want.CutLines);
            EXPECT_EQ(r.HasNul, want.HasNul);
            // After a failure only the error and line figures are compared, since the reference's
            // table figures were left at zero.
            if (!r.Ok())
                continue;
            EXPECT_EQ(total.Records, want.Records);
            EXPECT_EQ(total.Min, want.Min);
            EXPECT_EQ(total.Max, want.Max);
            EXPECT_EQ(total.Total, want.Total);
            EXPECT_EQ(total.Avg(), want.Avg);
        }
    }
}

// Each test gets a fresh QTemporaryDir, removed along with the fixture, so files written here do
// not outlive the test.
class LabStatsTest : public ::testing::Test
{
protected:
    // Writes bytes to name inside the temporary directory and returns the path. Cases in one test
    // reuse f.lab, so Truncate keeps a longer earlier case from leaving bytes behind. A failed
    // open or short write is recorded as a test failure, but the path is still returned.
    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("f.lab"))
    {
        QString path = FDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    }
    QTemporaryDir FDir;
};

TEST_F(LabStatsTest, LineEndsFieldsAndUnitsAsTheDataViewReadsThem)
{
    // Each case name says what its bytes exercise: line ends, blank and short lines, field counts,
    // number forms the value parser must accept or reject, unit spellings, byte-order marks, NUL
    // bytes, UTF-16, and a last line cut at different points.
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"gbk crlf", "2026-12-17,10:00:01,25.3,0.95,\xA1\xE6\r\n2026-12-17,10:00:02,-3.5,0.95,\xA8\x48\r\n"},
        {"lf, no final line end", "d,t,1.5,0.95,C\nd,t,2.5,0.95,F\nd,t,3.5,0.95,f"},
        {"lone cr", "d,t,1.5,0.95,C\rd,t,2.5,0.95,C\r\rd,t,7,e,C\r"},
        {"mixed ends", "d,t,1.5,e,C\r\n\r\nd,t,2.5,e,C\n\rd,t,3,e,C\r\r\nd,t,4,e,C\n\n"},
        {"blank lines and blanks", "\r\n   \r\n\t d , t ,  12.5\t, 0.95 ,  F  \r\n  ,  \r\n"},
        {"comma counts", "a\r\na,b\r\na,b,5\r\na,b,6,e\r\na,b,7,e,F\r\na,b,8,e,F,x\r\na,b,9,e,F,x,y,z\r\n,,,,\r\n"},
        {"value forms",
         "d,t,,e,C\nd,t,+,e,C\nd,t,-,e,C\nd,t,.,e,C\nd,t,1.,e,C\nd,t,.5,e,C\nd,t,-0,e,C\nd,t,1e5,e,C\n"
         "d,t,1E-3,e,C\nd,t,1e,e,C\nd,t,1e+,e,C\nd,t,1e400,e,C\nd,t,1e-400,e,C\nd,t,nan,e,C\nd,t,inf,e,C\n"
         "d,t,0x10,e,C\nd,t,12345678901234567890,e,C\nd,t,1234567890123456.7,e,C\nd,t,0025.30,e,C\n"
         "d,t,3.14159265358979323846,e,C\nd,t,1 2,e,C\nd,t,--1,e,C\nd,t,+7.25,e,C\nd,t,1638.3,e,C\n"
         "d,t,1638.4,e,C\nd,t,-1638.4,e,C\nd,t,99999999999999.9,e,C\nd,t,1.5e-2,e,C\n"},
        {"huge values", "d,t,1e308,e,\xA1\xE6\r\nd,t,-1e308,e,\xA8\x48\r\nd,t,1e298,e,F\r\nd,t,25,e,\xA1\xE6\r\n"},
        {"unit forms", "d,t,50,e,FF\nd,t,50,e,\xA8\x48x\nd,t,50,e, \xA8\x48 \nd,t,50,e,F,\nd,t,50,e,\xE2\x84\x89\n"
                       "d,t,50,e,\xC2\xB0"
                       "F\nd,t,50,e,\xA1\xE6\n"},
        {"utf-8 with mark and fahrenheit", "\xEF\xBB\xBF"
                                           "d,t,98.6,e,\xE2\x84\x89\r\nd,t,37,e,\xE2\x84\x83\r\n"},
        {"utf-8 fahrenheit without mark", "d,t,98.6,e,\xE2\x84\x89\r\nd,t,100,e,\xE2\x84\x89\r\n"},
        {"the bytes of utf-8 fahrenheit in a gbk file", "d,t,98.6,e,\xE2\x84\x89\r\nd,t,37,e,\xA1\xE6\r\n"},
        {"gbk text that starts like a mark", "\xEF\xBB\xBF\xA1,t,98.6,e,\xA8\x48\r\n"},
        {"a long line", "d,t,25.5,e,C," + QByteArray(200, 'x') + "\r\n" + QByteArray(70, ' ') + "d,t,26,e,C\r\n"},
        {"a line longer than a block", QByteArray(150000, 'y') + ",t,30,e,F\r\nd,t,1,e,C"},
        {"nul in a line", "d,t,25,e,C\r\nd,t\0,26,e,C\r\n"},
        {"nul tail", QByteArray("d,t,25,e,C\r\nd,t,26,e,C\r\n") + QByteArray(40, '\0')},
        {"utf-16le", QByteArray("\xFF\xFE"
                                "d\0,\0t\0,\0"
                                "2\0"
                                "5\0,\0e\0,\0F\0\r\0\n\0",
                                22)},
        {"last line cut in its time", "d,t,25.5,e,C\r\n2026-12-17,07:2"},
        {"last line cut in its value", "d,t,25.5,e,C\r\n2026-12-17,10:00:01,200"},
        {"last line cut in its emissivity", "d,t,25.5,e,C\nd,t,26.5,0.9"},
        {"last line cut before a comma", "d,t,25.5,e,C\r\n2026-12"},
        {"last line whole but without its end", "d,t,25.5,e,C\r\nd,t,26.5,e,"},
        {"last line cut after a long line", QByteArray(150000, 'y') + ",t,30,e,F\r\nd,t,1"},
        {"short lines inside the file", "a,b\r\na,b,5\r\nd,t,25.5,e,C\r\n   "},
        {"no reading", "no commas here\r\nnor here\r\n"},
        {"empty", ""},
        {"one byte", ","},
    };
    // ExpectSameFigures is done with f.lab before the next Write truncates it, so the cases do not
    // affect one another.
    for (const auto& c : cases)
        ExpectSameFigures({Write(c.bytes)}, c.what);
}

TEST_F(LabStatsTest, TheFixturesAndFilesOpenedTogether)
{
    // Each fixture is checked alone first. The joint check then takes all.mid(0, 10), which leaves
    // out the last two, no_commas.lab and empty.lab.
    const char* fixtures[] = {"readings_gbk_crlf.lab",
                              "readings_utf16le.lab",
                              "readings_utf16be.lab",
                              "readings_utf8_cr.lab",
                              "readings_utf8bom_lf.lab",
                              "fahrenheit.lab",
                              "units.lab",
                              "two_fields.lab",
                              "nul_tail.lab",
                              "gbk_starts_like_bom.lab",
                              "no_commas.lab",
                              "empty.lab"};
    QStringList all;
    for (const char* f : fixtures) {
        ExpectSameFigures({LabFixture(f)}, f);
        all << LabFixture(f);
    }
    // Files opened together continue the running total; a bad one stops the figures.
    ExpectSameFigures(all.mid(0, 10), "together");
    // A readable file followed by one that does not exist: both readers must stop on the second
    // file with the same error, and only the error and line figures are compared.
    ExpectSameFigures({all[0], LabFixture("missing.lab")}, "then a missing file");
}

TEST_F(LabStatsTest, RandomFilesSplitAnywhere)
{
    // Lines built from pieces that test the seams: every line end, blanks, values the fast
    // paths and the slow ones take, every unit form, lines longer than one look at 64 bytes.
    const char* values[] = {"25.3", "-3.5", "100",   "0.1",   "1638.3", "20000.5",    "1e3",
                            "",     "x",    "36.55", " 7.7 ", "-0.0",   "1234567.891"};
    const char* units[] = {"\xA1\xE6", "\xA8\x48", "F", "f", "C", "", " F", "\xE2\x84\x89", "FF"};
    const char* ends[] = {"\r\n", "\n", "\r", "\r\n\r\n"};
    // A fixed seed makes the four files identical on every run, so a failure can be reproduced.
    std::mt19937 rng(12);
    for (int file = 0; file < 4; ++file) {
        QByteArray bytes;
        for (int i = 0; i < 3000; ++i) {
            // shape picks the form of each line. 0 (one in 20) is a line without a comma, 1 has a
            // date field of 0 to 119 'd' bytes, 2 ends after the value, and 3 gets a sixth field;
            // every other value gives a plain five-field line.
            const int shape = int(rng() % 20);
            if (shape == 0) {
                bytes += "no comma";
            } else {
                bytes += shape == 1 ? QByteArray(int(rng() % 120), 'd') : QByteArray("2026-12-17");
                bytes += ",10:00:01,";
                bytes += values[rng() % std::size(values)];
                if (shape != 2) {
                    bytes += ",0.95,";
                    bytes += units[rng() % std::size(units)];
                }
                if (shape == 3)
                    bytes += ",extra";
            }
            bytes += ends[rng() % std::size(ends)];
        }
        // Only file 1 loses its last two bytes, and its last line end is random, so the file may
        // end inside a field or inside a line end.
        if (file == 1)
            bytes.chop(2); // no final line end, perhaps half of a CR LF
        ExpectSameFigures({Write(bytes)}, "random file " + std::to_string(file));
    }
}

// On a file written by TLabFile::Save the scan must report Scanned; on the UTF-16 fixture it must
// report Scanned false and still count the records.
TEST_F(LabStatsTest, AProgramWrittenFileIsScanned)
{
    // The file the program writes goes the fast way; the fallback is for the odd ones.
    TMeasureTable table;
    // i % 100 / 10.0 takes the integer remainder first, so the values run from 20.0 to 29.9 in
    // tenths, each appearing ten times across the 1000 readings.
    for (int i = 0; i < 1000; ++i)
        table.AppendReading(TMeasureTable::CelsiusSymbol(), QStringLiteral("0.95"), QStringLiteral("2026-12-17"),
                            QStringLiteral("10:00:01"), 20.0 + i % 100 / 10.0, 0, TMeasureTable::Celsius);
    const QString path = FDir.filePath("written.lab");
    ASSERT_TRUE(TLabFile::Save(path, table, -1).Ok());
    TLabStats::TFigures total;
    const TLabStats::TFileResult r = TLabStats::AddFile(path, TMeasureTable::Celsius, total);
    EXPECT_TRUE(r.Scanned);
    EXPECT_EQ(total.Records, 1000);
    EXPECT_EQ(total.Avg(), table.Avg());
    // total is reset so that the expected 5 counts the fixture's records alone, not on top of the
    // 1000.
    total = TLabStats::TFigures();
    EXPECT_FALSE(TLabStats::AddFile(LabFixture("readings_utf16le.lab"), TMeasureTable::Celsius, total).Scanned);
    EXPECT_EQ(total.Records, 5);
}

TEST_F(LabStatsTest, ALargeFileOnEveryThreadGivesTheFiguresOfTheTable)
{
    // 300 000 readings, about 10 MB: several parts with the options the program uses, values
    // above and below the ones the table of tenths holds, in both units.
    QByteArray bytes;
    // Reserves 36 bytes a line as an estimate; the buffer still grows if lines come out longer.
    bytes.reserve(300000 * 36);
    char line[96];
    for (int i = 0; i < 300000; ++i) {
        // (i % 5000) / 10.0 - 100 spans -100.0 to 399.9. Every 997th reading adds 3000.25 and is
        // printed with two decimals: i = 0 gives 0 - 100 + 3000.25 = 2900.25.
        const double v = (i % 5000) / 10.0 - 100.0 + (i % 997 == 0 ? 3000.25 : 0.0);
        // Minutes and seconds cycle with i, and one reading in three gets the second unit spelling
        // while the rest get the first.
        const int n = std::snprintf(line, sizeof line, "2026-12-17,10:%02d:%02d,%.*f,0.95,%s\r\n", i / 60 % 60, i % 60,
                                    i % 997 == 0 ? 2 : 1, v, i % 3 == 0 ? "\xA8\x48" : "\xA1\xE6");
        bytes.append(line, n);
    }
    const QString path = Write(bytes, QStringLiteral("large.lab"));
    // Unlike ExpectSameFigures, this uses AddFile's default options and also requires the fast
    // path.
    for (const TTempUnit unit : {TMeasureTable::Celsius, TMeasureTable::Fahrenheit}) {
        const TReference want = Reference({path}, unit);
        TLabStats::TFigures total;
        const TLabStats::TFileResult r = TLabStats::AddFile(path, unit, total);
        EXPECT_TRUE(r.Scanned);
        EXPECT_EQ(r.Lines, want.Lines);
        EXPECT_EQ(total.Records, want.Records);
        EXPECT_EQ(total.Min, want.Min);
        EXPECT_EQ(total.Max, want.Max);
        EXPECT_EQ(total.Total, want.Total);
        EXPECT_EQ(total.Avg(), want.Avg);
    }
}

} // namespace
