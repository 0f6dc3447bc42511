// The broker's password as the desktop keeps it: the real key store adapter against a secret
// service of the test's own (a private session bus with gnome-keyring's secrets), and the
// password file of the user alone.

#include "publish/ui/PublishKeychain.h"

#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

namespace {

// A session bus of the test's own with gnome-keyring's secret service on it, its login keyring
// created and unlocked in a temporary home. Ends with the test: the keyring leaves with its bus.
class TSecretService
{
public:
    // XDG_RUNTIME_DIR must belong to the user alone, so the run folder is made with mode 0700
    // inside the temporary home.
    TSecretService()
    {
        FRun = FHome.filePath(QStringLiteral("run"));
        QDir().mkpath(FRun);
        QFile::setPermissions(FRun, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Only the bus is stopped here, and only if it still runs; the destructor waits at most 5
    // seconds for it.
    ~TSecretService()
    {
        if (FBus.state() != QProcess::NotRunning) {
            FBus.kill();
            FBus.waitForFinished(5000);
        }
    }

    // Empty when the service runs, else what is missing.
    QString Start()
    {
        // Returns on the first program that cannot be found, naming it, before anything is
        // started.
        for (const char* program : {"dbus-daemon", "gnome-keyring-daemon"})
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                return QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(program);
        // HOME and the XDG folders point into the temporary home, so the keyring files are created
        // there and not in the user's own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), FHome.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRun);
        env.insert(QStringLiteral("XDG_DATA_HOME"), FHome.filePath(QStringLiteral("data")));
        FBus.setProcessEnvironment(env);
        // --nofork keeps the daemon as FBus's child so the destructor can kill it.
        // --print-address=1 writes the bus address as one line on standard output.
        FBus.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!FBus.waitForStarted(10000))
            return QStringLiteral("dbus-daemon did not start");
        // Waits until a whole line is buffered, then reads the address from it. Ten seconds
        // without new output counts as failure.
        while (!FBus.canReadLine())
            if (!FBus.waitForReadyRead(10000))
                return QStringLiteral("dbus-daemon gave no address");
        const QString address = QString::fromUtf8(FBus.readLine()).trimmed();
        // The program's own connection to the session bus is made on first use, after this.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        // The keyring daemon gets the same bus address through its own environment.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

        QProcess keyring;
        keyring.setProcessEnvironment(env);
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        // With --unlock, gnome-keyring-daemon reads the keyring password from standard input.
        // Closing the channel ends that input.
        keyring.write("login keyring password");
        keyring.closeWriteChannel();
        // The starter returns once the daemon it left behind serves the bus.
        if (!keyring.waitForFinished(20000) || keyring.exitCode() != 0)
            return QStringLiteral("gnome-keyring-daemon did not start: %1")
                .arg(QString::fromUtf8(keyring.readAllStandardError()));
        // An empty string signals that both daemons are up.
        return QString();
    }

private:
    QTemporaryDir FHome;
    QString FRun;
    QProcess FBus;
};

// The lambda is needed because QTRY_VERIFY_WITH_TIMEOUT returns from the enclosing function on
// failure, which only a void function allows. After 30 seconds without a callback the result is
// "no answer". An empty string means the write succeeded.
QString Written(TPublishKeyStore& store, const QString& account, const QString& password, QObject& context)
{
    std::optional<QString> error;
    store.Write(account, password, &context, [&](const QString& e) { error = e; });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(error.has_value(), 30000); }();
    return error.value_or(QStringLiteral("no answer"));
}

// Waits the same way as Written. Without an answer, it gives a result that is not found and
// carries the error "no answer".
TPublishKeyStore::TReadResult Read(TPublishKeyStore& store, const QString& account, QObject& context)
{
    std::optional<TPublishKeyStore::TReadResult> result;
    store.Read(account, &context, [&](const TPublishKeyStore::TReadResult& r) { result = r; });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000); }();
    return result.value_or(TPublishKeyStore::TReadResult{false, {}, QStringLiteral("no answer")});
}

} // namespace

