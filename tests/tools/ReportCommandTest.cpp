/*
 * Runs irthermo-cli as a separate process for its report and plot commands and checks the exit
 * code, the counts on standard output, the error text and what is left on disk. It reads the PDF
 * back through PdfText to check the text on each page. ReportCommandTest gives each test a
 * temporary directory with a Config.ini, writes .lab inputs into it, and clears the display
 * variables in Run. ReportSummaryCommandTest runs the base SetUp and then overwrites Config.ini
 * with a company name and alarm limits, so the summary page has figures to show.
 */
#include "data/paint/PdfText.h"
#include "support/CliRunner.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ReportCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both steps are asserted, so no test runs against an unusable directory or without its
        // config file.
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(WriteCliConfig(FDir.filePath("Config.ini"), 0));
    }

    // A .lab file of count readings, one a second from 10:00:00.
    QString Lab(const QString& name, int count)
    {
        QByteArray bytes;
        // For 150 readings the times run from 10:00:00 to 10:02:29, and the values cycle from 20.5
        // to 26.5 with i % 7.
        for (int i = 0; i < count; ++i)
            bytes += QStringLiteral("2024-04-03,10:%1:%2,%3.5,0.95,")
                         .arg(i / 60 % 60, 2, 10, QChar('0'))
                         .arg(i % 60, 2, 10, QChar('0'))
                         .arg(20 + i % 7)
                         .toLatin1()
                     + "\xA1\xE6\r\n";
        QString path = FDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Runs irthermo-cli as a batch job would: no display, no platform chosen.
    TCliRun Run(const QStringList& args)
    {
        // Starting from the full environment keeps the other settings; removing the three display
        // and platform variables lets the printing module fall back to its offscreen default.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        return RunCliProcess(args, FDir.filePath("Config.ini"), env, {}, 60000);
    }

    QTemporaryDir FDir;
};

TEST_F(ReportCommandTest, PrintsTheReportOfTheFilesToPdfWithoutADisplay)
{
    const QString pdf = FDir.filePath("report.pdf");
    // a.lab then b.lab give 180 readings, enough for at least three pages.
    const TCliRun r = Run({"report", Lab("a.lab", 150), Lab("b.lab", 30), "-o", pdf});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    const int pages = PdfText::Pages(pdf);
    ASSERT_GE(pages, 3);
    // The page count the program prints must match the count PdfText finds in the written file.
    EXPECT_EQ(r.Out, QStringLiteral("pages: %1\nrecords: 180\n").arg(pages));
    // The date expected on every page is today's, in yyyy-MM-dd after the Date label.
    const QString date = QString::fromUtf8("Date\uFF1A") + QDate::currentDate().toString("yyyy-MM-dd");
    for (int page = 1; page <= pages; ++page) {
        const QString text = PdfText::Text(pdf, page);
        EXPECT_TRUE(text.contains(QStringLiteral("%1 / %2").arg(page).arg(pages))) << page;
        EXPECT_TRUE(text.contains(date)) << page;
    }
    const QString first = PdfText::Text(pdf, 1);
    EXPECT_TRUE(first.contains("Temperature Report"));
    // The header row and record 1, a.lab's first reading (20.5 at 10:00:00), must open page 1.
    EXPECT_TRUE(
        first.contains(QString::fromUtf8("RecNo MeaValue Unit Ems Time Date 1 20.5 \u2103 0.95 10:00:00 2024-04-03")))
        << first.left(200).toStdString();
    // Record 180 is b.lab's 30th reading: i = 29 and 20 + 29 % 7 = 21, so 21.5 at 10:00:29. It can
    // only be last if b.lab's records follow a.lab's.
    EXPECT_TRUE(PdfText::Text(pdf, pages).contains(QString::fromUtf8("180 21.5 \u2103 0.95 10:00:29 2024-04-03")))
        << "the second file follows the first";
}

