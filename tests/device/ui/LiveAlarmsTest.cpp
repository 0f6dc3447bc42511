// Alarms at a glance in the real-time form: the digits in the alarm colours, the list of alarm
// episodes, the limits with their unit, Mark on the latest reading, and the digits on a dark
// desktop. The readings come through the form's live run as the sessions give them.

#include "common/AppPaths.h"
#include "data/core/CurveNotes.h"
#include "data/core/ReadingJournal.h"
#include "data/ui/ChartNotes.h"
#include "data/ui/NotesList.h"
#include "data/ui/frmDataView.h"
#include "device/ui/LEDFontNum.h"
#include "device/ui/LiveFormsFixture.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "forms/FormColors.h"
#include "live/core/MeasureRun.h"
#include "localization/core/LanguageResource.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

const QColor HighColor(255, 0, 0);  // the options' default HighTempColor
const QColor LowColor(0, 128, 0);   // the options' default LowTempColor
const QColor Normal(255, 255, 255); // the digits on the green panel

class LiveAlarmsTest : public TLiveFormsFixture
{
protected:
    void SetUp() override
    {
        TLiveFormsFixture::SetUp();
        FOption->SetHighTempAlarm(30.0);
        FOption->SetLowTempAlarm(10.0);
        FOption->SetHighTempColor(FormColors::ToTColor(HighColor));
        FOption->SetLowTempColor(FormColors::ToTColor(LowColor));
        FJournalBefore = AppPaths::JournalDir();
        AppPaths::SetJournalDirOverride(FConfig.Dir() + QStringLiteral("/journal"));
    }

    void TearDown() override
    {
        AppPaths::SetJournalDirOverride(FJournalBefore);
        TLiveFormsFixture::TearDown();
    }

    std::unique_ptr<TfrmRealTimeMeasure> NewForm()
    {
        auto form = std::unique_ptr<TfrmRealTimeMeasure>(MakeForm<TfrmRealTimeMeasure>());
        form->SetAlarmPlayer(&FPlayer);
        form->resize(1100, 700);
        return form;
    }

    // A reading of value degrees Celsius, taken `second` seconds after 10:00.
    static void Take(TfrmRealTimeMeasure& form, double value, int second)
    {
        form.Run()->TakeReading(ThermoProtocol::TAtrReading{95, int(std::lround(value * 10))},
                                QDateTime(QDate(2026, 12, 17), QTime(10, 0).addSecs(second)));
    }

    // Pixels of the digits' picture in colour.
    static int DigitPixels(TfrmRealTimeMeasure& form, const QColor& colour)
    {
        const QImage image = form.LedTemp()->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour)
                    ++n;
        return n;
    }

    static QStringList RowTexts(QTableWidget* table, int row)
    {
        QStringList texts;
        for (int c = 0; c < table->columnCount(); ++c)
            texts << (table->item(row, c) ? table->item(row, c)->text() : QString());
        return texts;
    }

    QString FJournalBefore;
};

} // namespace

// The digits take the high colour above the high limit, the low colour below the low one and
// their own colour again once the reading is back; each on a background it reads on.
TEST_F(LiveAlarmsTest, DigitsShowTheAlarmColourWhileAReadingIsBeyondALimit)
{
    auto form = NewForm();
    form->show();
    struct TStep
    {
        double Value;
        QColor Digits;
    };
    const TStep steps[] = {{20.0, Normal}, {35.0, HighColor}, {20.0, Normal}, {5.0, LowColor}, {25.0, Normal}};
    int second = 0;
    for (const TStep& step : steps) {
        Take(*form, step.Value, second += 5);
        EXPECT_EQ(form->DigitsColor(), step.Digits) << step.Value;
        EXPECT_GT(DigitPixels(*form, step.Digits), 200) << step.Value;
        EXPECT_NE(form->DigitsBackground(), step.Digits) << step.Value;
        EXPECT_GT(DigitPixels(*form, form->DigitsBackground()), 200) << step.Value;
        if (step.Digits != Normal && form->DigitsBackground() != Normal) { // no segment left white
            EXPECT_EQ(DigitPixels(*form, Normal), 0) << step.Value;
        }
        EXPECT_EQ(form->TempUnitLabel()->palette().color(QPalette::WindowText), step.Digits);
    }
    // Normal again: the panel of the form's own look.
    EXPECT_EQ(form->DigitsBackground(), QColor(0, 128, 0));
}

