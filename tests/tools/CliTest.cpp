/*
 * Runs the built tool as a separate process per case and checks its exit code, standard output and
 * standard error. RunCli gives each run a fresh settings file with a chosen temperature unit.
 * Stats builds the totals block that ends stats' text output, so each expected output is written
 * as figures. The tests cover stats in three formats, convert to .lab and CSV, and refused input
 * and output. File errors exit 1 and usage errors exit 2. Help, version and convert round trips
 * are checked as well.
 */
#include "support/CliRunner.h"
#include "support/DeviceNodes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Runs the built irthermo-cli with a settings file of our own; its standard output goes to
// outputFile when one is given.
TCliRun RunCli(const QStringList& args, int configTempUnit = 0, const QString& outputFile = {})
{
    QTemporaryDir dir;
    const QString config = dir.filePath("Config.ini");
    WriteCliConfig(config, configTempUnit);
    return RunCliProcess(args, config, QProcessEnvironment(), outputFile);
}

QString Stats(int groups, int records, const char* min, const char* max, const char* avg, bool fahrenheit = false)
{
    // Figures are passed as text because the tool shows at most one decimal and drops trailing
    // zeros ("30", "100"). U+2103 is ℃ and U+2109 is ℉.
    return QStringLiteral("groups: %1\nrecords: %2\nunit: %3\nmin: %4\nmax: %5\navg: %6\n")
        .arg(groups)
        .arg(records)
        .arg(fahrenheit ? QStringLiteral("\u2109") : QStringLiteral("\u2103"), QLatin1String(min), QLatin1String(max),
             QLatin1String(avg));
}

TEST(Cli, StatsPrintsTheFiguresOfTheFilesOpenedTogether)
{
    // configUnit goes into each run's settings. The fahrenheit.lab cases show that 1 switches
    // output to ℉, and that an explicit --unit overrides it, in either letter case and before or
    // after the files.
    const struct
    {
        QStringList args;
        int configUnit;
        QString out;
    } cases[] = {
        {{"stats", LabFixture("readings_gbk_crlf.lab")}, 0, Stats(1, 5, "-3.5", "100", "29.6")},
        {{"stats", LabFixture("readings_utf16le.lab")}, 0, Stats(1, 5, "-3.5", "100", "29.6")},
        {{"stats", LabFixture("fahrenheit.lab")}, 0, Stats(1, 2, "25.3", "37", "31.2")},       // 31.15
        {{"stats", LabFixture("fahrenheit.lab")}, 1, Stats(1, 2, "77.5", "98.6", "88", true)}, // 88.05
        {{"stats", "--unit", "C", LabFixture("fahrenheit.lab")}, 1, Stats(1, 2, "25.3", "37", "31.2")},
        {{"stats", LabFixture("units.lab"), "--unit=f"}, 0, Stats(1, 5, "77.5", "171.5", "133.9", true)},
        {{"stats", LabFixture("readings_gbk_crlf.lab"), LabFixture("fahrenheit.lab")},
         0,
         Stats(2, 7, "-3.5", "100", "30")}, // 210.1 / 7 = 30.01...
        {{"stats", LabFixture("two_fields.lab")}, 0, Stats(1, 1, "0", "0", "0")},
        // A file cut short by a crash, its tail filled with NUL bytes, is still read.
        {{"stats", LabFixture("nul_tail.lab")}, 0, Stats(1, 2, "25.3", "26", "25.6")}, // 25.65
    };
    for (const auto& c : cases) {
        const TCliRun r = RunCli(c.args, c.configUnit);
        EXPECT_EQ(r.Code, 0) << c.args.join(' ').toStdString() << r.Err.toStdString();
        EXPECT_EQ(r.Out.toStdString(), c.out.toStdString()) << c.args.join(' ').toStdString();
    }
}

