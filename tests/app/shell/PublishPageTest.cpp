// Page "Publish" of the configuration dialog: the broker's fields from the options, their
// checks, OK writing section "Publish" and handing the password to the key store (never to
// Config.ini), the password file when no key store answers, and Cancel.

#include "app/shell/frmConfig.h"
#include "common/AppPaths.h"
#include "localization/core/LanguageOptionAccess.h"
#include "localization/ui/LanguageTestEnv.h"
#include "localization/ui/PublicHelper.h"
#include "publish/ui/PublishKeychain.h"
#include "settings/core/Option.h"
#include "support/BrokerProcess.h"
#include "support/FakeDialogs.h"
#include "support/TestHelpers.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A key store that answers from the event loop, as the desktop's does: every write is kept, or
// refused with Refusal.
class TFakeKeyStore : public TPublishKeyStore
{
public:
    // The write is answered through a zero-delay timer on context. The click that asked for it
    // returns first, and the tests can see the form waiting. If context is destroyed before the
    // timer fires, Qt drops the call, so a closed form never gets the answer.
    void Write(const QString& account, const QString& password, QObject* context, TWritten done) override
    {
        QTimer::singleShot(0, context, [this, account, password, done] {
            // Only an empty Refusal keeps the password. Answers counts every answer, kept or
            // refused, and ClickOk and the tests use it to know the store has replied.
            if (Refusal.isEmpty())
                Stored.insert(account, password);
            ++Answers;
            done(Refusal);
        });
    }
    // Found and Password come from Stored. QHash::value gives an empty string for an unknown
    // account. Error carries Refusal whether or not the account was found.
    void Read(const QString& account, QObject* context, TRead done) override
    {
        QTimer::singleShot(0, context, [this, account, done] {
            TReadResult result;
            result.Found = Stored.contains(account);
            result.Password = Stored.value(account);
            result.Error = Refusal;
            done(result);
        });
    }

    // The key is the account name and the value is the password. Tests compare the whole hash, so
    // an extra or wrongly named entry fails.
    QHash<QString, QString> Stored;
    // When empty, every write is accepted. When set, every write is refused and every read reports
    // this text.
    QString Refusal;
    int Answers = 0;
};

// Each test builds its own forms with Open, and all of them share one fake key store, the message
// recorder and a temporary folder for the CA file and the password file.
class PublishPageTest : public ::testing::Test
{
protected:
    // The options are reset to their defaults first. Every message box is then recorded into
    // FMessages and FFlags and answered with FAnswer. A CA file is written so the TLS check on its
    // path passes.
    void SetUp() override
    {
        TOption* option = LanguageOptionAccess::Acquire();
        option->SetDefaults();
        LanguageOptionAccess::Release(option);
        FDialogs->OnMessage = [this](const QString& text, const QString&, int flags) {
            FMessages << text;
            FFlags << flags;
            return FAnswer;
        };
        writeBytes(FCa, "-----BEGIN CERTIFICATE-----\n");
    }

    // Every read and write of the stored options in these tests goes through this.
    static TOption* Option() { return TOption::Create(); }

    // The fake key store and the temporary password file are set before the form is returned, so
    // no test reaches the desktop's key store or a real file.
    std::unique_ptr<TfrmConfig> Open()
    {
        std::unique_ptr<TfrmConfig> form(TfrmBase::Create<TfrmConfig>(nullptr, nullptr, FDialogs));
        form->SetKeyStore(&FStore);
        form->SetPasswordFile(FPasswordFile);
        return form;
    }

