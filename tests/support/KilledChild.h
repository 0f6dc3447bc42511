#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>

#include <functional>

// A copy of this test program running one test of its own (a window that measures) until it is
// killed with SIGKILL, as a crash or a power cut would end it: the kill tests of the recovery
// start one and then look at what the next start finds.
class TKilledChild
{
public:
    using TEnvironment = QList<QPair<QString, QString>>;

    // Starts this program with --gtest_filter=filter, on the offscreen platform, with environment
    // added to this process's own.
    TKilledChild(const QString& filter, const TEnvironment& environment);
    ~TKilledChild();
    TKilledChild(const TKilledChild&) = delete;
    TKilledChild& operator=(const TKilledChild&) = delete;

    bool Started() const { return FStarted; }
    QString Error() const { return FProcess.errorString(); }

    struct TEnd
    {
        bool Ready = false;       // ready() came true while the child ran
        bool RanToTheEnd = false; // the child ended by itself before the kill
        bool Killed = false;      // it ended by the kill (a crash exit)
        QByteArray Output;        // what it wrote on standard output and standard error
    };
    // Processes events until ready(output so far) says so, the child ends or timeoutMs pass;
    // then kills the child and waits for its end.
    TEnd KillWhen(const std::function<bool(const QByteArray& output)>& ready, int timeoutMs = 40000);

private:
    QProcess FProcess;
    bool FStarted = false;
};