TEST(Cli, BadInputIsRefusedWithAMessage)
{
    QTemporaryDir dir;
    const QString output = dir.filePath("out.lab");
    const QString zero = dir.filePath("zero");
    const QString full = dir.filePath("full");
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(zero, DeviceNodes::TKind::Zero));
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(full, DeviceNodes::TKind::Full));
    // Kept as UTF-8 bytes because the expected message must name the device's path and the case
    // table holds const char*.
    const QByteArray fullName = full.toUtf8();
    // Exit 1 marks a file that cannot be read or written, and exit 2 a usage error. LabFixture("")
    // names the fixture folder itself, the tool's own binary is no .lab file, and the zero device
    // is no regular file.
    const struct
    {
        QStringList args;
        int code;
        const char* message;
    } cases[] = {
        {{"stats", LabFixture("missing.lab")}, 1, "No such file or directory"},
        {{"stats", LabFixture("")}, 1, "Is a directory"},
        {{"stats", QStringLiteral(IRT_BIN_DIR "/irthermo-cli")}, 1, "not a .lab file"},
        {{"stats", LabFixture("no_commas.lab")}, 1, "not a .lab file"},
        {{"stats", LabFixture("empty.lab")}, 1, "empty.lab"},
        {{"stats", zero}, 1, "not a regular file"},
        {{"stats"}, 2, "no file"},
        {{"stats", "--unit", "K", LabFixture("units.lab")}, 2, "unknown unit"},
        {{"stats", "--bogus", LabFixture("units.lab")}, 2, "unknown option"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"convert", LabFixture("units.lab")}, 2, "no output file"},
        {{"convert", LabFixture("units.lab"), LabFixture("missing.lab"), "-o", output}, 1, "No such file or directory"},
        {{"convert", LabFixture("units.lab"), "-o", full}, 1, fullName.constData()},
    };
    for (const auto& c : cases) {
        const TCliRun r = RunCli(c.args);
        EXPECT_EQ(r.Code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.Out.isEmpty()) << r.Out.toStdString();
        EXPECT_TRUE(r.Err.contains(QLatin1String(c.message))) << r.Err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(output)); // nothing written half-way
}

TEST(Cli, AFileWhoseNameIsNotUtf8IsNamedSo)
{
    // The name on disk holds the byte FF, which no UTF-8 text spells: the program sees a
    // replacement character in its place and must say why it cannot open the file.
    QTemporaryDir dir;
    // QString cannot hold the byte FF inside a file name, so the name is built as raw bytes and
    // the file is made with POSIX open and write.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/bad\xFF.lab";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const char line[] = "2024-01-01,10:00:00,25.3,0.95,C\r\n";
    ASSERT_EQ(::write(fd, line, sizeof line - 1), ssize_t(sizeof line - 1));
    ::close(fd);
    // U+FFFD stands where the FF byte was. No file has this name, and the tool must say the name
    // is not valid UTF-8 rather than only that the file is missing.
    const TCliRun r = RunCli({"stats", dir.path() + QStringLiteral("/bad\uFFFD.lab")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains(QLatin1String("not valid UTF-8"))) << r.Err.toStdString();
}

TEST(Cli, ConvertWritesOneLabFileOfAllInputs)
{
    QTemporaryDir dir;
    const QString output = dir.filePath("all.lab");
    // The old contents show whether convert replaces the file or appends to it.
    QFile old(output);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents\r\n");
    old.close();

    TCliRun r = RunCli({"convert", LabFixture("readings_utf8bom_lf.lab"), LabFixture("fahrenheit.lab"), "-o", output});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    QFile f(output);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("2024-04-03,14:05:33,25.3,0.95,\xA1\xE6\r\n"));
    // The second input's 98.6 is written as 37 because the settings keep Celsius.
    EXPECT_TRUE(bytes.endsWith("2024-04-03,14:05:34,37,0.95,\xA1\xE6\r\n"));
    // Five readings from the first input and two from the second give seven CRLF lines; a kept old
    // line would make eight.
    EXPECT_EQ(bytes.count("\r\n"), 7);

    // Read back: one group now, the same figures.
    r = RunCli({"stats", output});
    // These are the same figures as the two files read together, but now as one group.
    EXPECT_EQ(r.Out.toStdString(), Stats(1, 7, "-3.5", "100", "30").toStdString());
}

// A file whose last line was cut while it was written ("...,200" of "...,200.5"): that line is
// no reading; stats and convert leave it out alike and say so on standard error.
TEST(Cli, ALastLineCutOffIsLeftOutWithANote)
{
    QTemporaryDir dir;
    const QString cut = LabFixture("cut_last_line.lab");
    const QString note = cut + QStringLiteral(": note: 1 line cut off at the end");
    TCliRun r = RunCli({"stats", cut});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    // Only the complete first line counts, so min, max and avg are all its 12.3.
    EXPECT_EQ(r.Out.toStdString(), Stats(1, 1, "12.3", "12.3", "12.3").toStdString());
    EXPECT_TRUE(r.Err.contains(note)) << r.Err.toStdString();

    const QString output = dir.filePath("out.lab");
    r = RunCli({"convert", cut, "-o", output});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(note)) << r.Err.toStdString();
    QFile f(output);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("2026-12-17,07:20:00,12.3,0.95,\xA1\xE6\r\n"));
}

