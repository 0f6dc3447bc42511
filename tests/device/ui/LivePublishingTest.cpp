// The live measurement form publishing its readings: with section "Publish" naming a broker the
// form's run gets a publisher whose status shows beside the status line; with no host nothing
// of it exists.

#include "device/ui/LivePublishing.h"

#include "common/AppPaths.h"
#include "data/ui/frmDataView.h"
#include "device/ui/LiveFormsFixture.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "publish/core/MqttClient.h"
#include "publish/core/MqttLayout.h"
#include "publish/core/ReadingPublisher.h"
#include "publish/ui/PublishKeychain.h"
#include "support/BrokerProcess.h"
#include "support/SimulatorProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class LivePublishingTest : public TLiveFormsFixture
{
protected:
    // The journal folder is moved into the test's own config folder, and the old one is kept so
    // TearDown can put it back.
    void SetUp() override
    {
        TLiveFormsFixture::SetUp();
        FJournalBefore = AppPaths::JournalDir();
        AppPaths::SetJournalDirOverride(FConfig.Dir() + QStringLiteral("/journal"));
    }
    void TearDown() override
    {
        // The Publish section is reset to a default TPublishSettings before the options are
        // released, so the broker host a test set does not stay in the options.
        TOptionValues value = FOption->Value();
        value.Publish = TPublishSettings();
        FOption->SetValue(value);
        AppPaths::SetJournalDirOverride(FJournalBefore);
        TLiveFormsFixture::TearDown();
    }

    std::unique_ptr<TfrmRealTimeMeasure> NewForm()
    {
        auto form = std::unique_ptr<TfrmRealTimeMeasure>(MakeForm<TfrmRealTimeMeasure>());
        form->SetAlarmPlayer(&FPlayer);
        form->MeasureTimer()->setInterval(FastTickMs);
        // Two is the smallest rate the spin box allows, which keeps readings coming soon at the
        // 100 ms tick.
        form->SampleRateEdit()->setValue(2);
        return form;
    }

    // With IRT_SCREENSHOT_DIR set, the form as a person would see it, for looking at.
    static void Shoot(QWidget& form, const QString& name)
    {
        const QString dir = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        // Ten rounds of event handling let pending updates land before the grab; EXPECT rather
        // than ASSERT lets the test go on if saving fails.
        for (int k = 0; k < 10; ++k)
            QCoreApplication::processEvents();
        EXPECT_TRUE(form.grab().save(dir + QLatin1Char('/') + name));
    }

    QString FJournalBefore;
};

// Everything the broker gets under "plant/".
struct TSubscriber
{
    explicit TSubscriber(const TBrokerProcess& broker, const QString& user, const QString& password)
    {
        TMqttClient::TOptions options;
        options.Settings.Host = QStringLiteral("127.0.0.1");
        options.Settings.Port = broker.Port();
        options.Settings.User = user;
        options.Password = password;
        Client = std::make_unique<TMqttClient>(options);
        // Each message is stored with its topic in the order it arrives; Readings filters them
        // later.
        QObject::connect(Client.get(), &TMqttClient::messageReceived,
                         [this](const QString& topic, const QByteArray& payload, bool) {
                             Messages.append({topic, payload});
                         });
        Client->Subscribe(QStringLiteral("plant/#"), 1);
        // The spy exists before Start, so a subscribed signal sent during Start is not missed;
        // Ready stays false if no subscription comes within 10 s.
        QSignalSpy up(Client.get(), &TMqttClient::subscribed);
        Client->Start();
        Ready = up.wait(10000);
    }
    QList<MqttLayout::TReadingMessage> Readings(const QString& topic) const
    {
        // Only messages on exactly this topic whose payload DecodeReading accepts are returned;
        // others are skipped.
        QList<MqttLayout::TReadingMessage> readings;
        for (const auto& [t, payload] : Messages) {
            MqttLayout::TReadingMessage reading;
            if (t == topic && MqttLayout::DecodeReading(payload, reading))
                readings << reading;
        }
        return readings;
    }

    std::unique_ptr<TMqttClient> Client;
    QList<QPair<QString, QByteArray>> Messages;
    bool Ready = false;
};

} // namespace

