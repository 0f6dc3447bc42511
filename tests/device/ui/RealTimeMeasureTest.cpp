// The real-time measurement form against the thermometer simulator on a pseudo-terminal, with
// its real timers.

#include "common/AppPaths.h"
#include "data/ui/DataChart.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/RedrawGate.h"
#include "data/ui/frmDataView.h"
#include "device/core/SerialPortAccess.h"
#include "device/ui/AlarmSound.h"
#include "device/ui/LEDFontNum.h"
#include "device/ui/LiveFormsFixture.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"
#include "support/SimulatorProcess.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

class RealTimeMeasureTest : public TLiveFormsFixture
{
protected:
    // A measuring form on the simulator's port; its timer runs `tickMs` apart (the real one
    // ticks once a second).
    std::unique_ptr<TfrmRealTimeMeasure> NewForm(int tickMs = FastTickMs)
    {
        auto form = std::unique_ptr<TfrmRealTimeMeasure>(MakeForm<TfrmRealTimeMeasure>());
        form->SetAlarmPlayer(&FPlayer);
        form->MeasureTimer()->setInterval(tickMs);
        return form;
    }

    static int Rows(TfrmRealTimeMeasure& form) { return form.GetDataView()->RecordCount(); }
    static QAction* Action(TfrmRealTimeMeasure& form, const char* name)
    {
        return form.findChild<QAction*>(QLatin1String(name));
    }
};

// The digits and the unit start at zero in the unit of the options; the rate comes from the
// options, kept inside 2..9999 (an interval of 1 s would never frame a reply).
TEST_F(RealTimeMeasureTest, InitialDisplayAndRate)
{
    struct TCase
    {
        int sampleIntervalMs;
        int unit;
        int rate;
        const char* digits;
        const char* symbol;
    };
    const TCase cases[] = {
        {5000, 0, 5, "00.0", "\u2103"}, {0, 1, 5, "32.0", "\u2109"},           {-3000, 0, 5, "00.0", "\u2103"},
        {1000, 0, 2, "00.0", "\u2103"}, {20000000, 0, 9999, "00.0", "\u2103"},
    };
    for (const TCase& c : cases) {
        FOption->SetSampleInterval(c.sampleIntervalMs);
        FOption->SetTempUnit(Temperature::UnitFromCode(c.unit));
        auto form = NewForm();
        SCOPED_TRACE(c.sampleIntervalMs);
        EXPECT_EQ(form->SampleRateEdit()->value(), c.rate);
        EXPECT_EQ(form->LedTemp()->Text(), QLatin1String(c.digits));
        EXPECT_EQ(form->TempUnitLabel()->text(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(form->LedTemp()->height(), 49 + 2 * form->LedTemp()->OffSetY());
        EXPECT_EQ(form->SampleRateEdit()->minimum(), 2);
        EXPECT_EQ(form->SampleRateEdit()->maximum(), 9999);
    }
}

// A user whose separators are not "." and "," reads the plain label in their own notation
// instead of the digits, which know only the standard one.
TEST_F(RealTimeMeasureTest, OtherSeparatorsShowThePlainLabel)
{
    TPublicHelper::SetNumberSeparators(QStringLiteral(","), QStringLiteral("."));
    auto form = NewForm();
    form->show();
    EXPECT_FALSE(form->LedTemp()->isVisible());
    EXPECT_TRUE(form->TempLabel()->isVisible());
    EXPECT_EQ(form->TempLabel()->text(), QStringLiteral("00,0"));
    EXPECT_EQ(LiveReadings::FootText(*form, 22.0, -21.5, 21.76, QStringLiteral("2026-12-17")),
              QStringLiteral("    MAX: 22,0    MIN: -21,5    AVG: 21,8\n    DATE: 2026-12-17"));
}

// A language switch reaches the embedded data view too: its column titles follow at once.
TEST_F(RealTimeMeasureTest, ALanguageSwitchReachesTheEmbeddedView)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("Test.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[TfrmDataView]\r\nString.GridRecNoColTitle=Nr.\r\n");
    file.close();
    AppPaths::SetLanguageDirsOverride({dir.path()});
    LanguageState::DoneLanguageState();
    auto form = NewForm();
    QAbstractItemModel* grid = form->GetDataView()->GridModel();
    EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("RecNo"));
    LanguageState::SetCurrentLanguage(QStringLiteral("Test"));
    form->LoadLanguage();
    EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nr."));
    LanguageState::SetCurrentLanguage(QString());
    LanguageState::DoneLanguageState();
    AppPaths::SetLanguageDirsOverride({});
}

