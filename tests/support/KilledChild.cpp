/*
 * Starts a second copy of the running test program, limited to one test by a gtest filter, and
 * ends it with SIGKILL once its output meets a condition. The constructor starts the child, and
 * KillWhen then polls it while pumping this process's events. The destructor kills any child still
 * running, so none is left behind.
 */
#include "support/KilledChild.h"

#include "support/SimulatorProcess.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <csignal>

TKilledChild::TKilledChild(const QString& filter, const TEnvironment& environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    // This is inserted after the caller's entries, so it replaces any QT_QPA_PLATFORM they give.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    FProcess.setProcessEnvironment(env);
    FProcess.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    FStarted = FProcess.waitForStarted();
}

TKilledChild::~TKilledChild()
{
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

TKilledChild::TEnd TKilledChild::KillWhen(const std::function<bool(const QByteArray& output)>& ready, int timeoutMs)
{
    TEnd end;
    end.Ready = ProcessEventsUntil(
        [&] {
            end.Output += FProcess.readAllStandardOutput();
            return FProcess.state() == QProcess::NotRunning || ready(end.Output);
        },
        timeoutMs);
    end.RanToTheEnd = FProcess.state() == QProcess::NotRunning;
    // The poll also stops when the child ends by itself, so Ready is cleared in that case and
    // stays true only if ready() matched while it ran.
    end.Ready = end.Ready && !end.RanToTheEnd;
    // Never a pid of 0: that would be this process's own group.
    if (!end.RanToTheEnd && FProcess.processId() > 0)
        ::kill(pid_t(FProcess.processId()), SIGKILL);
    FProcess.waitForFinished(5000);
    // This picks up what the child wrote between the last poll and its end, followed by its whole
    // standard error.
    end.Output += FProcess.readAllStandardOutput() + FProcess.readAllStandardError();
    // QProcess reports a death by signal as CrashExit.
    end.Killed = !end.RanToTheEnd && FProcess.exitStatus() == QProcess::CrashExit;
    return end;
}
