/*
 * Checks how stats and export select readings with --from and --to, and how export's CSV depends
 * on the locale. The fixture writes two .lab files whose times interleave, plus a settings file.
 * Its Run sets the child's locale, "C" unless a test asks for another. Each expectation is traced
 * from the seven readings: inclusive bounds, date-only bounds, refused time strings, an empty
 * range, and CSV files read back by Python.
 */
#include "support/CliRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Two files, each with a gap (GBK "℃"): a.lab 10:00:00 20, 10:00:10 22, 10:00:20 24.5,
// 10:05:00 30; b.lab 10:00:05 10, 10:00:15 12, 11:00:00 50.
class CliRangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FA = Write("a.lab", "2026-12-17,10:00:00,20.0,0.95,\xA1\xE6\r\n2026-12-17,10:00:10,22.0,0.95,\xA1\xE6\r\n"
                            "2026-12-17,10:00:20,24.5,0.95,\xA1\xE6\r\n2026-12-17,10:05:00,30.0,0.95,\xA1\xE6\r\n");
        FB = Write("b.lab", "2026-12-17,10:00:05,10.0,0.95,\xA1\xE6\r\n2026-12-17,10:00:15,12.0,0.95,\xA1\xE6\r\n"
                            "2026-12-17,11:00:00,50.0,0.95,\xA1\xE6\r\n");
        FConfig = FDir.filePath("Config.ini");
        ASSERT_TRUE(WriteCliConfig(FConfig, 0));
    }

    // Uses EXPECT_TRUE because gtest's fatal ASSERT macros only work in functions returning void.
    // A failed open still marks the test as failed.
    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = FDir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    TCliRun Run(const QStringList& args, const QString& locale = QStringLiteral("C"))
    {
        // Starts from the test's own environment so that only the locale differs for the tool;
        // LC_ALL takes precedence over LANG and the other LC_* variables.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", locale);
        env.insert("LANG", locale);
        return RunCliProcess(args, FConfig, env);
    }

    QTemporaryDir FDir;
    QString FA;
    QString FB;
    QString FConfig;
};

TEST_F(CliRangeTest, BothBoundsAreIncludedPerFileAndForAll)
{
    // 10:00:05 (b) and 10:00:20 (a) lie on the bounds.
    TCliRun r = Run({"stats", "--per-file", FA, FB, "--from", "2026-12-17 10:00:05", "--to", "2026-12-17T10:00:20"});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    // Within the bounds, a keeps 22 and 24.5 (average 23.25, printed 23.2) and b keeps 10 and 12.
    // Together 68.5 / 4 = 17.125 prints 17.1, and 15 is the seconds from 10:00:05 to 10:00:20.
    // Both a space and a T separate date from time.
    EXPECT_EQ(r.Out.toStdString(), ("file: " + FA
                                    + "\nrecords: 2\nunit: ℃\nmin: 22\nmax: 24.5\navg: 23.2\n"
                                      "first: 2026-12-17 10:00:10\nlast: 2026-12-17 10:00:20\nduration: 10\n\n"
                                      "file: "
                                    + FB
                                    + "\nrecords: 2\nunit: ℃\nmin: 10\nmax: 12\navg: 11\n"
                                      "first: 2026-12-17 10:00:05\nlast: 2026-12-17 10:00:15\nduration: 10\n\n"
                                      "groups: 2\nrecords: 4\nunit: ℃\nmin: 10\nmax: 24.5\navg: 17.1\n"
                                      "first: 2026-12-17 10:00:05\nlast: 2026-12-17 10:00:20\nduration: 15\n")
                                       .toStdString());

    // A date alone: --to takes its last second; the same figures as CSV and JSON.
    r = Run({"stats", "--format", "csv", "--to", "2026-12-17", "--from=2026-12-17T10:00", FA, FB});
    // --to 2026-12-17 ends at 23:59:59 and --from 10:00 means 10:00:00, so all seven readings
    // count. (96.5 + 72) / 7 = 24.07 prints 24.1, over the 3600 seconds from 10:00:00 to 11:00:00.
    // Options may also follow the files.
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out.toStdString(), "file,groups,records,unit,min,max,avg,first,last,duration\n"
                                   ",2,7,℃,10,50,24.1,2026-12-17 10:00:00,2026-12-17 11:00:00,3600\n");
    r = Run({"stats", "--format", "json", "--unit", "F", "--from", "2026-12-17 10:59", FA, FB});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.Out.toUtf8()).object();
    // Only b's 11:00:00 reading lies after 10:59. Its 50 °C is 50 × 1.8 + 32 = 122 °F, and a
    // single reading has a duration of 0.
    EXPECT_EQ(o["records"].toInt(), 1) << r.Out.toStdString();
    EXPECT_EQ(o["max"].toDouble(), 122);
    EXPECT_EQ(o["first"].toString(), "2026-12-17 11:00:00");
    EXPECT_EQ(o["duration"].toDouble(), 0);
}