// A unit change converts the table while idle; while measuring it is refused with the
// form's message and the table stays as it is. The symbol beside the digits follows the
// options either way, as the readings taken from then on do.
TEST_F(RealTimeMeasureTest, UnitChangeConvertsOnlyWhileIdle)
{
    auto sim = StartSim({"--value", "100.0"});
    ASSERT_TRUE(sim);
    auto form = NewForm();
    form->GetDataView()->AppendData(QStringLiteral("0.95"), 100.0);
    FOption->SetTempUnit(TTempUnit::Fahrenheit);
    form->ChangeTempUnit();
    EXPECT_DOUBLE_EQ(form->GetDataView()->Table().MeaValue(0), 212.0);
    EXPECT_EQ(form->TempUnitLabel()->text(), QStringLiteral("\u2109"));
    EXPECT_TRUE(FMessages.isEmpty());

    ASSERT_TRUE(form->Start());
    FOption->SetTempUnit(TTempUnit::Celsius);
    form->ChangeTempUnit();
    EXPECT_EQ(FMessages, QStringList{QStringLiteral("Read time measure is runing, operate fail!")});
    EXPECT_DOUBLE_EQ(form->GetDataView()->Table().MeaValue(0), 212.0);
    EXPECT_EQ(form->TempUnitLabel()->text(), QStringLiteral("\u2103"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->GetDataView()->RecordCount() >= 2; }));
    form->Stop();
    EXPECT_DOUBLE_EQ(form->GetDataView()->Table().MeaValue(1), 100.0);
    EXPECT_EQ(form->LedTemp()->Text(), QStringLiteral("100.0"));
}

// One second a tick: "ATQ", then "ATA" on the framing ticks and "ATR" every interval; the
// rows carry the simulator's value and emissivity, the digits and the foot lines follow.
TEST_F(RealTimeMeasureTest, MeasuresAtTheRealPace)
{
    auto sim = StartSim({"--value", "23.5", "--emissivity", "0.93"});
    ASSERT_TRUE(sim);
    FOption->SetSampleInterval(2000);
    auto form = NewForm(1000);
    form->resize(900, 600);
    ASSERT_TRUE(form->Start());
    EXPECT_TRUE(form->Measuring());
    EXPECT_TRUE(form->Connected());
    EXPECT_TRUE(form->Busy());
    // A reading reaches the table on the first framing tick after its "ATR": the first one
    // after three ticks.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Rows(*form) >= 1; }, 8000));
    EXPECT_EQ(sim->Commands().mid(0, 3), (QStringList{"ATQ", "ATA", "ATR"}));
    const TMeasureTable& table = form->GetDataView()->Table();
    EXPECT_DOUBLE_EQ(table.MeaValue(0), 23.5);
    EXPECT_EQ(table.Ems(0), QStringLiteral("0.93"));
    EXPECT_EQ(table.Unit(0), QStringLiteral("\u2103"));
    EXPECT_EQ(form->LedTemp()->Text(), QStringLiteral("23.5"));
    EXPECT_EQ(form->TempLabel()->text(), QStringLiteral("23.5"));
    // The foot line is written with the view's next redraw, a few times a second while readings
    // stream in.
    ProcessEventsUntil([&] { return form->GetDataView()->Chart()->FootText().contains(QStringLiteral("MAX:")); });
    const QString foot = form->GetDataView()->Chart()->FootText();
    EXPECT_EQ(foot, QStringLiteral("    MAX: 23.5    MIN: 23.5    AVG: 23.5\n    DATE: ")
                        + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(FOption->SampleInterval(), 2000);
    form->Stop();
}

// Stop sends "ATU" and closes the port; with "ATA" polling off the reply of the last "ATR"
// is still waiting in the buffer at Stop and becomes a row.
TEST_F(RealTimeMeasureTest, StopKeepsTheLastReadingSendsAtuAndCloses)
{
    auto sim = StartSim({"--value", "21.0"});
    ASSERT_TRUE(sim);
    FOption->SetSampleInterval(2000);
    FOption->SetDontAta(true);
    const int tickMs = 400;
    auto form = NewForm(tickMs);
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return sim->Commands().count(QStringLiteral("ATR")) >= 2; }));
    // The reply arrives within milliseconds; the next framing tick is a tick away.
    ProcessEventsUntil([] { return false; }, tickMs / 4);
    // The first reading came on the framing tick after its reply; the second reply is still in
    // the buffer.
    EXPECT_EQ(Rows(*form), 1);
    form->Stop();
    EXPECT_EQ(Rows(*form), 2);
    EXPECT_FALSE(form->Measuring());
    EXPECT_FALSE(form->Connected());
    EXPECT_FALSE(form->Busy());
    ASSERT_TRUE(sim->WaitForCommands(4));
    EXPECT_EQ(sim->Commands(), (QStringList{"ATQ", "ATR", "ATR", "ATU"}));
    EXPECT_TRUE(Action(*form, "actStart")->isVisible());
    EXPECT_FALSE(Action(*form, "actStop")->isVisible());
}