TEST_F(ReportCommandTest, ExitCodesAndNoFileLeftOnFailure)
{
    const QString good = Lab("good.lab", 3);
    const QString kept = FDir.filePath("kept.pdf");
    {
        // kept.pdf is filled beforehand so the check at the end can see that no failing case
        // replaced it.
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older report");
    }
    const struct
    {
        QStringList args;
        int code;
        const char* err;
    } cases[] = {
        {{"report", good}, 2, "no output file given"},
        {{"report", "-o", kept}, 2, "no input file given"},
        {{"report", good, "-o", kept, "--landscape"}, 2, "unknown option --landscape"},
        {{"report", good, FDir.filePath("missing.lab"), "-o", kept}, 1, "missing.lab"},
        {{"report", good, "-o", FDir.filePath("no/such/folder/r.pdf")}, 1, "cannot write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TCliRun r = Run(c.args);
        EXPECT_EQ(r.Code, c.code);
        EXPECT_TRUE(r.Err.contains(c.err)) << r.Err.toStdString();
        // Counts are printed only after a report is written, so every failure must leave standard
        // output empty.
        EXPECT_TRUE(r.Out.isEmpty());
    }
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "older report") << "a failed report keeps the older file";
    // The folder does not exist, so no file may appear there either.
    EXPECT_FALSE(QFile::exists(FDir.filePath("no/such/folder/r.pdf")));
}