TEST(Cli, OutputThatCannotBeWrittenIsAFailure)
{
    // A full disk loses the results: no command may report success then.
    QTemporaryDir dir;
    const QString stdoutLink = dir.filePath("stdout");
    const QString full = dir.filePath("full");
    ASSERT_TRUE(DeviceNodes::MakeStdoutLink(stdoutLink));
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(full, DeviceNodes::TKind::Full));
    // RunCli points standard output at the full device. Even the help text must fail with exit 1
    // when it cannot be written, and convert's -o here writes into that same stream.
    const QStringList commands[] = {
        {"stats", LabFixture("units.lab")},
        {"--help"},
        {"convert", LabFixture("units.lab"), "-o", stdoutLink},
    };
    for (const QStringList& args : commands) {
        const TCliRun r = RunCli(args, 0, full);
        EXPECT_EQ(r.Code, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.Err.contains(QLatin1String("No space left on device"))) << r.Err.toStdString();
    }
}

TEST(Cli, ConvertedFilesReadBackToTheSameFigures)
{
    // First records whose text in the code page starts like a byte-order mark (EF BB BF A1,
    // FF FE FE FE), and values beyond a double once in Fahrenheit.
    const QByteArray inputs[] = {
        "锘俊,14:05:33,77.5,0.95,℉\r\nx,14:05:34,98.6,0.95,℉\r\n",
        "\xEF\xA3\xB5\xEE\x93\x85,14:05:33,77.5,0.95,℉\r\nx,14:05:34,98.6,0.95,℉\r\n",
        "d,t,1e308,0.95,℃\r\nd,t,-1e308,0.95,℃\r\nd,t,25,0.95,℃\r\n",
    };
    QTemporaryDir dir;
    const QString input = dir.filePath("in.lab");
    const QString output = dir.filePath("out.lab");
    // Each input is converted with --unit F and read back; stats must print the same before and
    // after. 1e308 °C becomes 1e308 × 1.8 + 32, above the largest double of about 1.797e308, so
    // neither the file nor the output may hold "inf".
    for (const QByteArray& bytes : inputs) {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // The expected figures come from the input itself, so no fixed numbers are needed.
        const TCliRun want = RunCli({"stats", "--unit", "F", input});
        ASSERT_EQ(want.Code, 0) << want.Err.toStdString();
        const TCliRun converted = RunCli({"convert", "--unit", "F", input, "-o", output});
        ASSERT_EQ(converted.Code, 0) << converted.Err.toStdString();
        QFile out(output);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        const QByteArray written = out.readAll();
        EXPECT_FALSE(written.toLower().contains("inf")) << written.toStdString();
        const TCliRun back = RunCli({"stats", "--unit", "F", output});
        EXPECT_EQ(back.Code, 0) << back.Err.toStdString();
        EXPECT_EQ(back.Out.toStdString(), want.Out.toStdString()) << bytes.toStdString();
        EXPECT_FALSE(back.Out.contains(QLatin1String("inf"))) << back.Out.toStdString();
    }
}

TEST(Cli, EveryCommandExplainsItself)
{
    // The commands as the general help lists them.
    const TCliRun usage = RunCli({"--help"});
    ASSERT_EQ(usage.Code, 0);
    QStringList commands;
    // A command line starts with exactly two spaces and a lowercase word followed by a space or
    // the line end; MultilineOption lets ^ and $ match at every line.
    const QRegularExpression line(QStringLiteral("^  ([a-z]+)( |$)"), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(usage.Out); it.hasNext();)
        commands << it.next().captured(1);
    EXPECT_TRUE(commands.contains("stats") && commands.contains("convert") && commands.contains("report"))
        << usage.Out.toStdString();
    EXPECT_TRUE(usage.Out.contains("exit codes:")) << usage.Out.toStdString();

    // std::as_const keeps the range-for from detaching the implicitly shared list.
    for (const QString& command : std::as_const(commands)) {
        SCOPED_TRACE(command.toStdString());
        const TCliRun help = RunCli({command, "--help"});
        EXPECT_EQ(help.Code, 0) << help.Err.toStdString();
        EXPECT_TRUE(help.Err.isEmpty()) << help.Err.toStdString();
        EXPECT_TRUE(help.Out.startsWith("usage: irthermo-cli " + command)) << help.Out.toStdString();
        EXPECT_TRUE(help.Out.contains("--config FILE")) << help.Out.toStdString();
        EXPECT_TRUE(help.Out.contains("exit codes:\n  0 ")) << help.Out.toStdString();
        // -h, and help asked for among other arguments, and "help COMMAND": the same text,
        // the command not run.
        EXPECT_EQ(RunCli({command, "-o", "/nonexistent/x", "-h"}).Out, help.Out);
        EXPECT_EQ(RunCli({"help", command}).Out, help.Out);
    }
    // The file commands tell their options.
    for (const char* command : {"stats", "convert", "export", "report"}) {
        const TCliRun help = RunCli({command, "--help"});
        EXPECT_TRUE(help.Out.contains("options:\n")) << help.Out.toStdString();
        EXPECT_TRUE(help.Out.contains("--unit C|F")) << help.Out.toStdString();
    }
    EXPECT_TRUE(RunCli({"stats", "--help"}).Out.contains("--format text|csv|json"));
    EXPECT_TRUE(RunCli({"convert", "--help"}).Out.contains("OUT.csv"));

    const TCliRun unknown = RunCli({"help", "frobnicate"});
    // Help for an unknown command is a usage error.
    EXPECT_EQ(unknown.Code, 2);
    EXPECT_TRUE(unknown.Err.contains("unknown command")) << unknown.Err.toStdString();
}

