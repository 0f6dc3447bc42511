/*
 * Runs irthermo-sim for one test and reads back what it did. Start launches it with a link and a
 * log path in a temporary folder owned by the object, then takes the slave terminal's path from
 * the first line the simulator prints. Log parses the log file on every call, and Commands,
 * SentReadings and SentStoredReadings filter and decode its entries. ProcessEventsUntil is the
 * polling loop behind the waits. TTemporaryConfig redirects the config file for the life of the
 * object.
 */
#include "SimulatorProcess.h"

#include "common/AppPaths.h"
#include "settings/core/IniFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // done is checked before the deadline, so a condition that is already true returns true even
    // with a timeout of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

TSimulatorProcess::TSimulatorProcess(const QStringList& options) : FOptions(options)
{
    FLinkPath = FDir.filePath(QStringLiteral("irthermo-sim.tty"));
    FLogPath = FDir.filePath(QStringLiteral("irthermo-sim.log"));
}

TSimulatorProcess::~TSimulatorProcess()
{
    Stop();
}

bool TSimulatorProcess::Start(int timeoutMs)
{
    if (!FDir.isValid()) {
        FError = QStringLiteral("no temporary folder");
        return false;
    }
    QStringList args{QStringLiteral("--link"), FLinkPath, QStringLiteral("--log"), FLogPath};
    // An option the caller already gave is left alone. Otherwise the simulator is told this
    // process's pid.
    if (!FOptions.contains(QStringLiteral("--parent-pid")))
        args << QStringLiteral("--parent-pid") << QString::number(QCoreApplication::applicationPid());
    args += FOptions;
    FProcess.setProcessChannelMode(QProcess::SeparateChannels);
    FProcess.start(QStringLiteral(IRT_BIN_DIR "/irthermo-sim"), args);
    if (!FProcess.waitForStarted(timeoutMs)) {
        FError = QStringLiteral("cannot start irthermo-sim: %1").arg(FProcess.errorString());
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    QByteArray out;
    while (!out.contains('\n')) {
        // If the simulator has ended or the time is up, the error carries its standard error and
        // its log. Stop makes sure no half-started process is left.
        if (FProcess.state() != QProcess::Running || deadline.hasExpired()) {
            FProcess.waitForFinished(100);
            QFile log(FLogPath);
            log.open(QIODevice::ReadOnly);
            FError = QStringLiteral("irthermo-sim printed no slave path; stderr: %1; log: %2")
                         .arg(QString::fromLocal8Bit(FProcess.readAllStandardError()),
                              QString::fromLocal8Bit(log.readAll()));
            Stop();
            return false;
        }
        FProcess.waitForReadyRead(50);
        out += FProcess.readAllStandardOutput();
    }
    // Only the first line counts: "/dev/pts/7\nrest" gives "/dev/pts/7".
    FSlavePath = QString::fromLocal8Bit(out.left(out.indexOf('\n'))).trimmed();
    return true;
}

void TSimulatorProcess::MapComPort(int number, const QString& iniFile) const
{
    TIniFile ini(iniFile.isEmpty() ? AppPaths::ConfigFile() : iniFile);
    ini.WriteString(QStringLiteral("SerialPorts"), QStringLiteral("COM%1").arg(number), FLinkPath);
    ini.UpdateFile();
}

TTemporaryConfig::TTemporaryConfig() : FFileName(FDir.filePath(QStringLiteral("Config.ini")))
{
    // The override is undone in the destructor, so it lasts only as long as this object.
    AppPaths::SetConfigFileOverride(FFileName);
}

TTemporaryConfig::~TTemporaryConfig()
{
    AppPaths::SetConfigFileOverride(QString());
}

QList<TSimulatorProcess::TLogEntry> TSimulatorProcess::Log() const
{
    QList<TLogEntry> entries;
    QFile file(FLogPath);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    // "<elapsed ms> <HH:mm:ss.zzz> <KIND>[ <text>]"; the text keeps its spaces.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromLocal8Bit(raw);
        // For "1200 10:00:00.123 CMD ATR", a=4, b=17 and c=21, which gives Kind "CMD" and Text
        // "ATR". With "START" and no text, c is -1 and Text stays empty. Lines with fewer than two
        // spaces are skipped, among them the empty piece after the final newline.
        const qsizetype a = line.indexOf(' ');
        const qsizetype b = a < 0 ? -1 : line.indexOf(' ', a + 1);
        if (b < 0)
            continue;
        const qsizetype c = line.indexOf(' ', b + 1);
        TLogEntry e;
        e.ElapsedMs = line.left(a).toLongLong();
        e.Time = line.mid(a + 1, b - a - 1);
        e.Kind = c < 0 ? line.mid(b + 1) : line.mid(b + 1, c - b - 1);
        e.Text = c < 0 ? QString() : line.mid(c + 1);
        entries.append(e);
    }
    return entries;
}

