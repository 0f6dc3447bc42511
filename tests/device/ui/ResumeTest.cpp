// "Resume when the thermometer is back" on the real-time measurement form, against the
// simulator taking its line away and plugging a new one in on the same link: the waiting state,
// the return into the same table, Stop and close while waiting, and the choice in Config.ini.

#include "data/ui/frmDataView.h"
#include "device/core/SerialPortAccess.h"
#include "device/ui/LEDFontNum.h"
#include "device/ui/LiveFormsFixture.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "settings/core/IniFile.h"
#include "support/SimulatorProcess.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ResumeTest : public TLiveFormsFixture
{
protected:
    void SetUp() override
    {
        TLiveFormsFixture::SetUp();
        FOption->SetSampleInterval(2000);
    }

    std::unique_ptr<TfrmRealTimeMeasure> NewForm(bool resume)
    {
        auto form = std::unique_ptr<TfrmRealTimeMeasure>(MakeForm<TfrmRealTimeMeasure>());
        form->SetAlarmPlayer(&FPlayer);
        form->MeasureTimer()->setInterval(FastTickMs);
        form->ResumeCheck()->setChecked(resume);
        return form;
    }

    static int Rows(TfrmRealTimeMeasure& form) { return form.GetDataView()->RecordCount(); }
    static QAction* Action(TfrmRealTimeMeasure& form, const char* name)
    {
        return form.findChild<QAction*>(QLatin1String(name));
    }
    QString WaitingText() const { return QStringLiteral("Waiting for the thermometer on COM%1\u2026").arg(SimPort); }

    // With IRT_SCREENSHOT_DIR set, the form as a person would see it now.
    static void Screenshot(QWidget& form, const QString& name)
    {
        const QString dir = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        EXPECT_TRUE(form.grab().save(dir + QLatin1Char('/') + name));
    }
};

// The line goes for five seconds: the form waits and says so, shows not connected, keeps Stop;
// back on the same link it sends "ATQ" again and the readings go on into the same table, none
// lost and none twice.
TEST_F(ResumeTest, GoesOnIntoTheSameTableOnceTheThermometerIsBack)
{
    auto sim = StartSim(
        {"--profile", "ramp", "--value", "20", "--step", "1", "--unplug-after", "7", "--unplug-for", "5"});
    ASSERT_TRUE(sim);
    auto form = NewForm(true);
    form->resize(1100, 650);
    form->show();
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->WaitingForDevice(); }, 8000));
    EXPECT_EQ(form->StatusText(), WaitingText());
    EXPECT_TRUE(form->Measuring());
    EXPECT_FALSE(form->Connected());
    EXPECT_TRUE(form->Busy());
    EXPECT_TRUE(form->RetryTimer()->isActive());
    EXPECT_EQ(form->RetryTimer()->interval(), 2000);
    form->ActionList1Update();
    EXPECT_TRUE(Action(*form, "actStop")->isVisible());
    EXPECT_TRUE(Action(*form, "actStop")->isEnabled());
    EXPECT_FALSE(Action(*form, "actStart")->isVisible());
    // The line went on the seventh command, an "ATR": two readings were answered, the second one
    // kept at the loss (the "ATA" reply behind it may have gone with the line).
    const int kept = Rows(*form);
    EXPECT_EQ(kept, 2);
    Screenshot(*form, QStringLiteral("resume-waiting.png"));

    // Still waiting a moment later: the retries find no device while the line is away.
    ProcessEventsUntil([] { return false; }, 2500);
    EXPECT_TRUE(form->WaitingForDevice());
    EXPECT_EQ(Rows(*form), kept);

    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->WaitingForDevice(); }, 8000));
    EXPECT_TRUE(form->Connected());
    EXPECT_TRUE(form->StatusText().isEmpty());
    ASSERT_TRUE(ProcessEventsUntil([&] { return Rows(*form) >= kept + 2; }, 5000));
    Screenshot(*form, QStringLiteral("resume-back.png"));
    form->Stop();
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('|').toStdString();
    // One measurement: the readings before and after the gap are in one journal.
    EXPECT_EQ(form->JournalFiles().size(), 1);

    const TMeasureTable& table = form->GetDataView()->Table();
    EXPECT_EQ(table.GroupCount(), 1);
    for (int i = 0; i < Rows(*form); ++i) {
        EXPECT_DOUBLE_EQ(table.MeaValue(i), 20.0 + i) << i;
        EXPECT_EQ(table.Record(i).DataGroupIndex, 0) << i;
    }
    EXPECT_EQ(form->LedTemp()->Text(), QString::number(20.0 + Rows(*form) - 1, 'f', 1));

    // The simulator's side: away for five seconds, "ATQ" first on the new line, "ATU" last.
    QStringList afterReplug;
    qint64 closedAt = -1, replugAt = -1;
    for (const TSimulatorProcess::TLogEntry& e : sim->Log()) {
        if (e.Kind == QLatin1String("CLOSE"))
            closedAt = e.ElapsedMs;
        else if (e.Kind == QLatin1String("REPLUG"))
            replugAt = e.ElapsedMs;
        else if (e.Kind == QLatin1String("CMD") && replugAt >= 0)
            afterReplug << e.Text;
    }
    ASSERT_GE(closedAt, 0);
    EXPECT_GE(replugAt - closedAt, 5000);
    ASSERT_FALSE(afterReplug.isEmpty());
    EXPECT_EQ(afterReplug.constFirst(), QStringLiteral("ATQ"));
    EXPECT_EQ(afterReplug.count(QStringLiteral("ATQ")), 1);
    EXPECT_TRUE(ProcessEventsUntil([&] { return sim->Commands().constLast() == QLatin1String("ATU"); }));
}

