/*
 * Runs the mosquitto broker as a child process for tests. Start picks a free loopback port, writes
 * a configuration into the object's temporary folder, launches the broker and polls the port until
 * it accepts a connection. The port is chosen only on the first Start; later starts reuse it, so
 * clients can reconnect and the persistence files in the same folder carry over. The broker's
 * merged output is appended to broker.log in that folder, and LogText reads it back for error
 * messages.
 */
#include "BrokerProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port the system has just handed out and taken back: free unless someone grabs it within
// the moment the broker needs to start.
int FreeLoopbackPort()
{
    // Returns 0 on any failure, which Start reports as no free port.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname then reads back its choice.
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

} // namespace

TBrokerProcess::TBrokerProcess() : TBrokerProcess(TOptions{}) {}

TBrokerProcess::TBrokerProcess(const TOptions& options) : FOptions(options)
{
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    // Append mode keeps the log of earlier starts of the same broker.
    FProcess.setStandardOutputFile(FDir.filePath(QStringLiteral("broker.log")), QIODevice::Append);
}

TBrokerProcess::~TBrokerProcess()
{
    Kill();
}

QString TBrokerProcess::Program()
{
    QString path = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin")});
    return path;
}

bool TBrokerProcess::WriteConfig()
{
    QString conf;
    conf += QStringLiteral("listener %1 127.0.0.1\n").arg(FPort);
    conf += QStringLiteral("persistence true\npersistence_location %1/\nautosave_interval 1\n").arg(FDir.path());
    conf += QStringLiteral("log_dest stdout\nlog_type all\nconnection_messages true\n");
    conf += QStringLiteral("max_queued_messages 0\nmax_inflight_messages 0\n");
    // Started by root, the broker would become user "mosquitto", who cannot read this folder.
    if (const passwd* user = ::getpwuid(::geteuid()))
        conf += QStringLiteral("user %1\n").arg(QString::fromLocal8Bit(user->pw_name));
    if (FOptions.User.isEmpty()) {
        conf += QStringLiteral("allow_anonymous true\n");
    } else {
        const QString passwords = FDir.filePath(QStringLiteral("passwords"));
        // -c creates the password file afresh, holding only this one user.
        QFile::remove(passwords);
        const int rc = QProcess::execute(
            QStringLiteral("mosquitto_passwd"),
            {QStringLiteral("-b"), QStringLiteral("-c"), passwords, FOptions.User, FOptions.Password});
        // Any nonzero code fails, including QProcess::execute's -2 when the program cannot start
        // and -1 when it crashes.
        if (rc != 0) {
            FError = QStringLiteral("mosquitto_passwd failed (%1)").arg(rc);
            return false;
        }
        conf += QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(passwords);
    }
    if (!FOptions.CertFile.isEmpty()) {
        conf += QStringLiteral("certfile %1\nkeyfile %2\n").arg(FOptions.CertFile, FOptions.KeyFile);
        if (!FOptions.CaFile.isEmpty())
            conf += QStringLiteral("cafile %1\n").arg(FOptions.CaFile);
        if (FOptions.RequireCertificate)
            conf += QStringLiteral("require_certificate true\n");
    }
    QFile file(FDir.filePath(QStringLiteral("mosquitto.conf")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(conf.toUtf8()) < 0) {
        FError = QStringLiteral("cannot write %1").arg(file.fileName());
        return false;
    }
    return true;
}

bool TBrokerProcess::Start(int timeoutMs)
{
    FError.clear();
    const QString program = Program();
    if (program.isEmpty()) {
        FError = QStringLiteral("mosquitto is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    if (!FDir.isValid()) {
        FError = QStringLiteral("no temporary folder");
        return false;
    }
    // The port is still 0 only before the first start.
    const bool firstStart = FPort == 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (firstStart)
            FPort = FreeLoopbackPort();
        if (FPort == 0 || !WriteConfig())
            return FError.isEmpty() ? (FError = QStringLiteral("no free port"), false) : false;
        FProcess.start(program, {QStringLiteral("-c"), FDir.filePath(QStringLiteral("mosquitto.conf"))});
        if (!FProcess.waitForStarted(timeoutMs)) {
            FError = QStringLiteral("mosquitto does not start: %1").arg(FProcess.errorString());
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        // The loop also stops early when the broker exits.
        while (clock.elapsed() < timeoutMs && FProcess.state() == QProcess::Running) {
            if (Accepts(FPort))
                return true;
            QThread::msleep(20);
        }
        // The process is killed before the next attempt, so at most one broker runs.
        FProcess.kill();
        FProcess.waitForFinished(2000);
        // The port was taken in between (first start only: a restart must keep its port).
        if (!firstStart)
            break;
    }
    // The broker's log is appended to show why it refused connections.
    FError = QStringLiteral("mosquitto does not take connections on port %1:\n%2").arg(FPort).arg(LogText());
    return false;
}

void TBrokerProcess::Stop()
{
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.terminate();
    // If SIGTERM has not ended the process after 5 seconds, it falls back to SIGKILL.
    if (!FProcess.waitForFinished(5000)) {
        FProcess.kill();
        FProcess.waitForFinished(2000);
    }
}

void TBrokerProcess::Kill()
{
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.kill();
    FProcess.waitForFinished(2000);
}

bool TBrokerProcess::Running() const
{
    return FProcess.state() == QProcess::Running;
}

QString TBrokerProcess::LogText() const
{
    QFile file(FDir.filePath(QStringLiteral("broker.log")));
    // Gives an empty text when the log cannot be opened.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