QStringList TSimulatorProcess::Commands() const
{
    QStringList commands;
    for (const TLogEntry& e : Log())
        if (e.Kind == QLatin1String("CMD"))
            commands.append(e.Text);
    return commands;
}

QStringList TSimulatorProcess::Commands(int link) const
{
    const QString kind = QStringLiteral("CMD[%1]").arg(link);
    QStringList commands;
    for (const TLogEntry& e : Log())
        if (e.Kind == kind)
            commands.append(e.Text);
    return commands;
}

namespace {

// A raw value field of the simulator's replies ("  253", ":  50") in degrees.
double FieldValue(const QString& field)
{
    const QString f = field.trimmed();
    // A leading ':' marks a negative value, and the digits are tenths: ":  50" gives -5.0 and "
    // 253" gives 25.3.
    return f.startsWith(QLatin1Char(':')) ? -f.mid(1).trimmed().toInt() / 10.0 : f.toInt() / 10.0;
}

} // namespace

QList<double> TSimulatorProcess::SentReadings() const
{
    QList<double> values;
    for (const TLogEntry& e : Log())
        if (e.Kind == QLatin1String("SENT") && e.Text.startsWith(QLatin1String("ATR")))
            values << FieldValue(e.Text.mid(3, 5));
    return values;
}

QList<double> TSimulatorProcess::SentReadings(int link) const
{
    const QString kind = QStringLiteral("SENT[%1]").arg(link);
    QList<double> values;
    for (const TLogEntry& e : Log())
        if (e.Kind == kind && e.Text.startsWith(QLatin1String("ATR")))
            values << FieldValue(e.Text.mid(3, 5));
    return values;
}

QList<double> TSimulatorProcess::SentStoredReadings() const
{
    QString block;
    for (const TLogEntry& e : Log())
        if (e.Kind == QLatin1String("SENT"))
            block += e.Text;
    QList<double> values;
    // The joined block is read from its fourth character on, as 5-character fields 6 characters
    // apart. at + 6 drops a last field that has no character after it, so a block of 483
    // characters gives 80 readings.
    for (qsizetype at = 3; at + 6 <= block.size(); at += 6)
        values << FieldValue(block.mid(at, 5));
    return values;
}

bool TSimulatorProcess::WaitForCommands(int count, int timeoutMs) const
{
    // The whole log is parsed again on each poll.
    return ProcessEventsUntil([&] { return Commands().size() >= count; }, timeoutMs);
}

bool TSimulatorProcess::IsRunning() const
{
    return FProcess.state() != QProcess::NotRunning;
}

bool TSimulatorProcess::WaitForExit(int timeoutMs)
{
    // waitForFinished(1) lets QProcess register the end during the poll.
    return ProcessEventsUntil([&] { return FProcess.state() == QProcess::NotRunning || FProcess.waitForFinished(1); },
                              timeoutMs);
}

void TSimulatorProcess::Stop()
{
    // Stop returns at once when nothing runs, so the destructor may call it again after Start has
    // already stopped the process.
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.terminate();
    // The process gets 3 s after SIGTERM, then SIGKILL and another 3 s.
    if (!FProcess.waitForFinished(3000)) {
        FProcess.kill();
        FProcess.waitForFinished(3000);
    }
}
