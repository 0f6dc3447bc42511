// irthermo-cli record on several thermometers at once, each a simulator on a pseudo-terminal: a
// file per port in the folder given, each holding its own thermometer's readings in order; a
// port that fails (does not open, stays silent, loses its line) leaves the others going and the
// exit code says so; --resume waits for an unplugged one. And the simulator's several links.
// The runs pass their seconds in a tenth of the time (--tick-ms 100).

#include "data/core/LabFile.h"
#include "data/core/MeasureTable.h"
#include "support/CliRunner.h"
#include "support/SimulatorProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int FirstPort = 40;

class CliMultiRecordTest : public testing::Test
{
protected:
    void SetUp() override
    {
        QFile ini(Config());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Pyrmo]\r\nTempUnit=0\r\nHighTempAlarm=320\r\nLowTempAlarm=-50\r\n");
    }

    // Simulator i on COM<FirstPort + i>: a ramp from 100 * (i + 1) in steps of 1, so that no
    // two thermometers ever give the same value.
    TSimulatorProcess* AddSim(const QStringList& faults = {})
    {
        const int i = int(FSims.size());
        auto sim = std::make_unique<TSimulatorProcess>(
            QStringList{"--profile", "ramp", "--value", QString::number(100 * (i + 1)), "--step", "1"} + faults);
        if (!sim->Start()) {
            ADD_FAILURE() << sim->Error().toStdString();
            return nullptr;
        }
        sim->MapComPort(FirstPort + i, Config());
        FSims.push_back(std::move(sim));
        return FSims.back().get();
    }

    QString Config() const { return FDir.filePath("Config.ini"); }
    QString OutDir() const { return FDir.filePath("out") + QLatin1Char('/'); }

    TCliRun Record(const QStringList& args) const
    {
        return RunCliProcess(QStringList{"record", "--interval", "2", "--tick-ms", "100", "-o", OutDir()} + args,
                             Config());
    }

    // The readings of a file as the program opens them, in Celsius.
    static QList<double> Values(const QString& file)
    {
        TMeasureTable table;
        TLabFile::Open(file, table, TMeasureTable::Celsius);
        QList<double> values;
        for (int i = 0; i < table.RecordCount(); ++i)
            values << table.MeaValue(i);
        return values;
    }

    QTemporaryDir FDir;
    std::vector<std::unique_ptr<TSimulatorProcess>> FSims;
};

// One, two and four thermometers: each file holds exactly what its thermometer sent, in order, and
// the files opened together give one data group per port.
TEST_F(CliMultiRecordTest, EachThermometerKeepsItsOwnReadingsInItsOwnFile)
{
    for (const int count : {1, 2, 4}) {
        FSims.clear();
        QDir(OutDir()).removeRecursively();
        QStringList ports;
        QStringList files;
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(AddSim());
            ports << "--port" << QStringLiteral("%1:T%2").arg(FirstPort + i).arg(i);
            files << OutDir() + QStringLiteral("COM%1-T%2.lab").arg(FirstPort + i).arg(i);
        }
        const TCliRun r = Record(ports + QStringList{"--count", "4"});
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
        EXPECT_EQ(QDir(OutDir()).entryList(QDir::Files).size(), count);
        TMeasureTable together;
        for (int i = 0; i < count; ++i) {
            TSimulatorProcess& sim = *FSims[size_t(i)];
            ASSERT_TRUE(ProcessEventsUntil([&] { return sim.Commands().contains(QStringLiteral("ATU")); }));
            const double first = 100.0 * (i + 1);
            EXPECT_EQ(Values(files[i]), (QList<double>{first, first + 1, first + 2, first + 3}))
                << files[i].toStdString();
            EXPECT_EQ(Values(files[i]), sim.SentReadings().mid(0, 4));
            EXPECT_EQ(sim.Commands().last(), QStringLiteral("ATU"));
            const TLabFile::TOpenResult opened = TLabFile::Open(files[i], together, TMeasureTable::Celsius);
            ASSERT_TRUE(opened.Ok()) << opened.ErrorText.toStdString();
            EXPECT_EQ(opened.Group, i);
        }
        ASSERT_EQ(together.RecordCount(), 4 * count);
        for (int rec = 0; rec < together.RecordCount(); ++rec)
            EXPECT_EQ(int(together.MeaValue(rec)) / 100, together.DataGroupIndex(rec) + 1) << rec;
        // Alarm lines name their port: the fourth thermometer reads 400 and more, above 320.
        EXPECT_EQ(r.Err.count(QStringLiteral("ALARM high:")), count == 4 ? 4 : 0) << r.Err.toStdString();
        if (count == 4) {
            EXPECT_TRUE(r.Err.contains(QStringLiteral("ALARM high: 400.0 \u2103 > 320.0 \u2103 at ")))
                << r.Err.toStdString();
        }
        EXPECT_EQ(r.Err.count(QStringLiteral(" on COM43 T3\n")), count == 4 ? 4 : 0) << r.Err.toStdString();
    }
}