// Without the box a lost line ends the measurement as before, and the form does not come back
// by itself when the line does.
TEST_F(ResumeTest, WithoutTheBoxALostLineStopsKeepsAndTells)
{
    auto sim = StartSim({"--value", "24.0", "--unplug-after", "7", "--unplug-for", "0.5"});
    ASSERT_TRUE(sim);
    auto form = NewForm(false);
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !FMessages.isEmpty(); }, 8000));
    EXPECT_FALSE(form->Measuring());
    EXPECT_FALSE(form->WaitingForDevice());
    EXPECT_FALSE(form->RetryTimer()->isActive());
    EXPECT_TRUE(FMessages[0].contains(QStringLiteral("readings taken so far are kept")));
    EXPECT_EQ(Rows(*form), 2);
    const qsizetype commands = sim->Commands().size();
    ProcessEventsUntil([] { return false; }, 2500);
    EXPECT_EQ(sim->Commands().size(), commands);
    EXPECT_FALSE(form->Connected());
    EXPECT_EQ(Rows(*form), 2);
    EXPECT_TRUE(Action(*form, "actStart")->isVisible());
}

// From the loss of the line until the next reading the digits show the last value dimmed, not
// as if it were live: while the form waits for the thermometer, and after a loss that ended
// the measurement until it is started again.
TEST_F(ResumeTest, TheDigitsShowTheLastValueDimmedUntilTheNextReading)
{
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "waiting" : "ended");
        auto sim = StartSim({"--value", "24.0", "--unplug-after", "7", "--unplug-for", "1"});
        ASSERT_TRUE(sim);
        FMessages.clear();
        auto form = NewForm(resume);
        TLEDFontNum* led = form->LedTemp();
        const auto colours = [led] {
            QSet<QRgb> found;
            const QImage image = led->grab().toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    found.insert(image.pixel(x, y) | 0xff000000u);
            return found;
        };
        const QRgb lit = led->LightColor().rgb();
        const QRgb dimmed = led->DimmedColor().rgb();
        ASSERT_NE(dimmed, lit);
        ASSERT_NE(dimmed, led->BGColor().rgb());
        ASSERT_TRUE(form->Start());
        ASSERT_TRUE(ProcessEventsUntil([&] { return Rows(*form) > 0; }, 8000));
        EXPECT_FALSE(led->Dimmed());
        EXPECT_TRUE(colours().contains(lit));

        ASSERT_TRUE(ProcessEventsUntil([&] { return resume ? form->WaitingForDevice() : !form->Measuring(); }, 8000));
        EXPECT_EQ(led->Text(), QStringLiteral("24.0")) << "the last value stays";
        EXPECT_TRUE(led->Dimmed());
        EXPECT_FALSE(colours().contains(lit));
        EXPECT_TRUE(colours().contains(dimmed));
        EXPECT_EQ(form->TempLabel()->palette().color(QPalette::WindowText), led->DimmedColor());

        // The next reading is current again.
        const int rows = Rows(*form);
        if (!resume) {
            const auto replugged = [&] {
                for (const TSimulatorProcess::TLogEntry& e : sim->Log())
                    if (e.Kind == QLatin1String("REPLUG"))
                        return true;
                return false;
            };
            ASSERT_TRUE(ProcessEventsUntil(replugged, 8000));
            ASSERT_TRUE(form->Start());
            EXPECT_TRUE(led->Dimmed()) << "started, but no reading yet";
        }
        ASSERT_TRUE(ProcessEventsUntil([&] { return Rows(*form) > rows; }, 10000));
        EXPECT_FALSE(led->Dimmed());
        EXPECT_TRUE(colours().contains(lit));
        EXPECT_FALSE(colours().contains(dimmed));
        EXPECT_EQ(form->TempLabel()->palette().color(QPalette::WindowText), led->LightColor());
        form->Stop();
    }
}

