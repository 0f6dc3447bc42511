// The .lab reader takes a text apart in parts on several threads: whatever the parts, threads
// and blocks, the table, its statistics and every error come out as one part read in one
// block on one thread gives them.

#include "data/core/LabFile.h"
#include "data/core/LabScanner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One part, one block, one thread: the text read as a whole, line after line.
TLabFile::TReadOptions Whole()
{
    TLabFile::TReadOptions o;
    o.Threads = 1;
    o.PartBytes = qint64(1) << 40;
    o.BlockBytes = qint64(1) << 40;
    return o;
}

// A part after every LF and blocks of blockBytes, on three threads.
TLabFile::TReadOptions Split(qint64 blockBytes)
{
    TLabFile::TReadOptions o;
    o.Threads = 3;
    o.PartBytes = 1;
    o.BlockBytes = blockBytes;
    return o;
}

quint64 Bits(double v)
{
    quint64 b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Everything an open tells, for comparing.
std::string Describe(const TLabFile::TOpenResult& r)
{
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "error %d group %d lines %d records %d min %016llx max %016llx enc %d nul %d cut %d ", int(r.Error),
                  r.Group, r.Lines, r.Records, (unsigned long long)Bits(r.FileMin), (unsigned long long)Bits(r.FileMax),
                  int(r.Encoding), int(r.HasNul), r.CutLines);
    return buf + r.ErrorText.toStdString();
}

// The table as stored: every column cell by cell, the kept texts and the statistics bit by bit.
void ExpectSameTable(const TMeasureTable& a, const TMeasureTable& b, const std::string& what)
{
    ASSERT_EQ(a.RecordCount(), b.RecordCount()) << what;
    ASSERT_EQ(a.GroupCount(), b.GroupCount()) << what;
    for (int g = 0; g < a.GroupCount(); ++g)
        EXPECT_EQ(a.GroupRecordCount(g), b.GroupRecordCount(g)) << what;
    int differing = 0;
    for (int row = 0; row < a.RecordCount() && differing < 5; ++row) {
        const bool same = Bits(a.MeaValue(row)) == Bits(b.MeaValue(row))
                          && a.DataGroupIndex(row) == b.DataGroupIndex(row) && a.UnitCode(row) == b.UnitCode(row)
                          && std::memcmp(&a.EmsCell(row), &b.EmsCell(row), sizeof(TMeasureTable::TEmsCell)) == 0
                          && std::memcmp(&a.TimeCell(row), &b.TimeCell(row), sizeof(TMeasureTable::TTimeCell)) == 0
                          && std::memcmp(&a.DateCell(row), &b.DateCell(row), sizeof(TMeasureTable::TDateCell)) == 0;
        if (!same) {
            ++differing;
            ADD_FAILURE() << what << ": row " << row << " differs";
        }
    }
    ASSERT_EQ(a.PooledTexts(), b.PooledTexts()) << what;
    for (qint64 i = 0; i < a.PooledTexts(); ++i)
        EXPECT_EQ(a.PooledText(i), b.PooledText(i)) << what;
    EXPECT_EQ(Bits(a.Min()), Bits(b.Min())) << what;
    EXPECT_EQ(Bits(a.Max()), Bits(b.Max())) << what;
    EXPECT_EQ(Bits(a.Total()), Bits(b.Total())) << what;
    EXPECT_EQ(Bits(a.Avg()), Bits(b.Avg())) << what;
    EXPECT_EQ(a.CurrentRow(), b.CurrentRow()) << what;
}

struct TCase
{
    const char* Name;
    QByteArray Bytes;
    qint64 MaxPooled = -1;  // the table's limit of kept texts, when given
    qint64 MaxRecords = -1; // the open's limit of records, when given
};

// The bad and odd files the fixtures leave out: binary data, too many texts, too many lines,
// UTF-8 that turns out GBK further on (with and without a mark), lone CRs, a cut last line.
QList<TCase> OddCases()
{
    QByteArray many;
    for (int i = 0; i < 40; ++i)
        many += "2024-04-03,14:05:" + QByteArray::number(10 + i) + ",2" + QByteArray::number(i % 10) + ".5,0.95,C\r\n";
    static const char nulLine[] =
        "2024-04-03,1\0x:00,1,0.95,C\r\n"; // NOLINT(bugprone-string-literal-with-embedded-nul)
    QByteArray pooled;
    for (int i = 0; i < 12; ++i)
        pooled += QByteArray("日") + QByteArray::number(i % 5) + ",t,1,\xE2\x84\x89,e\n";
    return {
        {"nul among the text", many + QByteArray(nulLine, sizeof nulLine - 1) + many, -1, -1},
        {"nul tail", many + QByteArray(5, '\0'), -1, -1},
        {"texts beyond the table", pooled, 3, -1},
        {"records beyond the limit", many, -1, 30},
        {"utf-8 then gbk", "2024-04-03,t,1,0.95,\xE2\x84\x89\n" + many + "2024-04-03,t,1,0.95,\xA8\x48\n", -1, -1},
        {"utf-8 texts then gbk", "\xE6\x97\xA5,t,1,0.95,C\n" + many + "\xC8\xD5,t,2,0.95,C\n", -1, -1},
        {"mark then gbk", "\xEF\xBB\xBF" + many + "\xC8\xD5,t,2,0.95,C\r\n", -1, -1},
        {"mark and utf-8", "\xEF\xBB\xBF" + many + "\xE6\x97\xA5,t,2,0.95,\xE2\x84\x89\r\n", -1, -1},
        {"lone CRs and mixed ends", "a,b,1,e,F\rc,d,2,e,C\r\n\r\n\n,,3,,f\n  x  \r\n1,2\n" + many + "9,9,9,9,9", -1,
         -1},
        {"cut last line", many + "2024-04-03,14:05:59,20", -1, -1},
        {"long lines", QByteArray(200, ' ') + "a,b,1.25,e,C" + QByteArray(150, ',') + "\r\n" + many, -1, -1},
    };
}