// Readings streaming in are drawn a few times a second; once the measurement stops, the last
// of them is drawn at once: grid, chart and foot line show every reading.
TEST_F(RealTimeMeasureTest, StopDrawsTheLastReadingAtOnce)
{
    auto sim = StartSim({"--profile", "ramp", "--value", "20", "--step", "0.5"});
    ASSERT_TRUE(sim);
    auto form = NewForm();
    TfrmDataView& view = *form->GetDataView();
    view.Redraws()->SetInterval(60 * 60 * 1000); // after the first, no redraw falls due
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return Rows(*form) >= 3; }));
    form->Stop();
    const int rows = Rows(*form);
    EXPECT_FALSE(view.Redraws()->Pending());
    EXPECT_EQ(view.Grid()->currentIndex().row(), rows - 1);
    ASSERT_EQ(view.Chart()->Series(0)->data()->size(), rows);
    const double last = view.Table().MeaValue(rows - 1);
    EXPECT_DOUBLE_EQ(view.Chart()->Series(0)->data()->at(rows - 1)->value, last);
    EXPECT_TRUE(view.Chart()->FootText().startsWith(QStringLiteral("    MAX: ") + QString::number(last, 'f', 1)
                                                    + QStringLiteral("    MIN: 20.0")))
        << view.Chart()->FootText().toStdString();
}

// A port that does not open: the message names the port and the reason, the form stays idle.
TEST_F(RealTimeMeasureTest, PortThatDoesNotOpenShowsWhyAndStaysIdle)
{
    QFile plain(FConfig.Dir() + QStringLiteral("/not-a-tty"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct TCase
    {
        int port;
        QString device; // mapped in Config.ini; empty: no mapping
        QString reason;
    };
    const TCase cases[] = {
        {957, QString(), QStringLiteral("COM957 has no device")},
        {958, FConfig.Dir() + QStringLiteral("/gone"), QStringLiteral("Cannot open COM958")},
        {959, plain.fileName(), QStringLiteral("Cannot open COM959")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.port);
        if (!c.device.isEmpty())
            MapPort(c.port, c.device);
        FOption->SetSerialPort(c.port);
        FMessages.clear();
        auto form = NewForm();
        EXPECT_FALSE(form->Start());
        EXPECT_FALSE(form->Measuring());
        EXPECT_FALSE(form->Connected());
        ASSERT_EQ(FMessages.size(), 1);
        EXPECT_TRUE(FMessages[0].startsWith(QStringLiteral("Please turn on IR thermometer")));
        EXPECT_TRUE(FMessages[0].contains(QStringLiteral("serial port COM%1 is used").arg(c.port)));
        EXPECT_TRUE(FMessages[0].contains(c.reason)) << FMessages[0].toStdString();
        EXPECT_TRUE(FFlags[0] & TPublicHelper::MB_ICONERROR);
        EXPECT_TRUE(Action(*form, "actStart")->isVisible());
    }
}

// Closing the tab destroys the form without asking: "ATU" goes out and the port closes.
TEST_F(RealTimeMeasureTest, DestroyingTheFormWhileMeasuringSendsAtu)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    auto form = NewForm();
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(sim->WaitForCommands(2));
    form.reset();
    ASSERT_TRUE(ProcessEventsUntil([&] { return sim->Commands().contains(QStringLiteral("ATU")); }));
    EXPECT_EQ(sim->Commands().constLast(), QStringLiteral("ATU"));
    EXPECT_TRUE(FMessages.isEmpty());
}

// The line vanishes while measuring: the form stops, keeps its rows, says why and starts
// again on the thermometer once it is back.
TEST_F(RealTimeMeasureTest, UnplugStopsKeepsRowsAndStartsAgain)
{
    FOption->SetSampleInterval(2000);
    auto sim = StartSim({"--value", "24.0", "--close-after", "9"});
    ASSERT_TRUE(sim);
    auto form = NewForm();
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !FMessages.isEmpty(); }, 8000));
    EXPECT_FALSE(form->Measuring());
    EXPECT_FALSE(form->Connected());
    const int kept = Rows(*form);
    EXPECT_GE(kept, 2);
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages[0].contains(QStringLiteral("COM%1").arg(SimPort))) << FMessages[0].toStdString();
    EXPECT_TRUE(FMessages[0].contains(QStringLiteral("readings taken so far are kept")));
    EXPECT_TRUE(Action(*form, "actStart")->isVisible());
    EXPECT_TRUE(Action(*form, "actStart")->isEnabled());

    auto again = StartSim({"--value", "25.0"});
    ASSERT_TRUE(again);
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return Rows(*form) > kept; }, 5000));
    const TMeasureTable& table = form->GetDataView()->Table();
    EXPECT_DOUBLE_EQ(table.MeaValue(0), 24.0);
    EXPECT_DOUBLE_EQ(table.MeaValue(kept), 25.0);
    EXPECT_EQ(again->Commands().constFirst(), QStringLiteral("ATQ"));
    form->Stop();
    EXPECT_EQ(FMessages.size(), 1);
}