// One row per episode: when it began, the reading, the limit crossed, when it came back.
TEST_F(LiveAlarmsTest, TheAlarmListHasARowPerEpisodeAndTheLimitsShowTheirUnit)
{
    auto form = NewForm();
    const double values[] = {20, 31, 33, 25, 9.5, 8, 12, 40};
    int second = 0;
    for (const double v : values)
        Take(*form, v, second += 5);
    QTableWidget* alarms = form->GetDataView()->NotesList()->AlarmTable();
    ASSERT_EQ(alarms->rowCount(), 3);
    const QString c = QStringLiteral(" \u2103");
    EXPECT_EQ(RowTexts(alarms, 0), QStringList({QStringLiteral("10:00:10"), QStringLiteral("31.0") + c,
                                                QStringLiteral("High > 30.0"), QStringLiteral("10:00:20")}));
    EXPECT_EQ(RowTexts(alarms, 1), QStringList({QStringLiteral("10:00:25"), QStringLiteral("9.5") + c,
                                                QStringLiteral("Low < 10.0"), QStringLiteral("10:00:35")}));
    EXPECT_EQ(RowTexts(alarms, 2), QStringList({QStringLiteral("10:00:40"), QStringLiteral("40.0") + c,
                                                QStringLiteral("High > 30.0"), QString()}));
    EXPECT_EQ(form->LimitsLabel()->text(), QStringLiteral("Alarm: high > 30.0 \u2103   low < 10.0 \u2103"));

    // Another unit while idle: the limits (as the options now hold them), the list and the
    // digits' unit follow.
    FOption->SetTempUnit(TTempUnit::Fahrenheit);
    FOption->SetHighTempAlarm(86.0);
    FOption->SetLowTempAlarm(50.0);
    form->ChangeTempUnit();
    EXPECT_EQ(form->LimitsLabel()->text(), QStringLiteral("Alarm: high > 86.0 \u2109   low < 50.0 \u2109"));
    EXPECT_EQ(RowTexts(alarms, 0)[1], QStringLiteral("87.8 \u2109"));
    EXPECT_EQ(RowTexts(alarms, 0)[2], QStringLiteral("High > 86.0"));
    EXPECT_EQ(form->TempUnitLabel()->text(), QStringLiteral("\u2109"));
}

// The same from the thermometer simulator on a pseudo-terminal, with the form's own timers.
TEST_F(LiveAlarmsTest, TheListFollowsAMeasurementOnTheSimulator)
{
    FOption->SetSampleInterval(2000);
    FOption->SetDontAta(true);
    FOption->SetHighTempAlarm(18.0);
    FOption->SetLowTempAlarm(10.0);
    const QString values = WriteText(QStringLiteral("values.txt"), "19.9\n15.0\n-5.0\n");
    auto sim = StartSim({"--profile", "file", "--values", values});
    ASSERT_TRUE(sim);
    auto form = NewForm();
    form->MeasureTimer()->setInterval(FastTickMs);
    ASSERT_TRUE(form->Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->GetDataView()->RecordCount() >= 3; }, 8000));
    form->Stop();
    QTableWidget* alarms = form->GetDataView()->NotesList()->AlarmTable();
    ASSERT_GE(alarms->rowCount(), 2);
    const TMeasureTable& table = form->GetDataView()->Table();
    EXPECT_EQ(RowTexts(alarms, 0), QStringList({table.Time(0), QStringLiteral("19.9 \u2103"),
                                                QStringLiteral("High > 18.0"), table.Time(1)}));
    EXPECT_EQ(RowTexts(alarms, 1).mid(0, 3),
              QStringList({table.Time(2), QStringLiteral("-5.0 \u2103"), QStringLiteral("Low < 10.0")}));
    form->ClearData();
}