TEST_F(LivePublishingTest, WithoutAHostNothingOfItExists)
{
    auto sim = StartSim({"--value", "21.5"});
    ASSERT_TRUE(sim);
    auto form = NewForm();
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->GetDataView()->RecordCount() >= 1; }, 8000));
    EXPECT_EQ(form->Publishing(), nullptr);
    EXPECT_EQ(form->findChild<TReadingPublisher*>(), nullptr);
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblPublishStatus")), nullptr);
    EXPECT_EQ(form->PublishStatusText(), QString());
    form->Stop();
    // With no host, running a measurement leaves no "publish" folder in the config folder either.
    EXPECT_FALSE(QFileInfo::exists(FConfig.Dir() + QStringLiteral("/publish")));
}

TEST_F(LivePublishingTest, ReadingsReachTheBrokerAndTheStatusLineSaysWhenItIsAway)
{
    TBrokerProcess::TOptions secured;
    secured.User = QStringLiteral("oven");
    secured.Password = QStringLiteral("s3cret");
    TBrokerProcess broker(secured);
    // The broker is started with the user and password, so a client without them would be refused.
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    TSubscriber subscriber(broker, secured.User, secured.Password);
    ASSERT_TRUE(subscriber.Ready);
    // No key store runs here: the password comes from the password file of the user's alone.
    ASSERT_EQ(PublishKeychain::WritePasswordFile(PublishKeychain::PasswordFile(), secured.Password), QString());

    TOptionValues value = FOption->Value();
    value.Publish.Host = QStringLiteral("127.0.0.1");
    value.Publish.Port = broker.Port();
    value.Publish.User = secured.User;
    value.Publish.Prefix = QStringLiteral("plant");
    value.Publish.Station = QStringLiteral("bakery");
    value.Publish.KeepAlive = 5;
    FOption->SetValue(value);

    auto sim = StartSim({"--value", "21.5"});
    ASSERT_TRUE(sim);
    auto form = NewForm();
    form->resize(1100, 650);
    form->show();
    // The publisher exists as soon as the form is made and reaches "Publishing" before any
    // measurement starts.
    ASSERT_NE(form->Publishing(), nullptr);
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->PublishStatusText() == QStringLiteral("Publishing"); }, 10000))
        << form->PublishStatusText().toStdString();
    auto* label = form->findChild<QLabel*>(QStringLiteral("lblPublishStatus"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Publishing"));

    ASSERT_TRUE(form->Start());
    // The topic is built from prefix "plant", station "bakery", the port COM42 and "reading".
    const QString topic = QStringLiteral("plant/bakery/COM42/reading");
    ASSERT_TRUE(ProcessEventsUntil([&] { return subscriber.Readings(topic).size() >= 2; }, 10000));
    const QList<MqttLayout::TReadingMessage> readings = subscriber.Readings(topic);
    // Sequence numbers start at 1 and go up by one a reading; the simulator's fixed 21.5 arrives
    // unchanged.
    EXPECT_EQ(readings.at(0).Seq, 1);
    EXPECT_EQ(readings.at(1).Seq, 2);
    EXPECT_DOUBLE_EQ(readings.at(0).Value, 21.5);
    EXPECT_EQ(form->StatusText(), QString()) << "the form's own status line is untouched";
    Shoot(*form, QStringLiteral("live-publishing.png"));

    // The broker goes away: the measurement goes on and the readings wait.
    broker.Stop();
    // The row count is taken before the wait, so the later comparison shows that rows kept coming
    // while the broker was gone.
    const int rowsBefore = form->GetDataView()->RecordCount();
    // The number of waiting readings is captured so the wait can require at least two.
    const QRegularExpression waiting(QStringLiteral("^Broker unreachable, (\\d+) readings waiting$"));
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            const auto match = waiting.match(form->PublishStatusText());
            return match.hasMatch() && match.captured(1).toInt() >= 2;
        },
        15000))
        << form->PublishStatusText().toStdString();
    EXPECT_GT(form->GetDataView()->RecordCount(), rowsBefore);
    Shoot(*form, QStringLiteral("live-broker-unreachable.png"));
    // The count shown in the status text is the publisher's own WaitingReadings.
    EXPECT_EQ(waiting.match(form->PublishStatusText()).captured(1).toLongLong(),
              form->Publishing()->Publisher()->WaitingReadings());

    // Back: what waited follows, and the status says so.
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    // EXPECT rather than ASSERT, so Stop below still runs if the broker is not reached in time.
    EXPECT_TRUE(ProcessEventsUntil([&] { return form->PublishStatusText() == QStringLiteral("Publishing"); }, 20000))
        << form->PublishStatusText().toStdString();
    form->Stop();
}

