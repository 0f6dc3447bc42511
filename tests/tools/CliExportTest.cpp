/*
 * Runs the CLI's export command as a child process and checks its exit code, its standard error
 * text and the workbook it writes, read back cell by cell. Each run gets a fresh settings file in
 * its own temporary folder and a locale set through the environment. The cases cover merging
 * several .lab files into one workbook, refusing bad arguments (code 2) or failing input and
 * output (code 1), and writing the workbook to standard output.
 */
#include "support/CliRunner.h"
#include "support/DeviceNodes.h"
#include "support/WorkbookReader.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs irthermo-cli with a settings file of its own, in the given locale; standard output goes
// to stdoutFile when one is given.
TCliRun RunCli(const QStringList& args, const QString& locale = "C", const QString& stdoutFile = {})
{
    // The folder lives until RunCliProcess returns, so the settings file exists for the whole run.
    QTemporaryDir dir;
    const QString config = dir.filePath("Config.ini");
    WriteCliConfig(config, 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LANG, so both are set to make the child's number formatting follow the
    // chosen locale, e.g. "77,5" under de_DE.
    env.insert("LC_ALL", locale);
    env.insert("LANG", locale);
    return RunCliProcess(args, config, env, stdoutFile);
}

TEST(CliExport, WritesOneWorkbookOfAllFiles)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("all.xlsx");
    TCliRun r = RunCli({"export", LabFixture("readings_utf8bom_lf.lab"), LabFixture("fahrenheit.lab"), "-o", out});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    TWorkbook book = ReadWorkbook(out);
    ASSERT_EQ(book.RowCount(), 8) << book.Error.toStdString(); // 5 + 2 records and the header
    EXPECT_EQ(book.RowValues(0), (QStringList{"RecNo", "MeaValue", "Unit", "Ems", "Time", "Date", "DataGroupIndex"}));
    EXPECT_EQ(book.RowValues(1), (QStringList{"1", "25.3", "℃", "0.95", "14:05:33", "2024-04-03", "0"}));
    // Row 7 is the last record and comes from the second input file, so column 6 (DataGroupIndex)
    // is 1: each input file becomes its own data group.
    EXPECT_EQ(book.RowValues(7).value(6), "1");
    EXPECT_EQ(book.Cell(0, 0).Fill, "solid:FFC0C0C0");

    // Fahrenheit, and a locale whose decimal separator is a comma.
    ASSERT_TRUE(LocaleInstalled("de_DE.UTF-8")) << LocaleMissing("de_DE.UTF-8");
    r = RunCli({"export", "--unit", "F", LabFixture("fahrenheit.lab"), "-o", out}, "de_DE.UTF-8");
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    book = ReadWorkbook(out);
    // The header plus the two records of fahrenheit.lab.
    ASSERT_EQ(book.RowCount(), 3) << book.Error.toStdString();
    EXPECT_EQ(book.RowValues(1).mid(0, 3), (QStringList{"1", "77,5", "℉"}));
}

TEST(CliExport, BadInputAndUnwritableOutputAreRefused)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.xlsx");
    // Existing contents let the end of the test check that no refused or failed case truncated or
    // replaced the output.
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    const QString full = dir.filePath("full");
    // A character device whose writes fail for lack of space, as the expected message in the last
    // case shows.
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(full, DeviceNodes::TKind::Full));
    const struct
    {
        QStringList args;
        int code;
        const char* message;
    } cases[] = {
        {{"export", LabFixture("units.lab")}, 2, "no output file"},
        {{"export", "-o", out}, 2, "no input file"},
        {{"export", "--unit", "K", LabFixture("units.lab"), "-o", out}, 2, "unknown unit"},
        {{"export", LabFixture("units.lab"), LabFixture("missing.lab"), "-o", out}, 1, "No such file or directory"},
        {{"export", LabFixture("no_commas.lab"), "-o", out}, 1, "not a .lab file"},
        {{"export", LabFixture("units.lab"), "-o", dir.filePath("no/such/folder.xlsx")},
         1,
         "No such file or directory"},
        {{"export", LabFixture("units.lab"), "-o", dir.path()}, 1, "Is a directory"},
        {{"export", LabFixture("units.lab"), "-o", full}, 1, "No space left on device"},
    };
    // Code 2 marks argument errors; code 1 marks a file that cannot be read or written.
    for (const auto& c : cases) {
        const TCliRun r = RunCli(c.args);
        EXPECT_EQ(r.Code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.Err.contains(QLatin1String(c.message))) << r.Err.toStdString();
    }
    QFile kept(out);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old contents");
    // The failed write must leave the device node in place, not swap a regular file in for it.
    EXPECT_EQ(QFileInfo(full).isFile(), false);
}

TEST(CliExport, TheWorkbookCanGoToStandardOutput)
{
    QTemporaryDir dir;
    const QString captured = dir.filePath("captured.xlsx");
    const QString stdoutLink = dir.filePath("stdout");
    const QString full = dir.filePath("full");
    // The link leads to the child's standard output, which RunCli sends to `captured` in the first
    // run and to the full device in the second.
    ASSERT_TRUE(DeviceNodes::MakeStdoutLink(stdoutLink));
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(full, DeviceNodes::TKind::Full));
    TCliRun r = RunCli({"export", LabFixture("units.lab"), "-o", stdoutLink}, "C", captured);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    // The header plus the five records of units.lab.
    EXPECT_EQ(ReadWorkbook(captured).RowCount(), 6);

    // Standard output on a full disk: a failure, not a lost workbook reported as written.
    r = RunCli({"export", LabFixture("units.lab"), "-o", stdoutLink}, "C", full);
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("No space left on device")) << r.Err.toStdString();
}

} // namespace