TEST(Cli, VersionIsTheProgramsVersion)
{
    const TCliRun r = RunCli({"--version"});
    EXPECT_EQ(r.Code, 0);
    // The expected text joins the same four IRT_VERSION_* macros with points.
    EXPECT_EQ(r.Out, QStringLiteral("irthermo-cli %1.%2.%3.%4\n")
                         .arg(IRT_VERSION_MAJOR)
                         .arg(IRT_VERSION_MINOR)
                         .arg(IRT_VERSION_PATCH)
                         .arg(IRT_VERSION_BUILD));
}

TEST(Cli, StatsPerFileInEveryFormat)
{
    const QString a = LabFixture("readings_gbk_crlf.lab");
    const QString b = LabFixture("fahrenheit.lab");

    TCliRun r = RunCli({"stats", "--per-file", a, b});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    // Each file's block ends with a blank line before the totals block of both files together.
    EXPECT_EQ(r.Out.toStdString(),
              ("file: " + a + "\nrecords: 5\nunit: ℃\nmin: -3.5\nmax: 100\navg: 29.6\n\n" + "file: " + b
               + "\nrecords: 2\nunit: ℃\nmin: 25.3\nmax: 37\navg: 31.2\n\n" + Stats(2, 7, "-3.5", "100", "30"))
                  .toStdString());

    r = RunCli({"stats", "--format", "csv", "--per-file", "--unit", "F", a, b});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    // -3.5 °C is 25.7 °F and 100 °C is 212 °F. The exact average, shown as 29.6 in Celsius, gives
    // 85.2. The totals row has an empty file column, and 30.01 × 1.8 + 32 = 86.02 prints 86.
    EXPECT_EQ(r.Out.toStdString(), ("file,groups,records,unit,min,max,avg\n" + a + ",1,5,℉,25.7,212,85.2\n" + b
                                    + ",1,2,℉,77.5,98.6,88\n,2,7,℉,25.7,212,86")
                                           .toStdString()
                                       + "\n");
    // Without --per-file: the header and the row of all files.
    r = RunCli({"stats", "--format=csv", a});
    // Without --per-file the one row still starts with an empty file column.
    EXPECT_EQ(r.Out.toStdString(), "file,groups,records,unit,min,max,avg\n,1,5,℃,-3.5,100,29.6\n");

    r = RunCli({"stats", "--format", "json", "--per-file", a, b});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(r.Out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.Out.toStdString();
    EXPECT_EQ(o["groups"].toInt(), 2);
    EXPECT_EQ(o["records"].toInt(), 7);
    EXPECT_EQ(o["unit"].toString(), "℃");
    EXPECT_EQ(o["min"].toDouble(), -3.5);
    EXPECT_EQ(o["max"].toDouble(), 100);
    EXPECT_EQ(o["avg"].toDouble(), 30);
    const QJsonArray files = o["files"].toArray();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[1].toObject()["file"].toString(), b);
    EXPECT_EQ(files[1].toObject()["records"].toInt(), 2);
    EXPECT_EQ(files[1].toObject()["avg"].toDouble(), 31.2);
    EXPECT_EQ(files[1].toObject()["unit"].toString(), "℃");
    // Without --per-file no list.
    r = RunCli({"stats", "--format", "json", a});
    EXPECT_FALSE(QJsonDocument::fromJson(r.Out.toUtf8()).object().contains("files")) << r.Out.toStdString();

    // An unknown format and --format without a value are both usage errors naming the option.
    for (const QStringList& args : {QStringList{"stats", "--format", "xml", a}, QStringList{"stats", a, "--format"}}) {
        r = RunCli(args);
        EXPECT_EQ(r.Code, 2);
        EXPECT_TRUE(r.Out.isEmpty());
        EXPECT_TRUE(r.Err.contains("format")) << r.Err.toStdString();
    }
}