// A port that fails says why and ends alone; the others record to their end. Exit code 3 when
// some failed, 1 when all did.
TEST_F(CliMultiRecordTest, APortThatFailsLeavesTheOthersGoingAndTheExitCodeSaysSo)
{
    const struct
    {
        QStringList faults; // of the second thermometer; none: its port names no device
        const char* message;
        bool keepsReadings;
    } cases[] = {
        {{"--no-answer"}, "no reading was taken on COM41 (", false},
        // Unplugged after ATQ and two readings, for good.
        {{"--close-after", "4"}, "the 2 readings taken so far are in ", true},
        {{}, "Cannot open COM41", false},
    };
    for (const auto& c : cases) {
        FSims.clear();
        QDir(OutDir()).removeRecursively();
        ASSERT_TRUE(AddSim());
        if (c.faults.isEmpty()) {
            QFile ini(Config());
            ASSERT_TRUE(ini.open(QIODevice::Append));
            ini.write("COM41=/nonexistent/irthermo-adapter\r\n");
        } else {
            ASSERT_TRUE(AddSim(c.faults));
        }
        const TCliRun r = Record({"--port", "40", "--port", "41", "--duration", "15"});
        EXPECT_EQ(r.Code, 3) << c.message << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(QLatin1String(c.message))) << r.Err.toStdString();
        const QList<double> good = Values(OutDir() + "COM40.lab");
        EXPECT_GE(good.size(), 3) << c.message;
        EXPECT_EQ(good, FSims[0]->SentReadings().mid(0, good.size())) << c.message;
        EXPECT_EQ(QFile::exists(OutDir() + "COM41.lab"), c.keepsReadings) << c.message;
        if (c.keepsReadings) {
            EXPECT_EQ(Values(OutDir() + "COM41.lab"), (QList<double>{200, 201})) << c.message;
        }
        EXPECT_TRUE(r.Err.contains(QStringLiteral("COM40: %1 readings in ").arg(good.size()))) << r.Err.toStdString();
    }
    // Every port failing is a failure.
    FSims.clear();
    QDir(OutDir()).removeRecursively();
    ASSERT_TRUE(AddSim({"--no-answer"}));
    ASSERT_TRUE(AddSim({"--no-answer"}));
    const TCliRun r = Record({"--port", "40", "--port", "41", "--duration", "7"});
    EXPECT_EQ(r.Code, 1) << r.Err.toStdString();
    EXPECT_EQ(QDir(OutDir()).entryList(QDir::Files), QStringList()) << r.Err.toStdString();
}

// SIGTERM (as Ctrl+C) stops every port as its end does: "ATU" to each thermometer, every reading
// kept, exit code 0.
TEST_F(CliMultiRecordTest, SigtermStopsEveryPortWithAtuAndKeepsTheReadings)
{
    ASSERT_TRUE(AddSim());
    ASSERT_TRUE(AddSim());
    QProcess p;
    p.start(QStringLiteral(IRT_BIN_DIR "/irthermo-cli"), {"--config", Config(), "record", "--port", "40", "--port",
                                                          "41", "--interval", "2", "--tick-ms", "100", "-o", OutDir()});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return FSims[0]->SentReadings().size() >= 2 && FSims[1]->SentReadings().size() >= 2; }, 20000));
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    for (int i = 0; i < 2; ++i) {
        TSimulatorProcess& sim = *FSims[size_t(i)];
        ASSERT_TRUE(ProcessEventsUntil([&] { return sim.Commands().contains(QStringLiteral("ATU")); })) << i;
        const QList<double> kept = Values(OutDir() + QStringLiteral("COM%1.lab").arg(FirstPort + i));
        EXPECT_GE(kept.size(), sim.SentReadings().size() - 1) << i;
        EXPECT_EQ(kept, sim.SentReadings().mid(0, kept.size())) << i;
    }
}

// With --resume a thermometer unplugged for a while goes on into the same file, from the reading
// where it stopped, and the other one never noticed.
TEST_F(CliMultiRecordTest, ResumeWaitsForAnUnpluggedThermometerWhileTheOtherGoesOn)
{
    ASSERT_TRUE(AddSim());
    ASSERT_TRUE(AddSim({"--unplug-after", "4", "--unplug-for", "0.5"}));
    const TCliRun r = Record({"--port", "40", "--port", "41", "--duration", "30", "--resume"});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("on COM41 (%1) was lost; waiting for it").arg(FSims[1]->LinkPath())))
        << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("COM41 (%1) is back").arg(FSims[1]->LinkPath()))) << r.Err.toStdString();
    const QList<double> resumed = Values(OutDir() + "COM41.lab");
    ASSERT_GE(resumed.size(), 5);
    for (qsizetype i = 0; i < resumed.size(); ++i)
        EXPECT_EQ(resumed[i], 200.0 + double(i)) << i;
    const QList<double> other = Values(OutDir() + "COM40.lab");
    EXPECT_GT(other.size(), resumed.size());
    EXPECT_EQ(other, FSims[0]->SentReadings().mid(0, other.size()));
}