    // Child finds a widget by object name. A missing name adds a failure that names the widget, so
    // a renamed widget shows up by name in the test output.
    template <class T = QLineEdit>
    static T* Child(TfrmConfig* form, const char* name)
    {
        T* child = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static QString Text(TfrmConfig* form, const char* name) { return Child(form, name)->text(); }
    static void SetText(TfrmConfig* form, const char* name, const QString& text) { Child(form, name)->setText(text); }

    // OK, and the answers of the key store that follow it.
    void ClickOk(TfrmConfig* form)
    {
        // The answer count and whether a password was typed are taken before the click. Only a
        // typed password makes OK ask the key store, and only when no check message came up does
        // the helper wait for the count to rise. processEvents then lets the form act on the
        // answer.
        const int answers = FStore.Answers;
        const bool typed = !Text(form, "edtPublishPassword").isEmpty();
        Child<QPushButton>(form, "btnSave")->click();
        // A check message means OK stopped before the key store, so waiting here would only run
        // into the timeout.
        if (typed && FMessages.isEmpty())
            QTRY_VERIFY(FStore.Answers > answers);
        QCoreApplication::processEvents();
    }

    void FillBroker(TfrmConfig* form)
    {
        // The blanks around the host are there to show that OK trims them, as FilledBroker expects
        // "broker.example".
        SetText(form, "edtPublishHost", QStringLiteral(" broker.example "));
        SetText(form, "edtPublishPort", QStringLiteral("8883"));
        Child<QCheckBox>(form, "chkPublishTls")->setChecked(true);
        // FCa exists from SetUp, so the CA file check passes.
        SetText(form, "edtPublishCaFile", FCa);
        SetText(form, "edtPublishUser", QStringLiteral("oven"));
        SetText(form, "edtPublishStation", QStringLiteral("oven-pc"));
        SetText(form, "edtPublishPrefix", QStringLiteral("site/bakery"));
        SetText(form, "edtPublishKeepAlive", QStringLiteral("45"));
    }

    // FilledBroker gives the settings FillBroker's fields must produce after OK. Fields it does
    // not set, such as the certificate and key files, keep their defaults.
    TPublishSettings FilledBroker() const
    {
        TPublishSettings p;
        p.Host = QStringLiteral("broker.example");
        p.Port = 8883;
        p.Tls = true;
        p.CaFile = FCa;
        p.User = QStringLiteral("oven");
        p.Station = QStringLiteral("oven-pc");
        p.Prefix = QStringLiteral("site/bakery");
        p.KeepAlive = 45;
        return p;
    }

    TLanguageTestEnv FEnv{{}, false};
    // FDir is declared before FCa and FPasswordFile, so it is built before their initialisers call
    // filePath on it.
    QTemporaryDir FDir;
    QString FCa = FDir.filePath(QStringLiteral("ca.pem"));
    QString FPasswordFile = FDir.filePath(QStringLiteral("publish-password"));
    std::shared_ptr<TFakeDialogs> FDialogs = TFakeDialogs::Make();
    TFakeKeyStore FStore;
    QStringList FMessages;
    QList<int> FFlags;
    // IDOK by default. The password file test sets IDNO or IDYES to answer its yes/no warning.
    int FAnswer = TPublicHelper::IDOK;
};

} // namespace

