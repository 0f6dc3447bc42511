/*
 * Runs the irthermo-sim simulator as a child process and turns its start-up into ready() or
 * failed(). Start makes a fresh temporary folder, sends the simulator's standard error to a log
 * there and starts the single-shot timeout. ReadOutput waits for the first full line on standard
 * output, which is the pseudo-terminal path. Fail and Stop set FStopping before they end the
 * process, so the finished handler then stays quiet; a process that ends on its own reports
 * failed() before it is ready and ended() after.
 */
#include "device/core/DemoThermometer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString TDemoThermometer::SimulatorName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("irthermo-sim.exe");
#else
    return QStringLiteral("irthermo-sim");
#endif
}

QString TDemoThermometer::FindSimulator(const QString& folder)
{
    if (!folder.isEmpty()) {
        const QFileInfo beside(QDir(folder).filePath(SimulatorName()));
        // Only an executable file counts; otherwise the search falls through to PATH.
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("irthermo-sim"));
}

QStringList TDemoThermometer::DefaultOptions()
{
    return {QStringLiteral("--profile"),   QStringLiteral("sine"), QStringLiteral("--value"),  QStringLiteral("25"),
            QStringLiteral("--amplitude"), QStringLiteral("5"),    QStringLiteral("--period"), QStringLiteral("30")};
}

TDemoThermometer::TDemoThermometer(QObject* parent) : QObject(parent)
{
    FTimeout.setSingleShot(true);
    connect(&FTimeout, &QTimer::timeout, this, [this] {
        Fail(QStringLiteral("irthermo-sim did not answer within %1 s").arg(FTimeout.interval() / 1000));
    });
    connect(&FProcess, &QProcess::readyReadStandardOutput, this, [this] { ReadOutput(); });
    connect(&FProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a launch failure is reported here; a crash or exit comes through finished.
        if (error == QProcess::FailedToStart && !FReady)
            Fail(FProcess.errorString());
    });
    connect(&FProcess, &QProcess::finished, this, [this](int code, QProcess::ExitStatus) {
        if (FStopping)
            return;
        if (!FReady) {
            const QString words = LastWords();
            Fail(words.isEmpty() ? QStringLiteral("irthermo-sim ended with exit code %1").arg(code) : words);
        } else {
            emit ended();
        }
    });
}

TDemoThermometer::~TDemoThermometer()
{
    Stop();
}

bool TDemoThermometer::Start(const QString& program, const QStringList& options, int timeoutMs)
{
    if (program.isEmpty()) {
        FError = QStringLiteral("irthermo-sim was not found");
        return false;
    }
    // Replacing the unique_ptr destroys the previous QTemporaryDir, which by default removes its
    // folder.
    FDir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("irthermo-demo-XXXXXX")));
    if (!FDir->isValid()) {
        FError = FDir->errorString();
        return false;
    }
    FLink = FDir->filePath(QStringLiteral("thermometer"));
    FSlave.clear();
    FOutput.clear();
    FError.clear();
    FReady = false;
    FStopping = false;
    // The simulator's log (every command) goes to a file of the folder: nothing piles up in
    // memory, and its last line tells why it stopped.
    FProcess.setStandardErrorFile(FDir->filePath(QStringLiteral("irthermo-sim.log")));
    FProcess.setStandardInputFile(QProcess::nullDevice());
    QStringList args{QStringLiteral("--link"), FLink, QStringLiteral("--parent-pid"),
                     QString::number(QCoreApplication::applicationPid())};
    args += options;
    // The timer starts before the launch, so a program that runs but never prints its line fails
    // after timeoutMs. A launch that fails later still returns true and arrives as failed().
    FTimeout.start(timeoutMs);
    FProcess.start(program, args);
    return true;
}

void TDemoThermometer::ReadOutput()
{
    FOutput += FProcess.readAllStandardOutput();
    // Output may arrive in pieces; only the first complete line counts, and later output leaves
    // FSlave unchanged.
    if (FReady || !FOutput.contains('\n'))
        return;
    FSlave = QString::fromLocal8Bit(FOutput.left(FOutput.indexOf('\n'))).trimmed();
    FTimeout.stop();
    FReady = true;
    emit ready();
}

void TDemoThermometer::Fail(const QString& reason)
{
    FTimeout.stop();
    FError = reason;
    FStopping = true;
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.kill();
        // FStopping is already set, so the finished signal from this kill is ignored and failed()
        // is the only report.
        FProcess.waitForFinished(2000);
    }
    emit failed(reason);
}

QString TDemoThermometer::LastWords() const
{
    if (!FDir)
        return {};
    QFile log(FDir->filePath(QStringLiteral("irthermo-sim.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    // The whole log is trimmed first, so a trailing newline leaves no empty last line. An empty
    // log gives an empty string, and the finished handler then falls back to the exit code.
    return lines.isEmpty() ? QString() : QString::fromLocal8Bit(lines.last()).trimmed();
}

void TDemoThermometer::Stop()
{
    FTimeout.stop();
    FStopping = true;
    if (FProcess.state() != QProcess::NotRunning) {
        // SIGTERM lets it remove its link and say goodbye in its log.
        FProcess.terminate();
        // A process still running 2 s after the terminate request is killed.
        if (!FProcess.waitForFinished(2000)) {
            FProcess.kill();
            FProcess.waitForFinished(2000);
        }
    }
}

bool TDemoThermometer::Running() const
{
    return FProcess.state() != QProcess::NotRunning;
}

qint64 TDemoThermometer::ProcessId() const
{
    return FProcess.processId();
}