TEST_F(CliMultiRecordTest, BadPortListsAndTakenFilesAreRefusedBeforeAThermometerHearsAnything)
{
    ASSERT_TRUE(AddSim());
    ASSERT_TRUE(AddSim());
    ASSERT_TRUE(QDir().mkpath(OutDir()));
    QFile taken(OutDir() + "COM41-Cold room.lab");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("2026-01-02,10:00:00,25.3,0.95,C\r\n");
    taken.close();
    const QString file = FDir.filePath("one.lab");
    const struct
    {
        QStringList args;
        int code;
        const char* message;
    } cases[] = {
        {{"--port", "40", "--port", "41", "-o", file}, 2, "several ports need a folder as the output"},
        {{"--port", "40", "--port", "COM40:Oven"}, 2, "COM40 is given twice"},
        {{"--port", "40:../up"}, 2, "--port 40:../up: a label holds letters"},
        {{"--port", "40:"}, 2, "--port 40:: a label holds letters"},
        {{"--port", "40", "--port", "41:Cold room"}, 1, "COM41-Cold room.lab exists already"},
    };
    for (const auto& c : cases) {
        const TCliRun r = Record(c.args);
        EXPECT_EQ(r.Code, c.code) << c.message << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(QLatin1String(c.message))) << r.Err.toStdString();
        EXPECT_FALSE(QFile::exists(file));
    }
    EXPECT_EQ(QDir(OutDir()).entryList(QDir::Files), QStringList{"COM41-Cold room.lab"});
    for (const auto& sim : FSims)
        EXPECT_TRUE(sim->Commands().isEmpty()) << sim->Commands().join(' ').toStdString();
}

// Writes a command to a pseudo-terminal and reads `length` bytes of its answer.
QByteArray Ask(const QString& path, const QByteArray& command, int length)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return "cannot open";
    QByteArray answer;
    if (::write(fd, command.constData(), size_t(command.size())) == command.size()) {
        for (int tries = 0; tries < 50 && answer.size() < length; ++tries) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buf[64];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n > 0)
                    answer.append(buf, n);
            }
        }
    }
    ::close(fd);
    return answer;
}

// One simulator, three links: each answers as a thermometer of its own (its own readings, the
// spread apart), and a fault that closes one line leaves the others answering.
TEST_F(CliMultiRecordTest, TheSimulatorsSeveralLinksEachAnswerAsAThermometer)
{
    const QString second = FDir.filePath("second.tty");
    const QString third = FDir.filePath("third.tty");
    TSimulatorProcess sim({"--link", second, "--link", third, "--spread", "10", "--profile", "ramp", "--value", "20",
                           "--step", "1", "--close-after", "4"});
    ASSERT_TRUE(sim.Start()) << sim.Error().toStdString();
    const QStringList links{sim.LinkPath(), second, third};
    // Each link counts its own readings: the first reading of each, then the second.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Ask(links[i], "ATR", 9),
                      QByteArray("ATR  ") + QByteArray::number(200 + 100 * i + 10 * round) + "_")
                << i << " " << round;
    EXPECT_EQ(Ask(second, "ATA", 16).left(3), QByteArray("ATA"));
    // Its fourth command closes the second link, and only it.
    EXPECT_EQ(Ask(second, "ATR", 9), QByteArray());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !QFile::exists(second); }));
    EXPECT_EQ(Ask(third, "ATR", 9), QByteArray("ATR  420_"));
    EXPECT_EQ(sim.Commands(2), (QStringList{"ATR", "ATR", "ATA", "ATR"}));
    // The simulator logs a reply a moment after it went out.
    EXPECT_TRUE(ProcessEventsUntil([&] {
        return sim.SentReadings(3) == QList<double>{40, 41, 42};
    })) << sim.SentReadings(3).size();
    EXPECT_TRUE(sim.IsRunning());
    const QStringList kinds = [&] {
        QStringList k;
        for (const TSimulatorProcess::TLogEntry& e : sim.Log())
            k << e.Kind;
        return k;
    }();
    EXPECT_TRUE(kinds.contains(QStringLiteral("CLOSE[2]"))) << kinds.join(' ').toStdString();
    EXPECT_TRUE(kinds.contains(QStringLiteral("START[3]"))) << kinds.join(' ').toStdString();
}

} // namespace