TEST(PublishKeychainTest, TheDesktopKeyStoreKeepsThePasswordOfEachBroker)
{
    TSecretService service;
    const QString missing = service.Start();
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();

    TPublishSettings broker;
    broker.Host = QStringLiteral("broker.example");
    broker.Port = 8883;
    broker.User = QStringLiteral("oven");
    // The account is built as user@host:port, e.g. "oven" at broker.example port 8883.
    const QString account = PublishKeychain::Account(broker);
    EXPECT_EQ(account, QStringLiteral("oven@broker.example:8883"));

    QObject context;
    TQtKeychainStore store(QStringLiteral("irthermo-publish-test"));
    const TPublishKeyStore::TReadResult before = Read(store, account, context);
    EXPECT_FALSE(before.Found);
    // An empty store must report not found with no error; only a failure carries text.
    EXPECT_TRUE(before.Error.isEmpty()) << "nothing stored is no failure: " << before.Error.toStdString();

    // A password with spaces and non-ASCII letters must read back unchanged.
    ASSERT_EQ(Written(store, account, QStringLiteral("s3cret ünï"), context), QString());
    const TPublishKeyStore::TReadResult after = Read(store, account, context);
    EXPECT_TRUE(after.Found) << after.Error.toStdString();
    EXPECT_EQ(after.Password, QStringLiteral("s3cret ünï"));

    // Through the desktop's reading: the key store wins over a password file.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("publish-password"));
    // The file holds a different password, so the answer shows which source ReadPassword
    // preferred.
    ASSERT_EQ(PublishKeychain::WritePasswordFile(file, QStringLiteral("from the file")), QString());
    std::optional<QString> password;
    PublishKeychain::ReadPassword(store, broker, file, &context,
                                  [&](const QString& p, const QString&) { password = p; });
    QTRY_VERIFY_WITH_TIMEOUT(password.has_value(), 30000);
    EXPECT_EQ(*password, QStringLiteral("s3cret ünï"));
}

TEST(PublishKeychainTest, ThePasswordFileIsTheUsersAloneAndReadWhenTheStoreHasNone)
{
    // A store that has nothing for the account: the password file answers, when only its owner
    // may read it.
    class TEmptyStore : public TPublishKeyStore
    {
    public:
        // Writing always succeeds. Reading answers with Result, which starts as not found with no
        // error.
        void Write(const QString&, const QString&, QObject*, TWritten done) override { done(QString()); }
        void Read(const QString&, QObject*, TRead done) override { done(Result); }
        TReadResult Result;
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("publish-password"));
    ::umask(0);
    const QString error = PublishKeychain::WritePasswordFile(file, QStringLiteral("s3cret"));
    ::umask(022);
    ASSERT_EQ(error, QString());
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(readBytes(file), QByteArray("s3cret"));
    // A folder that does not exist must give a non-empty error.
    EXPECT_EQ(PublishKeychain::WritePasswordFile(dir.filePath(QStringLiteral("no/such/folder/p")), QStringLiteral("x"))
                  .isEmpty(),
              false);

    TEmptyStore store;
    QObject context;
    QString refusal;
    // The password starts as "unset", so a callback that never ran shows up in the comparison. The
    // refusal is kept for the checks that follow.
    const auto read = [&] {
        QString password = QStringLiteral("unset");
        PublishKeychain::ReadPassword(store, TPublishSettings(), file, &context,
                                      [&](const QString& p, const QString& r) {
                                          password = p;
                                          refusal = r;
                                      });
        return password;
    };
    EXPECT_EQ(read(), QStringLiteral("s3cret"));
    EXPECT_EQ(refusal, QString());
    // A store that reports an error still lets the file answer.
    store.Result.Error = QStringLiteral("no secret service");
    EXPECT_EQ(read(), QStringLiteral("s3cret")) << "a store that does not answer: the file";
    // Group read permission alone is enough for the file to be refused. The refusal names the file
    // but never its contents.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_EQ(read(), QString()) << "a file others may read is not taken";
    EXPECT_TRUE(refusal.contains(file)) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(QStringLiteral("s3cret")));
    EXPECT_EQ(PublishKeychain::WritePasswordFile(file, QStringLiteral("s3cret")), QString());
    EXPECT_EQ(read(), QStringLiteral("s3cret")) << "written again: the user's alone once more";
    // With no file and no stored password, the result is empty, with no refusal.
    QFile::remove(file);
    EXPECT_EQ(read(), QString());
    EXPECT_EQ(refusal, QString()) << "no file is no refusal";
    // A stored password wins over the file.
    store.Result = {true, QStringLiteral("stored"), {}};
    EXPECT_EQ(read(), QStringLiteral("stored"));
}