// The options hold a filled broker and the key store already holds a password for that account, so
// the test shows that the form reads the fields from the options and never copies the stored
// password into the field.
TEST_F(PublishPageTest, TheFieldsShowTheOptionsAndThePasswordNever)
{
    TOptionValues value = Option()->Value();
    value.Publish = FilledBroker();
    Option()->SetValue(value);
    // PublishKeychain::Account builds the key store's account from the settings, so this entry is
    // the one the form would find for these fields.
    FStore.Stored.insert(PublishKeychain::Account(value.Publish), QStringLiteral("s3cret"));
    auto form = Open();
    // The Publish page is the fifth tab of pcOption, at index 4.
    EXPECT_EQ(Child<QTabWidget>(form.get(), "pcOption")->widget(4)->objectName(), QStringLiteral("tabPublish"));
    EXPECT_EQ(Text(form.get(), "edtPublishHost"), QStringLiteral("broker.example"));
    EXPECT_EQ(Text(form.get(), "edtPublishPort"), QStringLiteral("8883"));
    EXPECT_TRUE(Child<QCheckBox>(form.get(), "chkPublishTls")->isChecked());
    EXPECT_EQ(Text(form.get(), "edtPublishCaFile"), FCa);
    EXPECT_EQ(Text(form.get(), "edtPublishCertFile"), QString());
    EXPECT_EQ(Text(form.get(), "edtPublishUser"), QStringLiteral("oven"));
    EXPECT_EQ(Text(form.get(), "edtPublishStation"), QStringLiteral("oven-pc"));
    EXPECT_EQ(Text(form.get(), "edtPublishPrefix"), QStringLiteral("site/bakery"));
    EXPECT_EQ(Text(form.get(), "edtPublishKeepAlive"), QStringLiteral("45"));
    QLineEdit* password = Child(form.get(), "edtPublishPassword");
    EXPECT_EQ(password->text(), QString());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The choosers fill their field with the file chosen; a cancelled one leaves it.
    FDialogs->OnFile = [&](QWidget*, const TUserDialogs::TFileRequest& request) {
        EXPECT_FALSE(request.Save);
        return request.Folder.isEmpty() ? QString() : FCa;
    };
    Child<QPushButton>(form.get(), "btnPublishCertFile")->click();
    EXPECT_EQ(Text(form.get(), "edtPublishCertFile"), QString());
    // The key field holds a path in the temporary folder, so its chooser is asked with a folder
    // and comes back with FCa.
    SetText(form.get(), "edtPublishKeyFile", FDir.filePath(QStringLiteral("old.key")));
    Child<QPushButton>(form.get(), "btnPublishKeyFile")->click();
    EXPECT_EQ(Text(form.get(), "edtPublishKeyFile"), FCa);
    // An empty station is this computer's name: the field says so.
    SetText(form.get(), "edtPublishStation", QString());
    // The placeholder shows the name used when the station is left empty. It is compared with the
    // host name that Qt reports.
    EXPECT_EQ(Child(form.get(), "edtPublishStation")->placeholderText(), QSysInfo::machineHostName());
}

// Each case fills a valid broker, overrides one field and types a password. An accepted case must
// close with mrOk. A rejected case must show exactly one error box, keep the dialog open, leave
// section Publish at its defaults and never ask the key store.
TEST_F(PublishPageTest, ChecksShowTheirMessageAndStoreNothing)
{
    struct TCase
    {
        const char* Field;
        QString Text;
        QString Message; // empty: accepted
    };
    // A folder is not a readable file, so it fails the same check as a missing path does.
    const QString folder = FDir.path();
    const QString missing = FDir.filePath(QStringLiteral("missing.pem"));
    // The cases sit on the edges of each range: port 0 and 65536 fail while 65535 passes, and
    // keep-alive 4 fails while 5 passes. An empty port fails with the same message, quoting "".
    const TCase cases[] = {
        {"edtPublishHost", QStringLiteral("broker example"),
         QStringLiteral("Broker \"broker example\" invalid: a host name holds no blanks.")},
        {"edtPublishPort", QStringLiteral("0"), QStringLiteral("Broker port \"0\" invalid: 1 to 65535.")},
        {"edtPublishPort", QStringLiteral("65536"), QStringLiteral("Broker port \"65536\" invalid: 1 to 65535.")},
        {"edtPublishPort", QString(), QStringLiteral("Broker port \"\" invalid: 1 to 65535.")},
        {"edtPublishPort", QStringLiteral("65535"), QString()},
        {"edtPublishKeepAlive", QStringLiteral("4"), QStringLiteral("Keep-alive \"4\" invalid: 5 to 65535 seconds.")},
        {"edtPublishKeepAlive", QStringLiteral("5"), QString()},
        {"edtPublishCaFile", missing, QStringLiteral("The file \"%1\" does not exist or cannot be read.").arg(missing)},
        {"edtPublishKeyFile", folder, QStringLiteral("The file \"%1\" does not exist or cannot be read.").arg(folder)},
    };
    // Each case gets a new form, so no field or disabled button carries over from the case before.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " = " + c.Text.toStdString());
        // A case that is accepted writes section Publish, so the defaults are restored first.
        // Otherwise the check on the stored options in a later rejected case would see that
        // earlier write.
        Option()->SetDefaults();
        FMessages.clear();
        FFlags.clear();
        // The answer count is taken before OK, so the check below finds any write the rejected
        // case started.
        const int answers = FStore.Answers;
        auto form = Open();
        FillBroker(form.get());
        SetText(form.get(), c.Field, c.Text);
        SetText(form.get(), "edtPublishPassword", QStringLiteral("s3cret"));
        ClickOk(form.get());
        // An empty Message marks an accepted value, so only the closing result is checked.
        if (c.Message.isEmpty()) {
            EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(form->ModalResult(), TfrmBase::mrOk);
            continue;
        }
        EXPECT_EQ(FMessages, QStringList{c.Message});
        EXPECT_EQ(FFlags.value(0), TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
        EXPECT_NE(form->ModalResult(), TfrmBase::mrOk);
        // A rejected OK must leave the stored settings at their defaults, which compare equal to a
        // default-built TPublishSettings.
        EXPECT_EQ(Option()->Value().Publish, TPublishSettings());
        // ClickOk waits for the key store only when no message came up. This check shows that the
        // store was not even asked, not merely that its answer was missed.
        EXPECT_EQ(FStore.Answers, answers) << "no password is stored before the checks pass";
    }
}