// The message of a lost line names the port once and says why: the simulator takes its
// pseudo-terminal away, as an unplugged adapter takes its device node.
TEST_F(RealTimeMeasureTest, ALostLineSaysWhyAndNamesThePortOnce)
{
    FOption->SetSampleInterval(2000);
    auto sim = StartSim({"--value", "24.0", "--close-after", "5"});
    ASSERT_TRUE(sim);
    auto form = NewForm();
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !FMessages.isEmpty(); }, 8000));
    ASSERT_EQ(FMessages.size(), 1);
    const QString& text = FMessages.constFirst();
    EXPECT_EQ(text.count(QStringLiteral("COM%1").arg(SimPort)), 1) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("The connection to the thermometer on COM%1 was lost (the device %2 was "
                                               "removed).")
                                    .arg(SimPort)
                                    .arg(sim->LinkPath())))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Unknown error"))) << text.toStdString();
    form->Stop();
}

// Readings beyond the thresholds sound the matching alarm through the form's player.
TEST_F(RealTimeMeasureTest, AlarmsSoundForReadingsBeyondTheThresholds)
{
    FOption->SetSampleInterval(2000);
    FOption->SetDontAta(true);
    FOption->SetAlarmSound(true);
    FOption->SetHighTempAlarm(18.0);
    FOption->SetLowTempAlarm(10.0);
    const QString values = WriteText(QStringLiteral("values.txt"), "19.9\n15.0\n-5.0\n");
    auto sim = StartSim({"--profile", "file", "--values", values});
    ASSERT_TRUE(sim);
    auto form = NewForm();
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return Rows(*form) >= 3; }, 8000));
    form->Stop();
    const TMeasureTable& table = form->GetDataView()->Table();
    EXPECT_DOUBLE_EQ(table.MeaValue(0), 19.9);
    EXPECT_DOUBLE_EQ(table.MeaValue(1), 15.0);
    EXPECT_DOUBLE_EQ(table.MeaValue(2), -5.0);
    // 19.9 is above 18.0, 15.0 between, -5.0 below 10.0 (a reading kept on Stop may follow).
    ASSERT_GE(FPlayer.Played().size(), 2u);
    EXPECT_EQ(FPlayer.Played()[0], TAlarmSound::High);
    EXPECT_EQ(FPlayer.Played()[1], TAlarmSound::Low);
    EXPECT_EQ(FPlayer.Count(TAlarmSound::High) + FPlayer.Count(TAlarmSound::Low), int(FPlayer.Played().size()));
    EXPECT_LE(FPlayer.Played().size(), size_t(Rows(*form)));
}

// The alarm rule itself, at and around the thresholds.
TEST(LiveReadingsAlarms, HighAboveLowBelowAndNotComparable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct TCase
    {
        double value;
        std::vector<TAlarmSound> played;
    };
    const TCase cases[] = {
        {30.0, {}},
        {30.1, {TAlarmSound::High}},
        {20.0, {}},
        {19.9, {TAlarmSound::Low}},
        {nan, {TAlarmSound::High, TAlarmSound::Low}},
    };
    for (const TCase& c : cases) {
        TRecordingAlarmSoundPlayer player;
        LiveReadings::PlayAlarms(player, c.value, 30.0, 20.0);
        EXPECT_EQ(player.Played(), c.played) << c.value;
    }
}