// Mark (Ctrl+M) puts a note on the latest reading, asked for through the form's dialogs; the
// note goes into the journal after that reading.
TEST_F(LiveAlarmsTest, MarkNotesTheLatestReadingAndJournalsIt)
{
    auto form = NewForm();
    form->show();
    EXPECT_FALSE(form->MarkAction()->isEnabled());
    EXPECT_EQ(form->MarkAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    FDialogs->OnForm = [](QWidget& asked) {
        auto* edit = asked.findChild<QLineEdit*>(QStringLiteral("edtNote"));
        if (edit)
            edit->setText(QStringLiteral("lid opened"));
        return edit != nullptr;
    };
    // A journal is written while the port is open: the run is given one as a measurement has.
    ASSERT_TRUE(form->Run()->Settings().Journal);
    Take(*form, 20, 5);
    Take(*form, 35, 10);
    form->ActionList1Update();
    ASSERT_TRUE(form->MarkAction()->isEnabled());
    form->MarkAction()->trigger();

    const TCurveNotes& notes = form->GetDataView()->Notes()->Notes();
    ASSERT_EQ(notes.Notes().size(), 1);
    EXPECT_EQ(notes.Notes()[0].Row, 1);
    EXPECT_EQ(notes.Notes()[0].Time, QStringLiteral("10:00:10"));
    EXPECT_EQ(notes.Notes()[0].Text, QStringLiteral("lid opened"));
    QTableWidget* list = form->GetDataView()->NotesList()->NoteTable();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(RowTexts(list, 0), QStringList({QStringLiteral("10:00:10"), QStringLiteral("lid opened")}));

    // The journal holds the readings, the episode and the note, and gives them back.
    const QStringList journals = form->JournalFiles();
    ASSERT_EQ(journals.size(), 1);
    TMeasureTable table;
    ASSERT_EQ(TReadingJournal::Recover(journals[0], table, TTempUnit::Celsius).Records, 2);
    TCurveNotes back;
    TReadingJournal::RecoverNotes(
        journals[0], back,
        TCurveNotes::GroupResolver(
            0, 2, [&table](int row) { return table.Date(row); }, [&table](int row) { return table.Time(row); }));
    EXPECT_EQ(back.Notes(), notes.Notes());
    EXPECT_EQ(back.Episodes(), notes.Episodes());
    form->ClearData();
}

// On a dark desktop the digits sit on a dim panel with light segments; the light look comes
// back with a light palette.
TEST_F(LiveAlarmsTest, TheDigitsFollowADarkPalette)
{
    auto form = NewForm();
    form->show();
    Take(*form, 20, 5);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    form->setPalette(dark);
    QApplication::processEvents();
    EXPECT_LT(form->DigitsBackground().lightness(), 64);
    EXPECT_GT(form->DigitsColor().lightness(), 200);
    EXPECT_GT(DigitPixels(*form, form->DigitsColor()), 200);
    // In alarm on the dark panel: the alarm colour, readable.
    Take(*form, 35, 10);
    EXPECT_EQ(form->DigitsColor(), HighColor);
    EXPECT_GT(DigitPixels(*form, HighColor), 200);

    form->setPalette(QPalette(QColor(240, 240, 240)));
    Take(*form, 20, 15);
    QApplication::processEvents();
    EXPECT_EQ(form->DigitsBackground(), QColor(0, 128, 0));
    EXPECT_EQ(form->DigitsColor(), Normal);
}

// The form in a high alarm with its list filled and a note on the chart: light, dark and in
// Chinese. Runs only when IRT_SCREENSHOT_DIR names a folder (best under a real X server).
TEST_F(LiveAlarmsTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set IRT_SCREENSHOT_DIR to write the screenshots";
    QDir().mkpath(folder);
    FDialogs->OnForm = [](QWidget& asked) {
        auto* edit = asked.findChild<QLineEdit*>(QStringLiteral("edtNote"));
        if (edit)
            edit->setText(QStringLiteral("oven door opened"));
        return edit != nullptr;
    };
    const auto shoot = [&](const QString& name, const std::function<void(TfrmRealTimeMeasure&)>& prepare) {
        auto form = NewForm();
        prepare(*form);
        form->show();
        int second = 0;
        for (int i = 0; i < 40; ++i) {
            Take(*form, 20 + 14 * std::sin(i / 5.0), second += 5);
            if (i == 12) {
                form->ActionList1Update();
                form->MarkAction()->trigger();
            }
        }
        Take(*form, 36.5, second += 5);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        ASSERT_TRUE(form->grab().save(folder + QLatin1Char('/') + name));
        form->ClearData();
    };
    shoot(QStringLiteral("live-high-alarm.png"), [](TfrmRealTimeMeasure&) {});
    // A dark desktop: the application's palette, as a desktop theme sets it.
    const QPalette light = QApplication::palette();
    QPalette dark(QColor(53, 53, 53));
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        dark.setColor(role, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    shoot(QStringLiteral("live-dark.png"), [](TfrmRealTimeMeasure&) {});
    QApplication::setPalette(light);
    AppPaths::SetLanguageDirsOverride({QStringLiteral(IRT_SOURCE_DIR "/language")});
    LanguageState::DoneLanguageState();
    LanguageState::SetCurrentLanguage(QStringLiteral("chinese"));
    shoot(QStringLiteral("live-chinese.png"), [](TfrmRealTimeMeasure& form) { form.LoadLanguage(); });
    LanguageState::SetCurrentLanguage(QString());
    LanguageState::DoneLanguageState();
    AppPaths::SetLanguageDirsOverride({});
}