TEST_F(CliRangeTest, BadTimesAreUsageErrorsAndAnEmptyRangeIsTold)
{
    const QStringList bad[] = {
        {"--from", "2026-13-01"},
        {"--from", "yesterday"},
        {"--to", "2026-12-17T25:00:00"},
        {"--to", "2026-12-17T10:00:00Z"},
        {"--from", "2026-12-17T10:00+01:00"},
        {"--from"},
        {"--from", "2026-12-18", "--to", "2026-12-17"},
    };
    // Each entry is a usage error (exit 2): month 13, a word, hour 25, a UTC or offset suffix, a
    // missing value, or --from after --to. Standard output stays empty and the message names the
    // option.
    for (const QStringList& options : bad) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const TCliRun r = Run(QStringList{"stats", FA} + options);
        EXPECT_EQ(r.Code, 2);
        EXPECT_TRUE(r.Out.isEmpty()) << r.Out.toStdString();
        EXPECT_TRUE(r.Err.contains("--from") || r.Err.contains("--to")) << r.Err.toStdString();
    }
    TCliRun r = Run({"stats", FA, "--from", "yesterday"});
    EXPECT_TRUE(r.Err.contains("\"yesterday\" is no date and time")) << r.Err.toStdString();

    // Between the readings of a gap: nothing.
    r = Run({"stats", FA, FB, "--from", "2026-12-17 10:05:01", "--to", "2026-12-17 10:59:59"});
    // a ends at 10:05:00 and b resumes at 11:00:00, so the range is empty. That is a failure (exit
    // 1) with a message, not a usage error.
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Out.isEmpty()) << r.Out.toStdString();
    EXPECT_EQ(r.Err.toStdString(), "irthermo-cli stats: no reading from 2026-12-17 10:05:01 to 2026-12-17 10:59:59\n");
}

// The CSV the command line exports, read back with Python's csv module as a spreadsheet's
// import would: under a German locale ";" and a decimal comma, under C "," and a point; UTF-8
// with a byte-order mark and the file of each row.
TEST_F(CliRangeTest, ExportedCsvReadsBackUnderEachLocale)
{
    ASSERT_TRUE(LocaleInstalled("de_DE.UTF-8")) << LocaleMissing("de_DE.UTF-8");
    const struct
    {
        const char* Locale;
        const char* Separator;
        const char* Value;
    } cases[] = {{"de_DE.UTF-8", ";", "24,5"}, {"C", ",", "24.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Locale);
        const QString out = FDir.filePath(QStringLiteral("out-%1.csv").arg(QLatin1String(c.Locale)));
        const TCliRun r = Run({"export", FA, FB, "-o", out}, QLatin1String(c.Locale));
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
        QProcess python;
        // The script strips a UTF-8 byte-order mark and records whether one was present. It lets
        // csv.Sniffer guess the delimiter from the header line alone, parses every line with the
        // expected separator, and prints all three results as one JSON object.
        python.start("/usr/bin/python3",
                     {"-c",
                      "import csv,json,sys\n"
                      "raw=open(sys.argv[1],'rb').read()\n"
                      "text=raw.decode('utf-8-sig')\n"
                      "dialect=csv.Sniffer().sniff(text.splitlines()[0])\n"
                      "rows=list(csv.reader(text.splitlines(), delimiter=sys.argv[2]))\n"
                      "print(json.dumps({'bom': raw[:3]==b'\\xef\\xbb\\xbf', 'sniffed': dialect.delimiter, "
                      "'rows': rows}))\n",
                      out, QLatin1String(c.Separator)});
        ASSERT_TRUE(python.waitForFinished(30000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        EXPECT_TRUE(o["bom"].toBool());
        EXPECT_EQ(o["sniffed"].toString(), QLatin1String(c.Separator));
        const QJsonArray rows = o["rows"].toArray();
        // A header plus a's four rows and b's three.
        ASSERT_EQ(rows.size(), 8);
        EXPECT_EQ(rows[0].toArray().toVariantList(), QVariantList({"Date", "Time", "MeaValue", "Ems", "Unit", "File"}));
        const QString ems = QLatin1String(c.Separator) == QLatin1String(";") ? "0,95" : "0.95";
        // rows[3] is a's third reading, 10:00:20, so rows follow file order. Sorting by time would
        // have put b's 10:00:05 second.
        EXPECT_EQ(rows[3].toArray().toVariantList(),
                  QVariantList({"2026-12-17", "10:00:20", QLatin1String(c.Value), ems, "℃", "a.lab"}));
        EXPECT_EQ(rows[7].toArray().toVariantList(), QVariantList({"2026-12-17", "11:00:00", "50", ems, "℃", "b.lab"}));
    }
}

TEST_F(CliRangeTest, ExportedCsvErrorsLeaveNoPartialFile)
{
    // The output is one of the inputs: refused, the input unharmed.
    QFile a(FA);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    const QByteArray before = a.readAll();
    a.close();
    const QString alias = FDir.filePath("alias.csv");
    ASSERT_TRUE(QFile::link(FA, alias));
    // alias.csv is a symbolic link to a.lab; the .csv name does not hide that the output is the
    // input.
    TCliRun r = Run({"export", FA, "-o", alias});
    EXPECT_EQ(r.Code, 1);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), before);
    a.close();

    r = Run({"export", FA, "-o", FDir.filePath("no/such/folder/x.csv")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("No such file or directory")) << r.Err.toStdString();
}

} // namespace