// A full OK writes the trimmed fields into the options and into Config.ini. The password goes only
// to the key store: not into the file, not into any Password key, and not into the password file.
TEST_F(PublishPageTest, OkWritesTheSectionAndThePasswordGoesToTheKeyStoreOnly)
{
    auto form = Open();
    FillBroker(form.get());
    SetText(form.get(), "edtPublishPassword", QStringLiteral("s3cret"));
    ClickOk(form.get());
    ASSERT_EQ(form->ModalResult(), TfrmBase::mrOk) << FMessages.join(QLatin1Char('|')).toStdString();

    EXPECT_EQ(Option()->Value().Publish, FilledBroker());
    EXPECT_EQ(FStore.Stored, (QHash<QString, QString>{{QStringLiteral("oven@broker.example:8883"), "s3cret"}}));
    const QByteArray ini = readBytes(FEnv.ConfigFile());
    // The section is written with CRLF line ends, and Host, Port and Prefix follow each other in
    // that order.
    EXPECT_TRUE(ini.contains("[Publish]\r\nHost=broker.example\r\nPort=8883\r\nPrefix=site/bakery\r\n"))
        << ini.constData();
    EXPECT_FALSE(ini.contains("s3cret"));
    EXPECT_FALSE(ini.contains("Password"));
    // With the key store answering, the fallback password file is never created.
    EXPECT_FALSE(QFile::exists(FPasswordFile));

    // An empty password field leaves the stored password alone.
    auto again = Open();
    // The new form reads the options OK just wrote, so only the prefix changes and the password
    // field starts empty.
    SetText(again.get(), "edtPublishPrefix", QStringLiteral("site"));
    ClickOk(again.get());
    EXPECT_EQ(again->ModalResult(), TfrmBase::mrOk);
    // The count is still 1, the write of the first OK. An empty field starts no second write.
    EXPECT_EQ(FStore.Answers, 1);
    EXPECT_EQ(Option()->Value().Publish.Prefix, QStringLiteral("site"));
}