// Stop while waiting (the line away for three seconds from the seventh command): the measurement ends with every reading kept and the form is idle, with
// nothing more tried on the port.
TEST_F(ResumeTest, StopWhileWaitingKeepsTheReadingsAndReturnsToIdle)
{
    auto sim = StartSim({"--value", "24.0", "--unplug-after", "7", "--unplug-for", "3"});
    ASSERT_TRUE(sim);
    auto form = NewForm(true);
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->WaitingForDevice(); }, 8000));
    const int kept = Rows(*form);
    EXPECT_EQ(kept, 2);
    Action(*form, "actStop")->trigger();
    EXPECT_FALSE(form->Measuring());
    EXPECT_FALSE(form->WaitingForDevice());
    EXPECT_FALSE(form->RetryTimer()->isActive());
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->StatusText().isEmpty());
    EXPECT_EQ(Rows(*form), kept);
    EXPECT_TRUE(Action(*form, "actStart")->isVisible());
    EXPECT_TRUE(Action(*form, "actStart")->isEnabled());
    EXPECT_FALSE(Action(*form, "actStop")->isVisible());
    EXPECT_TRUE(FMessages.isEmpty());

    // The line comes back: nobody opens it, and a new start goes on in the same table.
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFileInfo(sim->LinkPath()).isSymLink(); }, 6000));
    ProcessEventsUntil([] { return false; }, 300);
    EXPECT_FALSE(sim->Commands().contains(QStringLiteral("ATU")));
    EXPECT_EQ(sim->Commands().count(QStringLiteral("ATQ")), 1);
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return Rows(*form) > kept; }, 5000));
    form->Stop();
    EXPECT_EQ(form->GetDataView()->Table().GroupCount(), 1);
}

// Closing the tab destroys the form: while it waits, that neither hangs nor asks anything.
TEST_F(ResumeTest, DestroyingTheFormWhileWaitingNeitherHangsNorAsks)
{
    auto sim = StartSim({"--unplug-after", "4", "--unplug-for", "30"});
    ASSERT_TRUE(sim);
    auto form = NewForm(true);
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->WaitingForDevice(); }, 8000));
    QElapsedTimer clock;
    clock.start();
    form.reset();
    EXPECT_LT(clock.elapsed(), 1000);
    ProcessEventsUntil([] { return false; }, 300);
    EXPECT_TRUE(FMessages.isEmpty());
    EXPECT_TRUE(sim->IsRunning());
}

// The box remembers its state in section "Config" of Config.ini, key ResumeAfterUnplug.
TEST_F(ResumeTest, TheChoiceIsKeptInConfigIni)
{
    const QString ini = FConfig.FileName();
    QFile::remove(ini);
    {
        auto form = NewForm(false);
        EXPECT_FALSE(form->ResumeCheck()->isChecked()); // no file: off
        EXPECT_EQ(form->ResumeCheck()->text(), QStringLiteral("Resume when the thermometer is back"));
        form->ResumeCheck()->click();
    }
    EXPECT_EQ(TIniFile(ini).ReadString(QStringLiteral("Config"), QStringLiteral("ResumeAfterUnplug"), {}),
              QStringLiteral("1"));
    {
        auto form = std::unique_ptr<TfrmRealTimeMeasure>(MakeForm<TfrmRealTimeMeasure>());
        EXPECT_TRUE(form->ResumeCheck()->isChecked());
        form->ResumeCheck()->click();
    }
    EXPECT_EQ(TIniFile(ini).ReadString(QStringLiteral("Config"), QStringLiteral("ResumeAfterUnplug"), {}),
              QStringLiteral("0"));

    struct TCase
    {
        const char* Stored; // null: no key
        bool On;
    };
    const TCase cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"yes", false}, {"", false}, {"2", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stored ? c.Stored : "(none)");
        TIniFile file(ini);
        if (c.Stored)
            file.WriteString(QStringLiteral("Config"), QStringLiteral("ResumeAfterUnplug"), QLatin1String(c.Stored));
        else
            file.DeleteKey(QStringLiteral("Config"), QStringLiteral("ResumeAfterUnplug"));
        file.UpdateFile();
        EXPECT_EQ(RealTimeMeasureConfig::ReadResumeAfterUnplug(), c.On);
        auto form = std::unique_ptr<TfrmRealTimeMeasure>(MakeForm<TfrmRealTimeMeasure>());
        EXPECT_EQ(form->ResumeCheck()->isChecked(), c.On);
    }
    // The other keys of the section stay.
    TIniFile file(ini);
    file.WriteString(QStringLiteral("Config"), QStringLiteral("language"), QStringLiteral("chinese"));
    file.UpdateFile();
    EXPECT_TRUE(RealTimeMeasureConfig::WriteResumeAfterUnplug(true));
    EXPECT_EQ(TIniFile(ini).ReadString(QStringLiteral("Config"), QStringLiteral("language"), {}),
              QStringLiteral("chinese"));
    EXPECT_TRUE(RealTimeMeasureConfig::ReadResumeAfterUnplug());
}

} // namespace