TEST(Cli, StatsCsvAndJsonCarryAnyFileName)
{
    // Quotes, a comma, a backslash and a tab in a file name.
    QTemporaryDir dir;
    const QString name = dir.filePath("a \"b\",c\\d\te.lab");
    ASSERT_TRUE(QFile::copy(LabFixture("fahrenheit.lab"), name));

    TCliRun r = RunCli({"stats", "--per-file", "--format", "json", name});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(r.Out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.Out.toStdString();
    // JSON must escape the quotes, backslash and tab so the name parses back exactly.
    EXPECT_EQ(o["files"].toArray()[0].toObject()["file"].toString(), name);

    r = RunCli({"stats", "--per-file", "--format", "csv", name});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    QString quoted = name;
    quoted.replace("\"", "\"\"");
    // CSV wraps the field in quotes because of the comma and quotes and doubles each inner quote;
    // the backslash and tab pass through, so only quote doubling is applied here.
    EXPECT_TRUE(r.Out.contains("\n\"" + quoted + "\",1,2,")) << r.Out.toStdString();
}

TEST(Cli, ConvertWritesUtf8CsvWithAHeaderRow)
{
    QTemporaryDir dir;
    const QString input = dir.filePath("in.lab");
    QFile in(input);
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    // GBK: a date with a quote, a time with a blank inside, a text that is not ASCII.
    in.write("2024-04-03,14:05:33,77.5,0.95,\xA8\x48\r\n\"x\",14:05 34,98.6,0.9,\xA8\x48\r\n"
             "\xD6\xD0,t,1e2,1.00,\xA1\xE6\r\n");
    in.close();
    const QString output = dir.filePath("out.CSV"); // the extension in any case
    ASSERT_TRUE(LocaleInstalled("de_DE.UTF-8")) << LocaleMissing("de_DE.UTF-8");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "de_DE.UTF-8"); // a comma as decimal separator changes nothing here
    const QString config = dir.filePath("Config.ini");
    WriteCliConfig(config, 0);

    TCliRun r = RunCliProcess({"convert", input, "-o", output}, config, env);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    QFile out(output);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The settings keep Celsius, so 77.5 and 98.6 become 25.3 and 37, while Ems keeps its text
    // "1.00". The quoted date "x" gains doubled quotes inside a quoted field. The File column
    // holds only the input's base name.
    EXPECT_EQ(out.readAll().toStdString(), "Date,Time,MeaValue,Ems,Unit,File\r\n"
                                           "2024-04-03,14:05:33,25.3,0.95,℃,in.lab\r\n"
                                           "\"\"\"x\"\"\",14:05 34,37,0.9,℃,in.lab\r\n"
                                           "中,t,100,1.00,℃,in.lab\r\n");
    out.close();

    r = RunCliProcess({"convert", "--unit", "F", input, "-o", output}, config, env);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // With --unit F the first two values stay as read and the third, 1e2, becomes 212.
    EXPECT_TRUE(out.readAll().endsWith(
        ",77.5,0.95,℉,in.lab\r\n\"\"\"x\"\"\",14:05 34,98.6,0.9,℉,in.lab\r\n中,t,212,1.00,℉,in.lab\r\n"));
    out.close();

    // A bad input or an output that cannot be written leaves the old file as it was.
    r = RunCli({"convert", input, LabFixture("no_commas.lab"), "-o", output});
    EXPECT_EQ(r.Code, 1);
    r = RunCli({"convert", input, "-o", dir.filePath("no/such/folder/x.csv")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("No such file or directory")) << r.Err.toStdString();
    const QString fullDevice = dir.filePath("full");
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(fullDevice, DeviceNodes::TKind::Full));
    const QString full = dir.filePath("full.csv");
    // The link's .csv name makes convert write CSV while every write lands on the full device.
    ASSERT_TRUE(QFile::link(fullDevice, full));
    r = RunCli({"convert", input, "-o", full});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("No space left on device")) << r.Err.toStdString();
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The file still holds the --unit F output of the second run, so none of the three failures
    // replaced or truncated it.
    EXPECT_TRUE(out.readAll().startsWith("Date,Time,MeaValue,Ems,Unit,File\r\n2024-04-03,14:05:33,77.5,0.95,℉,in.lab"));
}

} // namespace
