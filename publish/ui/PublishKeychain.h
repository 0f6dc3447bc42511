#pragma once

#include "settings/core/PublishSettings.h"

#include <QString>

#include <functional>

class QObject;

// The broker's password as the desktop keeps it: in the desktop's key store (the secret service
// of the session, through QtKeychain), or, when no key store answers and the user agreed, in a
// file beside Config.ini that only the user may read, as the command line's --password-file.
// Never in Config.ini, never in a log or a message.

// Where the password is kept. The answers come later, from the event loop of the caller's
// thread (a store never blocks), and only while Context lives.
class TPublishKeyStore
{
public:
    // Error empty: stored. Otherwise the store's own words for why not.
    using TWritten = std::function<void(const QString& error)>;
    struct TReadResult
    {
        bool Found = false; // a password is stored for the account
        QString Password;
        QString Error; // the store did not answer (Found is false then)
    };
    using TRead = std::function<void(const TReadResult& result)>;

    virtual ~TPublishKeyStore() = default;
    virtual void Write(const QString& account, const QString& password, QObject* context, TWritten done) = 0;
    virtual void Read(const QString& account, QObject* context, TRead done) = 0;
};

// The desktop's key store through QtKeychain, under a service name of the program; nothing is
// ever written to a plain file by it (no insecure fallback).
class TQtKeychainStore : public TPublishKeyStore
{
public:
    explicit TQtKeychainStore(const QString& service = QStringLiteral("irthermo-publish")) : FService(service) {}

    void Write(const QString& account, const QString& password, QObject* context, TWritten done) override;
    void Read(const QString& account, QObject* context, TRead done) override;

private:
    QString FService;
};

namespace PublishKeychain {

// The key store's account of a broker: "<user>@<host>:<port>".
QString Account(const TPublishSettings& settings);

// The password file of the desktop: "publish-password" beside Config.ini.
QString PasswordFile();
// Writes Password (UTF-8, no line break) to Path, readable and writable by the user only, from
// the first byte on; the file is replaced as a whole. Empty on success, else why not.
QString WritePasswordFile(const QString& path, const QString& password);

// The password for Settings: the key store's, else the password file's when it exists, else
// none (empty). Done gets the password, and why the password file was refused (it exists but
// others may read it, or it cannot be read: see PublishSecret::ReadPasswordFile; empty when it
// was not); it runs from the event loop while Context lives.
void ReadPassword(TPublishKeyStore& store, const TPublishSettings& settings, const QString& passwordFile,
                  QObject* context, std::function<void(const QString& password, const QString& refusal)> done);

} // namespace PublishKeychain
