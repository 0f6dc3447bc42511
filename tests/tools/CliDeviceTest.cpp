// irthermo-cli ports, record and import against the simulator over a pseudo-terminal: the values
// the simulator sent in OUT.lab, "ATU" at the end, a kill -9 that loses no written reading,
// Ctrl+C and SIGTERM, refused ports and files, and an import cut short.

#include "data/core/LabFile.h"
#include "data/core/MeasureTable.h"
#include "support/CliRunner.h"
#include "support/DeviceNodes.h"
#include "support/SimulatorProcess.h"
#include "support/TestHelpers.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr int SimPort = 20;

class CliDeviceTest : public testing::Test
{
protected:
    // A simulator with COM20 mapped to its link in a Config.ini that makes COM20 the port and
    // sets the alarm thresholds.
    std::unique_ptr<TSimulatorProcess> StartSim(const QStringList& options = {})
    {
        QFile ini(Config());
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Pyrmo]\r\nSerialPort=20\r\nTempUnit=0\r\nHighTempAlarm=21\r\nLowTempAlarm=20.2\r\n");
        ini.close();
        auto sim = std::make_unique<TSimulatorProcess>(options);
        if (!sim->Start()) {
            ADD_FAILURE() << sim->Error().toStdString();
            return nullptr;
        }
        sim->MapComPort(SimPort, Config());
        return sim;
    }

    // COM21 names an adapter that is not plugged in (the simulator's [SerialPorts] section is
    // the last one of Config.ini).
    void MapMissingCom21() const
    {
        QFile ini(Config());
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("COM21=/nonexistent/irthermo-adapter\r\n");
    }

    QString Config() const { return FDir.filePath("Config.ini"); }
    QString Out() const { return FDir.filePath("out.lab"); }

    TCliRun Run(const QStringList& args, int timeoutMs = 60000) const
    {
        return RunCliProcess(args, Config(), QProcessEnvironment(), {}, timeoutMs);
    }

    // Starts irthermo-cli in the background.
    void Start(QProcess& p, const QStringList& args) const
    {
        p.start(QStringLiteral(IRT_BIN_DIR "/irthermo-cli"), QStringList{"--config", Config()} + args);
        ASSERT_TRUE(p.waitForStarted());
    }

    // The readings of Out() as the program opens them (Celsius), with the complete lines only.
    QList<double> OutValues(TLabFile::TOpenResult* result = nullptr) const
    {
        TMeasureTable table;
        const TLabFile::TOpenResult r = TLabFile::Open(Out(), table, TMeasureTable::Celsius);
        if (result)
            *result = r;
        QList<double> values;
        for (int i = 0; i < table.RecordCount(); ++i)
            values << table.MeaValue(i);
        return values;
    }

    QTemporaryDir FDir;
};

TEST_F(CliDeviceTest, RecordFiveReadingsHoldsTheSimulatorsValuesAlarmsAndEndsWithAtu)
{
    auto sim = StartSim({"--profile", "ramp", "--value", "20", "--step", "0.5"});
    ASSERT_TRUE(sim);
    const TCliRun r = Run({"record", "--count", "5", "--interval", "2", "-o", Out()});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    // The simulator logs what it read a moment after the recorder has gone.
    ASSERT_TRUE(ProcessEventsUntil([&] { return sim->Commands().contains(QStringLiteral("ATU")); }, 5000));
    EXPECT_EQ(OutValues(), sim->SentReadings().mid(0, 5));
    EXPECT_EQ(OutValues(), (QList<double>{20.0, 20.5, 21.0, 21.5, 22.0}));
    const QStringList commands = sim->Commands();
    EXPECT_EQ(commands.value(0), QStringLiteral("ATQ"));
    EXPECT_EQ(commands.last(), QStringLiteral("ATU"));
    EXPECT_EQ(commands.count(QStringLiteral("ATU")), 1);
    // Each line as the data view saves it: date, time, value, emissivity, unit.
    QFile file(Out());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    TLabFile::TLabLine line;
    ASSERT_TRUE(TLabFile::ParseLine(QString::fromUtf8(bytes.left(bytes.indexOf('\r'))), line));
    EXPECT_EQ(line.Ems, QStringLiteral("0.95"));
    EXPECT_FALSE(line.Fahrenheit);
    EXPECT_TRUE(QDate::fromString(line.Date, QStringLiteral("yyyy-MM-dd")).isValid()) << line.Date.toStdString();
    // Thresholds 20.2 and 21: 20.0 is low, 21.5 and 22.0 are high; not a terminal, no progress.
    EXPECT_EQ(r.Err.count(QStringLiteral("ALARM")), 3) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("ALARM low: 20.0 \u2103 < 20.2 \u2103"))) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("ALARM high: 21.5 \u2103 > 21.0 \u2103"))) << r.Err.toStdString();
    EXPECT_FALSE(r.Err.contains(QStringLiteral("readings, last"))) << r.Err.toStdString();
}

