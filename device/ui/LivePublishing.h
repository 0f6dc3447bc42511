#pragma once

#include "settings/core/Options.h"

#include <QObject>
#include <QString>

#include <memory>

class TLiveRun;
class TPublishKeyStore;
class TReadingPublisher;

// The publishing of one live measurement form: while section "Publish" of the options names a
// broker, the form's run has a TReadingPublisher labelled "COM<n>" (n: the options' serial port)
// whose status text ("Publishing", "Broker unreachable, N readings waiting") the form shows; with
// no host it has none, and nothing of this exists (the form makes this object only for a host).
//
// A broker with a user needs the password: it is read from the key store (or the password file,
// see PublishKeychain::ReadPassword) and the publisher is made once it is there; without a user
// the publisher is made at once. Options that change while the run measures are taken when the
// measurement has ended (a publisher never changes under a running measurement). The messages not
// yet acknowledged wait in an outbox file per label in OutboxFolder, for the next publisher on it.
class TLivePublishing : public QObject
{
    Q_OBJECT

public:
    struct TSources
    {
        TPublishKeyStore* KeyStore = nullptr; // not owned; null: the desktop's key store
        QString PasswordFile;                 // empty: PublishKeychain::PasswordFile()
        QString OutboxFolder;                 // empty: "publish" beside the reading journals
    };

    explicit TLivePublishing(TLiveRun& run, QObject* parent = nullptr);
    ~TLivePublishing() override;

    void SetSources(const TSources& sources) { FSources = sources; }
    // Follows Options (see the class); Label names the thermometer in the topics ("COM3", or the
    // label the user gave its tab).
    void Apply(const TOptionValues& options, const QString& label);

    TReadingPublisher* Publisher() const { return FPublisher.get(); }
    QString StatusText() const { return FStatus; }

signals:
    // The publisher's status text; empty when there is no publisher.
    void statusChanged(const QString& text);
    // The password file was refused (why, in words; never its content): the publisher connects
    // without a password.
    void passwordRefused(const QString& why);

private:
    struct TWanted
    {
        TPublishSettings Settings;
        QString Label;
        double HighAlarm = 0;
        double LowAlarm = 0;
        bool operator==(const TWanted& other) const = default;
    };
    void Rebuild();
    void Make(const TWanted& wanted, const QString& password);
    void SetStatus(const QString& text);
    TPublishKeyStore& KeyStore();

    TLiveRun& FRun;
    TSources FSources;
    std::unique_ptr<TPublishKeyStore> FOwnKeyStore;
    std::unique_ptr<TReadingPublisher> FPublisher;
    TWanted FWanted;
    TWanted FMade;
    int FRequest = 0; // numbers the password reads: only the last one makes a publisher
    QString FStatus;
};