// Opens bytes (from memory, and from a file at path) into a fresh table twice with options.
std::string OpenTwice(const QByteArray& bytes, const QString& path, const TCase& c, bool fromFile,
                      const TLabFile::TReadOptions& base, TMeasureTable& t)
{
    TLabFile::TReadOptions o = base;
    if (c.MaxRecords >= 0)
        o.MaxRecords = c.MaxRecords;
    if (c.MaxPooled >= 0)
        t.SetMaxPooledTexts(c.MaxPooled);
    std::string out;
    for (int i = 0; i < 2; ++i) {
        const TLabFile::TBinary binary = i == 0 ? TLabFile::TBinary::Read : TLabFile::TBinary::Refuse;
        const TLabFile::TOpenResult r = fromFile
                                            ? TLabFile::Open(path, t, TTempUnit::Fahrenheit, -1, {}, binary, o)
                                            : TLabFile::OpenBytes(bytes, t, TTempUnit::Fahrenheit, -1, {}, binary, o);
        out += Describe(r) + "\n";
    }
    return out;
}

} // namespace

TEST(LabParts, EveryFixtureAndOddFileReadsTheSameInAnyParts)
{
    QList<TCase> cases = OddCases();
    const QDir fixtures(QStringLiteral(IRT_TEST_DATA_DIR "/lab"));
    const QStringList names = fixtures.entryList({"*.lab"}, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 10);
    QList<QByteArray> keep; // the names live as long as the cases
    for (const QString& name : names) {
        QFile f(fixtures.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        keep << name.toUtf8();
        cases.append({keep.back().constData(), f.readAll(), -1, -1});
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("case.lab");
    for (const TCase& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(c.Bytes) == c.Bytes.size());
        f.close();
        for (const bool fromFile : {false, true}) {
            TMeasureTable whole;
            const std::string want = OpenTwice(c.Bytes, path, c, fromFile, Whole(), whole);
            for (const qint64 block : {1, 5, 64, 4096}) {
                const std::string what = std::string(c.Name) + (fromFile ? " (file" : " (bytes") + ", blocks of "
                                         + std::to_string(block) + ")";
                TMeasureTable split;
                EXPECT_EQ(OpenTwice(c.Bytes, path, c, fromFile, Split(block), split), want) << what;
                ExpectSameTable(split, whole, what);
            }
        }
    }
}

TEST(LabParts, LinesAreCountedAsTheScannerCountsThem)
{
    for (const TCase& c : OddCases()) {
        TMeasureTable t;
        const TLabFile::TOpenResult r = TLabFile::OpenBytes(c.Bytes, t, TTempUnit::Celsius, -1, {},
                                                            TLabFile::TBinary::Read, Split(3));
        const char* b = c.Bytes.constData()
                        + (c.Bytes.startsWith("\xEF\xBB\xBF") && r.Encoding == TLabFile::TEncoding::Utf8Bom ? 3 : 0);
        EXPECT_EQ(r.Lines, LabScan::CountLines(b, c.Bytes.constData() + c.Bytes.size())) << c.Name;
    }
}

TEST(LabParts, AMillionReadingsReadTheSameOnEveryCore)
{
    // Values of one to three decimals in both units, days that change, blank lines now and
    // then: a total whose last bit depends on the order of the fold.
    QByteArray bytes;
    bytes.reserve(40 * 1000000);
    char line[96];
    for (int i = 0; i < 1000000; ++i) {
        const int secs = i % 86400;
        const double v = (i % 3 == 0 ? 25.0 + 15.0 * std::sin(i / 500.0) : 1000.0 / (1 + i % 977));
        const int n = std::snprintf(line, sizeof line, "2024-04-%02d,%02d:%02d:%02d,%.*f,0.9%d,%s\r\n%s", 1 + i / 86400,
                                    secs / 3600, secs / 60 % 60, secs % 60, 1 + i % 3, v, i % 10,
                                    i % 5 == 0 ? "F" : "\xA1\xE6", i % 1000 == 0 ? "\r\n" : "");
        bytes.append(line, n);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("million.lab");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    TMeasureTable whole;
    const TLabFile::TOpenResult a = TLabFile::Open(path, whole, TTempUnit::Celsius, -1, {}, TLabFile::TBinary::Refuse,
                                                   Whole());
    ASSERT_TRUE(a.Ok()) << a.ErrorText.toStdString();
    ASSERT_EQ(a.Records, 1000000);
    TLabFile::TReadOptions parallel; // the program's own: a part per thread
    parallel.Threads = 8;
    TMeasureTable split;
    const TLabFile::TOpenResult b = TLabFile::Open(path, split, TTempUnit::Celsius, -1, {}, TLabFile::TBinary::Refuse,
                                                   parallel);
    EXPECT_EQ(Describe(b), Describe(a));
    ExpectSameTable(split, whole, "a million readings");
}