// A killed recorder leaves every reading it had taken, each on a complete line. The session
// takes a reply on the framing tick after it came in, so only the last reply the simulator
// sent can still have been on its way.
TEST_F(CliDeviceTest, KillNineLeavesEveryTakenReadingOnDisk)
{
    auto sim = StartSim({"--profile", "ramp", "--value", "30", "--step", "1"});
    ASSERT_TRUE(sim);
    QProcess p;
    Start(p, {"record", "--interval", "2", "-o", Out()});
    ASSERT_TRUE(ProcessEventsUntil([&] { return sim->SentReadings().size() >= 4; }, 20000));
    p.kill(); // SIGKILL
    ASSERT_TRUE(p.waitForFinished(5000));
    const QList<double> sent = sim->SentReadings();
    TLabFile::TOpenResult opened;
    const QList<double> kept = OutValues(&opened);
    ASSERT_TRUE(opened.Ok()) << opened.ErrorText.toStdString();
    EXPECT_GE(kept.size(), sent.size() - 1) << sent.size();
    EXPECT_EQ(kept, sent.mid(0, kept.size()));
    QFile file(Out());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith("\r\n"));
    EXPECT_FALSE(sim->Commands().contains(QStringLiteral("ATU")));
}

TEST_F(CliDeviceTest, CtrlCAndSigtermStopWithAtuAndKeepTheReadings)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        QFile::remove(Out());
        auto sim = StartSim();
        ASSERT_TRUE(sim);
        QProcess p;
        Start(p, {"record", "--interval", "2", "-o", Out()});
        ASSERT_TRUE(ProcessEventsUntil([&] { return sim->SentReadings().size() >= 2; }, 20000)) << signal;
        ::kill(pid_t(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(10000)) << signal;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(p.exitCode(), 0) << signal << p.readAllStandardError().toStdString();
        ASSERT_TRUE(ProcessEventsUntil([&] { return sim->Commands().contains(QStringLiteral("ATU")); }, 5000))
            << signal;
        EXPECT_EQ(sim->Commands().last(), QStringLiteral("ATU")) << signal;
        // Stopping frames the reply still waiting: every reading answered is kept.
        const QList<double> kept = OutValues();
        EXPECT_GE(kept.size(), sim->SentReadings().size() - 1) << signal;
        EXPECT_GE(kept.size(), 1) << signal;
    }
}

TEST_F(CliDeviceTest, ALineThatDiesEndsTheRecordWithTheReasonAndTheReadingsKept)
{
    // The line vanishes on the sixth command: ATQ and four "ATR" answered, the fifth "ATR" not.
    auto sim = StartSim({"--profile", "ramp", "--value", "40", "--step", "1", "--close-after", "6"});
    ASSERT_TRUE(sim);
    const TCliRun r = Run({"record", "--interval", "2", "-o", Out()});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("the connection to the thermometer on COM20 (") + sim->LinkPath()
                               + QStringLiteral(") was lost")))
        << r.Err.toStdString();
    // Every reply that arrived complete is kept, the last one too: nothing comes behind it.
    const QList<double> sent = sim->SentReadings();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(OutValues(), sent);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("the 4 readings taken so far are in ") + Out())) << r.Err.toStdString();
}