// Cancel leaves Config.ini byte for byte as it was and asks the key store nothing. The same holds
// when Cancel comes after OK has asked the store but before the answer came.
TEST_F(PublishPageTest, CancelWritesNothingAndDropsALateKeyStoreAnswer)
{
    // Config.ini starts with content of its own, so an unchanged file is a real check and not just
    // an empty file compared with an empty file.
    writeBytes(FEnv.ConfigFile(), "[Pyrmo]\r\nSerialPort=3\r\n");
    const QByteArray before = readBytes(FEnv.ConfigFile());
    auto form = Open();
    FillBroker(form.get());
    SetText(form.get(), "edtPublishPassword", QStringLiteral("s3cret"));
    Child<QPushButton>(form.get(), "btnCancel")->click();
    EXPECT_EQ(form->ModalResult(), TfrmBase::mrCancel);
    EXPECT_EQ(readBytes(FEnv.ConfigFile()), before);
    EXPECT_EQ(Option()->Value().Publish, TPublishSettings());
    EXPECT_TRUE(FStore.Stored.isEmpty());

    // OK asked the key store, then Cancel came before its answer: the answer commits nothing.
    auto late = Open();
    FillBroker(late.get());
    SetText(late.get(), "edtPublishPassword", QStringLiteral("s3cret"));
    // OK starts the write, but the fake store answers only from the event loop, which has not run
    // yet. The form is still waiting at the next line.
    Child<QPushButton>(late.get(), "btnSave")->click();
    EXPECT_FALSE(Child<QPushButton>(late.get(), "btnSave")->isEnabled()) << "OK waits for the key store";
    // Cancel comes while the write is still pending.
    Child<QPushButton>(late.get(), "btnCancel")->click();
    // The answer still arrives, because the form, its context object, is alive. The count rises to
    // 1 because the first half of the test never asked the store.
    QTRY_COMPARE(FStore.Answers, 1);
    // This lets the form handle the late answer before the checks show that it committed nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(late->ModalResult(), TfrmBase::mrCancel);
    EXPECT_EQ(readBytes(FEnv.ConfigFile()), before);
    EXPECT_EQ(Option()->Value().Publish, TPublishSettings());
}

// The fake store refuses every write with the error text below. The form then asks with a yes/no
// warning whether to keep the password in the password file instead.
TEST_F(PublishPageTest, WithoutAKeyStoreTheUserMayKeepThePasswordInAFileOfTheirOwn)
{
    FStore.Refusal = QStringLiteral("The name org.freedesktop.secrets was not provided by any .service files");
    // The answer No runs first and must leave no file, so the Yes run after it starts from a clean
    // folder.
    for (const int answer : {int(TPublicHelper::IDNO), int(TPublicHelper::IDYES)}) {
        SCOPED_TRACE(answer);
        // Every message box in this run returns this answer.
        FAnswer = answer;
        FMessages.clear();
        FFlags.clear();
        auto form = Open();
        FillBroker(form.get());
        SetText(form.get(), "edtPublishPassword", QStringLiteral("s3cret"));
        ClickOk(form.get());
        // The warning comes only after the store's refusal, which arrives from the event loop,
        // hence the waiting compare.
        QTRY_COMPARE(FMessages.size(), 1);
        // The warning must quote the store's own error and the path of the file, but never the
        // password.
        EXPECT_TRUE(FMessages.value(0).contains(FStore.Refusal)) << FMessages.value(0).toStdString();
        EXPECT_TRUE(FMessages.value(0).contains(FPasswordFile));
        EXPECT_FALSE(FMessages.value(0).contains(QStringLiteral("s3cret")));
        EXPECT_EQ(FFlags.value(0), TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONWARNING);
        if (answer == TPublicHelper::IDNO) {
            // Declined: the dialog stays open and nothing is kept anywhere.
            EXPECT_NE(form->ModalResult(), TfrmBase::mrOk);
            EXPECT_FALSE(QFile::exists(FPasswordFile));
            EXPECT_EQ(Option()->Value().Publish, TPublishSettings());
            // OK is usable again after the user declines, so the user can change the fields or
            // cancel.
            EXPECT_TRUE(Child<QPushButton>(form.get(), "btnSave")->isEnabled());
            continue;
        }
        EXPECT_EQ(form->ModalResult(), TfrmBase::mrOk);
        // The file holds exactly the password bytes, with no line end added.
        EXPECT_EQ(readBytes(FPasswordFile), QByteArray("s3cret"));
        // The mask clears the owner's read and write bits. Any bit that remains, such as group,
        // other or execute, fails the compare against an empty set.
        EXPECT_EQ(
            QFile::permissions(FPasswordFile)
                & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadOwner | QFileDevice::WriteOwner),
            QFileDevice::Permissions());
        // The broker fields are still written to the options. Only the password takes the other
        // way.
        EXPECT_EQ(Option()->Value().Publish, FilledBroker());
        EXPECT_FALSE(readBytes(FEnv.ConfigFile()).contains("s3cret"));
    }
}