// While measuring the form refuses other work and asks before a close addressed to it.
TEST_F(RealTimeMeasureTest, BusyWhileMeasuring)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    auto form = NewForm();
    form->show();
    ASSERT_TRUE(form->Start());
    EXPECT_TRUE(form->CheckBusy());
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_EQ(FMessages[0], QStringLiteral("Read time measure is runing, operate fail!"));
    EXPECT_FALSE(form->SampleRateEdit()->isEnabled());
    FAnswer = TPublicHelper::IDNO;
    EXPECT_FALSE(form->close());
    EXPECT_EQ(FMessages.constLast(), QStringLiteral("Real time measuring, close?"));
    EXPECT_TRUE(form->Measuring());
    form->Stop();
    EXPECT_FALSE(form->CheckBusy());
    EXPECT_TRUE(form->SampleRateEdit()->isEnabled());
}

// A save of the embedded view running: Start stays disabled and does nothing, so the file
// cannot miss rows appended meanwhile.
TEST_F(RealTimeMeasureTest, StartWaitsForTheEmbeddedViewToFinishSaving)
{
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    auto form = NewForm();
    TfrmDataView* view = form->GetDataView();
    for (int i = 0; i < 50; ++i)
        view->AppendData(QStringLiteral("0.95"), 20.0 + i % 7);
    bool ran = false, started = true, enabled = true, busy = false;
    QTimer::singleShot(0, form.get(), [&] {
        ran = true;
        busy = form->Busy();
        form->ActionList1Update();
        enabled = Action(*form, "actStart")->isEnabled();
        started = form->Start();
    });
    ASSERT_TRUE(view->SaveData(FConfig.Dir() + QStringLiteral("/saved.lab"), -1));
    ASSERT_TRUE(ran);
    EXPECT_TRUE(busy);
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(started);
    EXPECT_FALSE(form->Measuring());
    EXPECT_TRUE(sim->Commands().isEmpty());
    form->ActionList1Update();
    EXPECT_TRUE(Action(*form, "actStart")->isEnabled());
    EXPECT_TRUE(form->Start());
    form->Stop();
}

// A thermometer that stays silent shows in the status line, without a message box.
TEST_F(RealTimeMeasureTest, SilenceShowsInTheStatusLine)
{
    auto sim = StartSim({"--no-answer"});
    ASSERT_TRUE(sim);
    auto form = NewForm();
    ASSERT_TRUE(form->Start());
    EXPECT_TRUE(form->StatusText().isEmpty());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->StatusText().isEmpty(); }, 8000));
    EXPECT_EQ(form->StatusText(), QStringLiteral("No answer from the thermometer on COM%1 (%2)")
                                      .arg(SimPort)
                                      .arg(form->GetSerialPortAccess()->PortDevice()));
    EXPECT_TRUE(FMessages.isEmpty());
    EXPECT_TRUE(form->Measuring());
    form->Stop();
    EXPECT_TRUE(form->StatusText().isEmpty());
}

} // namespace

namespace {

// The follow controls of the live form: they start as the view choices say, a choice made is
// remembered at once and taken by the chart, and a zoom of the chart shows as a pause.
TEST_F(RealTimeMeasureTest, FollowControlsAreRememberedAndDriveTheChart)
{
    auto form = NewForm();
    QAction* follow = Action(*form, "actFollow");
    QAction* pause = Action(*form, "actPause");
    auto* minutes = form->findChild<QComboBox*>(QStringLiteral("cbxFollowMinutes"));
    ASSERT_TRUE(follow && pause && minutes);
    TDataChart* chart = form->GetDataView()->Chart();
    EXPECT_FALSE(follow->isChecked());
    EXPECT_FALSE(pause->isEnabled());
    EXPECT_FALSE(chart->Follow().On());

    minutes->setCurrentIndex(minutes->findData(5));
    follow->setChecked(true);
    EXPECT_TRUE(form->Options().View.FollowLive);
    EXPECT_EQ(form->Options().View.FollowMinutes, 5);
    EXPECT_TRUE(chart->Follow().Active());
    EXPECT_EQ(chart->Follow().Minutes(), 5);
    EXPECT_TRUE(pause->isEnabled());

    form->GetDataView()->ZoomChart(TChartRange::ZoomInPercent);
    EXPECT_TRUE(pause->isChecked()) << "the zoom paused following";
    pause->setChecked(false);
    EXPECT_TRUE(chart->Follow().Active());

    // A new form follows as remembered.
    auto second = NewForm();
    EXPECT_TRUE(Action(*second, "actFollow")->isChecked());
    EXPECT_TRUE(second->GetDataView()->Chart()->Follow().Active());
    EXPECT_EQ(second->GetDataView()->Chart()->Follow().Minutes(), 5);
}

} // namespace