// A thermometer that never answers is said once and the record goes on to its end; having
// taken no reading, it fails and keeps no empty file. So does a record stopped by SIGTERM
// before its first reading.
TEST_F(CliDeviceTest, ASilentThermometerIsSaidOnceAndARecordWithoutAReadingFails)
{
    auto sim = StartSim({"--no-answer"});
    ASSERT_TRUE(sim);
    const TCliRun r = Run({"record", "--duration", "9", "--interval", "2", "-o", Out()});
    EXPECT_EQ(r.Code, 1) << r.Err.toStdString();
    EXPECT_EQ(r.Err.count(QStringLiteral("no answer from the thermometer on COM20 (") + sim->LinkPath() + ")"), 1)
        << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("irthermo-cli record: no reading was taken"))) << r.Err.toStdString();
    EXPECT_FALSE(QFile::exists(Out()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return sim->Commands().contains(QStringLiteral("ATU")); }, 5000));
    EXPECT_EQ(sim->Commands().count(QStringLiteral("ATR")), 4);
    EXPECT_EQ(sim->Commands().last(), QStringLiteral("ATU"));

    const qsizetype asked = sim->Commands().count(QStringLiteral("ATR"));
    QProcess p;
    Start(p, {"record", "--interval", "2", "-o", Out()});
    ASSERT_TRUE(ProcessEventsUntil([&] { return sim->Commands().count(QStringLiteral("ATR")) > asked; }, 10000));
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("irthermo-cli record: no reading was taken"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(Out()));
}

TEST_F(CliDeviceTest, RecordForADurationStopsOnTime)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    const TCliRun r = Run({"record", "--duration", "5s", "--interval", "2", "-o", Out()});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    ASSERT_TRUE(ProcessEventsUntil([&] { return sim->Commands().contains(QStringLiteral("ATU")); }, 5000));
    const QList<TSimulatorProcess::TLogEntry> log = sim->Log();
    qint64 atq = -1;
    qint64 atu = -1;
    for (const TSimulatorProcess::TLogEntry& e : log) {
        if (e.Kind == QLatin1String("CMD") && e.Text == QLatin1String("ATQ"))
            atq = e.ElapsedMs;
        if (e.Kind == QLatin1String("CMD") && e.Text == QLatin1String("ATU"))
            atu = e.ElapsedMs;
    }
    ASSERT_GE(atq, 0);
    ASSERT_GE(atu, 0);
    EXPECT_NEAR(double(atu - atq), 5000.0, 1500.0);
    EXPECT_GE(OutValues().size(), 1);
}

TEST_F(CliDeviceTest, PortsListsTheMappedLinkAndAMissingDevice)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    MapMissingCom21();
    const TCliRun r = Run({"ports"});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    const QStringList lines = r.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("COM20   ") + sim->LinkPath())) << r.Out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("COM21   /nonexistent/irthermo-adapter (not connected)")))
        << r.Out.toStdString();
}

TEST_F(CliDeviceTest, BadPortsAndCommandLinesAreRefusedWithTheReason)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    MapMissingCom21();
    const QString out = Out();
    const struct
    {
        QStringList args;
        int code;
        const char* message;
    } cases[] = {
        {{"record", "--port", "21", "--count", "1", "-o", out}, 1, "Cannot open COM21 (/nonexistent/irthermo-adapter)"},
        {{"import", "--port", "COM21", "-o", out}, 1, "Cannot open COM21 (/nonexistent/irthermo-adapter)"},
        {{"record", "--port", "400", "-o", out}, 1, "COM400 has no device"},
        {{"record", "--port", "abc", "-o", out}, 2, "--port needs a port number"},
        {{"record", "--count", "5"}, 2, "no output file"},
        {{"record", "--interval", "1", "-o", out}, 2, "--interval needs whole seconds from 2 to 9999"},
        {{"record", "--count", "0", "-o", out}, 2, "--count needs a number"},
        {{"record", "--duration", "5x", "-o", out}, 2, "--duration needs a time"},
        {{"record", "--count", "3", "--duration", "1m", "-o", out}, 2, "either --count or --duration"},
        {{"import", "--bogus", "-o", out}, 2, "unknown option \"--bogus\""},
        {{"ports", "extra"}, 2, "unexpected argument \"extra\""},
    };
    for (const auto& c : cases) {
        const TCliRun r = Run(c.args);
        EXPECT_EQ(r.Code, c.code) << c.args.join(' ').toStdString() << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(QLatin1String(c.message))) << r.Err.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << c.args.join(' ').toStdString();
    }
    // The thermometer heard none of it.
    EXPECT_TRUE(sim->Commands().isEmpty()) << sim->Commands().join(' ').toStdString();
}

TEST_F(CliDeviceTest, AnExistingOutputIsNeverWrittenOver)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    const QByteArray earlier = "2026-01-02,10:00:00,25.3,0.95,C\r\n";
    for (const char* command : {"record", "import"}) {
        QFile file(Out());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(earlier);
        file.close();
        const TCliRun r = Run({command, "-o", Out()});
        EXPECT_EQ(r.Code, 1) << command;
        EXPECT_TRUE(r.Err.contains(QStringLiteral("exists already"))) << r.Err.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), earlier) << command;
    }
    EXPECT_TRUE(sim->Commands().isEmpty()) << sim->Commands().join(' ').toStdString();
}