TEST_F(ReportCommandTest, WithoutItsPrintingModuleTheReportFailsWithTheReason)
{
    // The program alone, without the module it loads to print: only report fails, and says why.
    const QString program = FDir.filePath("irthermo-cli");
    // Only the program is copied, from the build directory given by IRT_BIN_DIR, so the copy runs
    // without the module beside it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(IRT_BIN_DIR "/irthermo-cli"), program));
    const QString pdf = FDir.filePath("r.pdf");
    QProcess p;
    p.start(program, {"--config", FDir.filePath("Config.ini"), "report", Lab("a.lab", 3), "-o", pdf});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("cannot load the printing module: irthermo-cli-report"));
    EXPECT_FALSE(QFile::exists(pdf));
    // stats runs from the same copy and must still exit 0, so only the commands that need the
    // module fail.
    p.start(program, {"--config", FDir.filePath("Config.ini"), "stats", FDir.filePath("a.lab")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Two files with alarms: 20 21 35 36 22 18 (one high, one low episode) and 40 19 (one each).
// The limits of Config.ini: low 19.5, high 30, their colours blue (low) and black (high).
class ReportSummaryCommandTest : public ReportCommandTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first to check the directory and write its config; this one then
        // replaces that file completely.
        ReportCommandTest::SetUp();
        QFile ini(FDir.filePath("Config.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Pyrmo]\r\nTempUnit=0\r\nCompanyName=ACME Kilns\r\nLowTempAlarm=19.5\r\n"
                  "HighTempAlarm=30\r\nLowTempColor=16711680\r\nHighTempColor=0\r\n");
    }

    // Like Lab, but with the given values and day and times from 08:00:00. arg(double) prints the
    // shortest form, so 20 is written as 20.
    QString Readings(const QString& name, const QList<double>& values, const QString& day)
    {
        QByteArray bytes;
        for (int i = 0; i < values.size(); ++i)
            bytes += QStringLiteral("%1,08:00:%2,%3,0.95,").arg(day).arg(i, 2, 10, QChar('0')).arg(values[i]).toLatin1()
                     + "\xA1\xE6\r\n";
        QString path = FDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(ReportSummaryCommandTest, TheSummaryPageBeginsTheReportWithItsFigures)
{
    // kiln-a averages 152 / 6 = 25.33, shown as 25.3; kiln-b averages 59 / 2 = 29.5. The period
    // ends at kiln-b's second reading, 08:00:01.
    const QString a = Readings("kiln-a.lab", {20, 21, 35, 36, 22, 18}, "2024-04-03");
    const QString b = Readings("kiln-b.lab", {40, 19}, "2024-04-05");
    const QString plain = FDir.filePath("plain.pdf");
    const QString pdf = FDir.filePath("summary.pdf");
    // A first run without --summary gives the one-page report that the second run's table page is
    // compared against.
    TCliRun r = Run({"report", a, b, "-o", plain});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, "pages: 1\nrecords: 8\n") << "without --summary, the report as it was";
    r = Run({"report", a, b, "-o", pdf, "--summary"});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, "pages: 2\nrecords: 8\n");
    ASSERT_EQ(PdfText::Pages(pdf), 2);

    const QString first = PdfText::Text(pdf, 1);
    const QString c = QString::fromUtf8("\u2103");
    for (const QString& expected : {
             QString("Temperature Report"),
             QString("Company: ACME Kilns"),
             QString("Files: kiln-a.lab, kiln-b.lab"),
             QString("Period: 2024-04-03 08:00:00 .. 2024-04-05 08:00:01"),
             QString("Records: 8"),
             QString("Alarm limits: Low 19.5 %1 High 30.0 %1").arg(c),
             QString("Alarms: 4 (High 2, Low 2)"),
             QString("File Records Min (%1) Max (%1) Avg (%1) Alarms").arg(c),
             QString("kiln-a.lab 6 18.0 36.0 25.3 2"),
             QString("kiln-b.lab 2 19.0 40.0 29.5 2"),
             QString("1 / 2"),
         })
        EXPECT_TRUE(first.contains(expected)) << expected.toStdString() << "\n in: " << first.toStdString();
    // The table's page follows as the report without the summary has it, numbered on.
    QString second = PdfText::Text(pdf, 2);
    QString alone = PdfText::Text(plain, 1);
    // The page numbers differ (2 / 2 against 1 / 1), so each is replaced by the same mark before
    // comparing; replace changes second and alone in place.
    EXPECT_EQ(second.replace("2 / 2", "#"), alone.replace("1 / 1", "#"));
}

TEST_F(ReportSummaryCommandTest, PlotRefusesWhatItCannotDraw)
{
    const QString a = Readings("a.lab", {20, 21}, "2024-04-03");
    const QString kept = FDir.filePath("kept.png");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older picture");
    }
    const struct
    {
        QStringList args;
        int code;
        const char* err;
    } cases[] = {
        {{"plot", a}, 2, "no output file given"},
        {{"plot", a, "-o", kept, "--size", "12x7000000"}, 2, "--size needs WIDTHxHEIGHT"},
        {{"plot", a, "-o", kept, "--size", "wide"}, 2, "--size needs WIDTHxHEIGHT"},
        {{"plot", a, "-o", kept, "--size"}, 2, "--size needs a value"},
        {{"plot", a, "-o", kept, "--format", "gif"}, 2, "unknown --format"},
        {{"plot", a, "-o", FDir.filePath("chart.jpg")}, 2, "cannot tell the kind of picture"},
        {{"plot", a, "-o", a}, 1, "is the input file"},
        {{"plot", FDir.filePath("missing.lab"), "-o", kept}, 1, "missing.lab"},
        {{"plot", a, "-o", FDir.filePath("no/such/folder/c.png")}, 1, "cannot write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TCliRun r = Run(c.args);
        EXPECT_EQ(r.Code, c.code);
        EXPECT_TRUE(r.Err.contains(c.err)) << r.Err.toStdString();
        EXPECT_TRUE(r.Out.isEmpty());
    }
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Every case used kept.png or a path that must stay absent, so the older picture must survive
    // and chart.jpg must not appear.
    EXPECT_EQ(f.readAll(), "older picture") << "a failed plot keeps the older file";
    EXPECT_FALSE(QFile::exists(FDir.filePath("chart.jpg")));
}

} // namespace
