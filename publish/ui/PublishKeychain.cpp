/*
 * Keeps the broker's password in the desktop key store through QtKeychain, with a file only the
 * user may read as the second place. Write and Read each start one job that deletes itself. Each
 * answers through a callback queued to Context, so the answer is dropped once Context is
 * destroyed. ReadPassword asks the store under the account built by Account. It falls back to the
 * password file whenever the store found nothing, whether the entry was missing or the store
 * failed.
 */
#include "publish/ui/PublishKeychain.h"

#include "common/AppPaths.h"
#include "publish/core/PublishSecret.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <qt6keychain/keychain.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// QtKeychain may give no text, so this falls back to the numeric code; an empty string would read
// as success to Write's caller.
QString JobError(const QKeychain::Job& job)
{
    const QString words = job.errorString();
    return words.isEmpty() ? QStringLiteral("error %1").arg(int(job.error())) : words;
}

} // namespace

void TQtKeychainStore::Write(const QString& account, const QString& password, QObject* context, TWritten done)
{
    auto* job = new QKeychain::WritePasswordJob(FService);
    job->setAutoDelete(true);
    // Without this QtKeychain could store the password in a plain file when no key store answers.
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setTextData(password);
    // The lambda runs through Context's event loop and is disconnected if Context dies first.
    QObject::connect(job, &QKeychain::Job::finished, context, [done = std::move(done)](QKeychain::Job* finished) {
        done(finished->error() == QKeychain::NoError ? QString() : JobError(*finished));
    });
    job->start();
}

void TQtKeychainStore::Read(const QString& account, QObject* context, TRead done)
{
    auto* job = new QKeychain::ReadPasswordJob(FService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    QObject::connect(job, &QKeychain::Job::finished, context, [done = std::move(done)](QKeychain::Job* finished) {
        TReadResult result;
        if (finished->error() == QKeychain::NoError) {
            result.Found = true;
            result.Password = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
        } else if (finished->error() != QKeychain::EntryNotFound) {
            result.Error = JobError(*finished);
        }
        done(result);
    });
    job->start();
}

namespace PublishKeychain {

QString Account(const TPublishSettings& settings)
{
    return QStringLiteral("%1@%2:%3").arg(settings.User, settings.Host.trimmed()).arg(settings.Port);
}

QString PasswordFile()
{
    return QFileInfo(AppPaths::ConfigFile()).dir().filePath(QStringLiteral("publish-password"));
}

QString WritePasswordFile(const QString& path, const QString& password)
{
    // A new file of the user's alone, renamed over the old one: no moment in which another
    // user could read the password, no half-written file.
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData());
    // O_EXCL refuses any existing path, a symbolic link included, and the 0600 mode holds from
    // creation on.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const QByteArray bytes = password.toUtf8();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        // An interrupted write is retried; it wrote nothing.
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write or any other failure ends the loop short, which the size check below
        // reports.
        if (n <= 0)
            break;
        written += n;
    }
    const int writeError = written == bytes.size() ? 0 : errno;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    // The rename happens only after a full write and fsync, so the target is either the old file
    // or the complete new one.
    if (writeError != 0 || !synced || ::rename(temporary.constData(), target.constData()) != 0) {
        const int error = writeError != 0 ? writeError : errno;
        ::unlink(temporary.constData());
        // EIO stands in when errno was left at zero, so the message is never empty.
        return QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO));
    }
    return QString();
}

void ReadPassword(TPublishKeyStore& store, const TPublishSettings& settings, const QString& passwordFile,
                  QObject* context, std::function<void(const QString& password, const QString& refusal)> done)
{
    store.Read(Account(settings), context,
               [passwordFile, done = std::move(done)](const TPublishKeyStore::TReadResult& result) {
                   if (result.Found) {
                       done(result.Password, QString());
                       return;
                   }
                   QString password;
                   QString refusal;
                   // Clearing on refusal keeps a file that others may read from supplying the
                   // password; refusal then says why.
                   if (QFileInfo::exists(passwordFile)
                       && !PublishSecret::ReadPasswordFile(passwordFile, password, refusal))
                       password.clear();
                   done(password, refusal);
               });
}

} // namespace PublishKeychain