// A pipe, standard output or a device is written into, reading by reading, and stays what it
// is; a device that takes no byte is a failure with the reason.
TEST_F(CliDeviceTest, RecordAndImportWriteIntoAPipeStandardOutputOrADevice)
{
    auto sim = StartSim({"--profile", "ramp", "--value", "20", "--step", "0.5"});
    ASSERT_TRUE(sim);
    const QString fifo = FDir.filePath("pipe");
    const QString stdoutLink = FDir.filePath("stdout");
    const QString full = FDir.filePath("full");
    ASSERT_TRUE(DeviceNodes::MakeFifo(fifo));
    ASSERT_TRUE(DeviceNodes::MakeStdoutLink(stdoutLink));
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(full, DeviceNodes::TKind::Full));
    const auto values = [](const QString& file) {
        TMeasureTable table;
        TLabFile::Open(file, table, TMeasureTable::Celsius);
        QList<double> read;
        for (int i = 0; i < table.RecordCount(); ++i)
            read << table.MeaValue(i);
        return read;
    };
    {
        DeviceNodes::TFifoReader reader(fifo);
        const TCliRun r = Run({"record", "--count", "2", "--interval", "2", "-o", fifo});
        writeBytes(Out(), reader.Finish());
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
        EXPECT_EQ(values(Out()), (QList<double>{20.0, 20.5}));
    }
    // Standard output a pipe, as in "irthermo-cli import -o /dev/stdout | ...".
    TCliRun r;
    {
        DeviceNodes::TFifoReader reader(fifo);
        r = RunCliProcess({"import", "-o", stdoutLink}, Config(), QProcessEnvironment(), fifo);
        writeBytes(Out(), reader.Finish());
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
        const QList<double> stored = sim->SentStoredReadings(); // the record's readings first
        ASSERT_GE(stored.size(), 80);
        EXPECT_EQ(values(Out()), stored.mid(stored.size() - 80));
    }

    r = Run({"record", "--count", "1", "--interval", "2", "-o", full});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("cannot write %1: No space left on device").arg(full)))
        << r.Err.toStdString();
    struct stat st
    {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat(QFile::encodeName(full).constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(CliDeviceTest, ImportWritesTheEightyStoredReadings)
{
    auto sim = StartSim(
        {"--profile", "ramp", "--value", "-5", "--step", "0.5", "--chunk", "100", "--chunk-delay", "20"});
    ASSERT_TRUE(sim);
    const TCliRun r = Run({"import", "--port", "20", "-o", Out()});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    const QList<double> stored = sim->SentStoredReadings();
    ASSERT_EQ(stored.size(), 80);
    EXPECT_EQ(stored.first(), -5.0);
    EXPECT_EQ(OutValues(), stored);
    EXPECT_EQ(sim->Commands(), QStringList{"ATP"});
}

// The block stops half way: the complete records that arrived are kept, the command fails.
TEST_F(CliDeviceTest, AnImportCutShortKeepsWhatArrivedAndFails)
{
    const struct
    {
        QStringList options;
        const char* message;
    } cases[] = {
        // The line vanishes after "ATP" and 32 records and a half.
        {{"--hang-up-after-bytes", "200", "--chunk", "50", "--chunk-delay", "50"}, "was lost"},
        // The thermometer sends 32 records and a half, then nothing.
        {{"--memory-cut", "200"}, "no answer from the thermometer on COM20"},
    };
    for (const auto& c : cases) {
        QFile::remove(Out());
        auto sim = StartSim(QStringList{"--profile", "ramp", "--value", "10", "--step", "1"} + c.options);
        ASSERT_TRUE(sim);
        const TCliRun r = Run({"import", "-o", Out()});
        EXPECT_EQ(r.Code, 1) << c.message;
        EXPECT_TRUE(r.Err.contains(QLatin1String(c.message))) << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(QStringLiteral("32 of 80 stored readings arrived"))) << r.Err.toStdString();
        const QList<double> kept = OutValues();
        ASSERT_EQ(kept.size(), 32) << c.message;
        EXPECT_EQ(kept, sim->SentStoredReadings().mid(0, 32)) << c.message;
    }
}

} // namespace
