#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// Runs the thermometer simulator (IRT_BIN_DIR/irthermo-sim) on a link in a temporary folder
// for one test, and reads back what it received.
//
//   TSimulatorProcess sim({"--value", "23.5"});
//   ASSERT_TRUE(sim.Start()) << sim.Error();
//   sim.MapComPort(42);                 // COM42 -> the link, in Config.ini's [SerialPorts]
//   ... open COM42, send "ATR" ...
//   ASSERT_TRUE(sim.WaitForCommands(1));
//   EXPECT_EQ(sim.Commands(), QStringList{"ATR"});
//
// The simulator is stopped by the destructor and also stops by itself when the test program
// ends (it watches this process), so no test leaves it behind.
class TSimulatorProcess
{
public:
    struct TLogEntry
    {
        qint64 ElapsedMs = 0; // since the simulator started
        QString Time;         // wall clock, HH:mm:ss.zzz
        QString Kind;         // START, CMD, SENT, JUNK, CLOSE, STOP, ...
        QString Text;         // bytes as the simulator escapes them (\xNN for non-printables)
    };

    // Simulator options besides --link and --log (see irthermo-sim --help).
    explicit TSimulatorProcess(const QStringList& options = {});
    ~TSimulatorProcess();
    TSimulatorProcess(const TSimulatorProcess&) = delete;
    TSimulatorProcess& operator=(const TSimulatorProcess&) = delete;

    // Starts the simulator and waits until it has printed its slave's path.
    bool Start(int timeoutMs = 10000);
    // Why Start failed, with what the simulator wrote to its log.
    QString Error() const { return FError; }

    QString LinkPath() const { return FLinkPath; }
    QString SlavePath() const { return FSlavePath; }
    QString LogPath() const { return FLogPath; }

    // Writes "COM<number>=<link>" into section "SerialPorts" of iniFile
    // (AppPaths::ConfigFile() when empty).
    void MapComPort(int number, const QString& iniFile = {}) const;

    QList<TLogEntry> Log() const;
    // The commands received so far, in order.
    QStringList Commands() const;
    // The readings it answered "ATR" with so far, in order, in degrees.
    QList<double> SentReadings() const;
    // The stored readings of its "ATP" reply (the pieces it sent joined), in degrees; for a
    // simulator that was asked for nothing else.
    QList<double> SentStoredReadings() const;
    // The same for link number `link` (1 for the first) of a simulator given several --link
    // options, whose log lines carry the number ("CMD[2]").
    QStringList Commands(int link) const;
    QList<double> SentReadings(int link) const;
    // Pumps the event loop until `count` commands have been received or the time is up.
    bool WaitForCommands(int count, int timeoutMs = 5000) const;

    bool IsRunning() const;
    qint64 ProcessId() const { return FProcess.processId(); }
    // Waits for the simulator to end by itself (e.g. after closing the line).
    bool WaitForExit(int timeoutMs = 5000);
    // SIGTERM, then SIGKILL if it does not end.
    void Stop();
    int ExitCode() const { return FProcess.exitCode(); }

private:
    QStringList FOptions;
    QTemporaryDir FDir;
    QProcess FProcess;
    QString FLinkPath;
    QString FLogPath;
    QString FSlavePath;
    QString FError;
};

// Points AppPaths::ConfigFile() at a "Config.ini" in a temporary folder while it lives.
class TTemporaryConfig
{
public:
    TTemporaryConfig();
    ~TTemporaryConfig();
    TTemporaryConfig(const TTemporaryConfig&) = delete;
    TTemporaryConfig& operator=(const TTemporaryConfig&) = delete;
    QString FileName() const { return FFileName; }
    QString Dir() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    QString FFileName;
};

// Pumps the event loop until `done` returns true or the time is up; returns `done()`.
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000);