// Test connection runs against a real broker that requires user "oven" and password "s3cret". It
// is checked with the typed password, with the stored one, with a wrong one and with no broker at
// all, and the dialog's event loop must keep running throughout.
TEST_F(PublishPageTest, TestConnectionAnswersInWordsWhileTheDialogStaysResponsive)
{
    TBrokerProcess::TOptions secured;
    secured.User = QStringLiteral("oven");
    secured.Password = QStringLiteral("s3cret");
    TBrokerProcess broker(secured);
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    FStore.Stored.insert(QStringLiteral("oven@127.0.0.1:%1").arg(broker.Port()), QStringLiteral("s3cret"));

    auto form = Open();
    SetText(form.get(), "edtPublishHost", QStringLiteral("127.0.0.1"));
    SetText(form.get(), "edtPublishPort", QString::number(broker.Port()));
    SetText(form.get(), "edtPublishUser", QStringLiteral("oven"));
    auto* button = Child<QPushButton>(form.get(), "btnPublishTest");
    auto* answer = Child<QLabel>(form.get(), "lblPublishTestResult");
    // Runs the test with Password typed (empty: the stored one); the event loop keeps turning
    // meanwhile: a timer of the dialog's thread ticks while the broker is asked.
    const auto test = [&](const QString& password) {
        SetText(form.get(), "edtPublishPassword", password);
        int ticks = 0;
        // The ticker has a 1 ms interval. Its ticks are counted only if the event loop turns while
        // the form waits for the broker.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(1);
        button->click();
        // Right after the click, the test is running, the button is disabled and the label names
        // the host and port being tried.
        EXPECT_TRUE(form->ConnectionTestRunning());
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(answer->text(), QStringLiteral("Connecting to 127.0.0.1:%1...").arg(broker.Port()));
        // The QTRY macro returns from the enclosing function when it fails. The void lambda keeps
        // that return out of the outer lambda, which returns a QString. The wait is up to 30
        // seconds.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!form->ConnectionTestRunning(), 30000); }();
        EXPECT_GT(ticks, 0) << "the dialog's event loop ran while the test waited";
        // The button is enabled again once the result is in, so a new test can be started.
        EXPECT_TRUE(button->isEnabled());
        return form->ConnectionTestText();
    };
    EXPECT_EQ(test(QStringLiteral("s3cret")), QStringLiteral("Connected: the broker took the connection."));
    EXPECT_EQ(test(QString()), QStringLiteral("Connected: the broker took the connection."))
        << "an empty field tests the stored password";
    // The broker's refusal is reported in words after "No connection:".
    EXPECT_EQ(test(QStringLiteral("wrong")), QStringLiteral("No connection: Wrong user name or password"));
    // Once the broker is killed, the same credentials meet no listener. The text must say so and
    // must not repeat the password.
    broker.Kill();
    const QString away = test(QStringLiteral("s3cret"));
    EXPECT_TRUE(away.startsWith(QStringLiteral("No connection: Broker unreachable"))) << away.toStdString();
    EXPECT_FALSE(away.contains(QStringLiteral("s3cret")));

    // Nothing of this is stored, and no message box was shown.
    EXPECT_TRUE(FMessages.isEmpty());
    EXPECT_EQ(Option()->Value().Publish, TPublishSettings());
}