TEST_F(LivePublishingTest, TheFormFollowsTheOptionsAndChangesNothingUnderARunningMeasurement)
{
    TBrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    // Starting and stopping a broker yields a port number where nothing answers.
    broker.Stop(); // a port where no broker answers
    auto sim = StartSim({"--value", "21.5"});
    ASSERT_TRUE(sim);
    auto form = NewForm();
    ASSERT_EQ(form->Publishing(), nullptr);

    TOptionValues value = FOption->Value();
    value.Publish.Host = QStringLiteral("127.0.0.1");
    value.Publish.Port = broker.Port();
    value.Publish.Prefix = QStringLiteral("plant");
    FOption->SetValue(value);
    // Only setting the options creates the publishing part on a form that already exists.
    ASSERT_NE(form->Publishing(), nullptr);
    ASSERT_NE(form->Publishing()->Publisher(), nullptr) << "no user: no password to wait for";
    // No measurement has run yet, so the count of waiting readings is 0.
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return form->PublishStatusText() == QStringLiteral("Broker unreachable, 0 readings waiting"); }, 10000))
        << form->PublishStatusText().toStdString();

    // A tab on a port of its own is published under the label the user gave it.
    EXPECT_TRUE(form->Publishing()->Publisher()->Topic("reading").endsWith(QStringLiteral("/COM42/reading")));
    // SetPort with a label puts "Oven" in place of the COM name in the topic; SetPort(0, empty)
    // below returns to COM42 from the options.
    form->SetPort(43, QStringLiteral("Oven"));
    EXPECT_TRUE(form->Publishing()->Publisher()->Topic("reading").endsWith(QStringLiteral("/Oven/reading")))
        << form->Publishing()->Publisher()->Topic("reading").toStdString();
    form->SetPort(0, QString());
    EXPECT_TRUE(form->Publishing()->Publisher()->Topic("reading").endsWith(QStringLiteral("/COM42/reading")));

    // While measuring, another prefix waits for the end of the measurement.
    ASSERT_TRUE(form->Start());
    // The new prefix is held back while measuring: the topic keeps "plant/" until Stop, then takes
    // "site/".
    value.Publish.Prefix = QStringLiteral("site");
    FOption->SetValue(value);
    EXPECT_TRUE(form->Publishing()->Publisher()->Topic("reading").startsWith(QStringLiteral("plant/")));
    form->Stop();
    EXPECT_TRUE(form->Publishing()->Publisher()->Topic("reading").startsWith(QStringLiteral("site/")));

    // No host: the publisher goes, and its text with it.
    value.Publish.Host.clear();
    // Clearing the host drops the publisher but keeps the form's Publishing object, which the
    // following lines still use, and hides the status label.
    FOption->SetValue(value);
    EXPECT_EQ(form->Publishing()->Publisher(), nullptr);
    EXPECT_EQ(form->PublishStatusText(), QString());
    EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("lblPublishStatus"))->isHidden());

    // A user whose password file others may read: the user is told, and publishing goes on
    // without the password.
    const QString file = PublishKeychain::PasswordFile();
    ASSERT_EQ(PublishKeychain::WritePasswordFile(file, QStringLiteral("s3cret")), QString());
    // ReadOther makes the password file readable by other users.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    value.Publish.Host = QStringLiteral("127.0.0.1");
    value.Publish.User = QStringLiteral("oven");
    FOption->SetValue(value);
    // The publisher appears only after the password file has been checked, so the test waits for
    // it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->Publishing()->Publisher() != nullptr; }, 10000));
    // Exactly one warning names the file, never the password itself, and is shown with OK and a
    // warning icon.
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages.at(0).contains(file)) << FMessages.at(0).toStdString();
    EXPECT_FALSE(FMessages.at(0).contains(QStringLiteral("s3cret")));
    EXPECT_EQ(FFlags.at(0), TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
}
