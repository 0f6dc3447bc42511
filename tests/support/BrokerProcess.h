#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Runs Debian's MQTT broker (mosquitto) on a free loopback port for one test, with its own
// configuration, persistence and log in a temporary folder.
//
//   TBrokerProcess broker;
//   ASSERT_TRUE(broker.Start()) << broker.Error();
//   ... connect to 127.0.0.1:broker.Port() ...
//   broker.Stop();  ...  ASSERT_TRUE(broker.Start());   // the same port and stored sessions
//
// The broker is killed by the destructor. Start fails (it never skips) when mosquitto is missing:
// the install script provides it.
class TBrokerProcess
{
public:
    struct TOptions
    {
        // With a user, anonymous clients are refused and only this user with this password gets in.
        QString User;
        QString Password;
        // TLS: the broker's certificate and key, and the authority that signed client
        // certificates (empty: no TLS). RequireCertificate asks every client for one.
        QString CertFile;
        QString KeyFile;
        QString CaFile;
        bool RequireCertificate = false;
    };

    TBrokerProcess();
    explicit TBrokerProcess(const TOptions& options);
    ~TBrokerProcess();
    TBrokerProcess(const TBrokerProcess&) = delete;
    TBrokerProcess& operator=(const TBrokerProcess&) = delete;

    // Starts the broker (on the port of the first start, once it has one) and waits until it
    // takes connections.
    bool Start(int timeoutMs = 10000);
    // Stops it as an operator would (SIGTERM): sessions and retained messages are saved.
    void Stop();
    // Kills it (SIGKILL): nothing saved since the last autosave.
    void Kill();
    bool Running() const;

    int Port() const { return FPort; }
    QString Error() const { return FError; }
    QString Folder() const { return FDir.path(); }
    // What the broker wrote to its log so far.
    QString LogText() const;

    // The path of mosquitto, or empty.
    static QString Program();

private:
    bool WriteConfig();

    TOptions FOptions;
    QTemporaryDir FDir;
    QProcess FProcess;
    int FPort = 0;
    QString FError;
};
