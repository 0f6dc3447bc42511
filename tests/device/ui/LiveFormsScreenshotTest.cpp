// Renders both thermometer forms after a run on the simulator, for a person to look at. Runs
// only when IRT_SCREENSHOT_DIR names a folder (best under a real X server, for the fonts).

#include "data/ui/frmDataView.h"
#include "device/ui/LiveFormsFixture.h"
#include "device/ui/frmImport.h"
#include "device/ui/frmRealTimeMeasure.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class LiveFormsScreenshot : public TLiveFormsFixture
{
protected:
    // The skip comes before the base SetUp, so with no folder named no options are created, and
    // the base TearDown returns at once because FOption is still null.
    void SetUp() override
    {
        FDir = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
        if (FDir.isEmpty())
            GTEST_SKIP() << "set IRT_SCREENSHOT_DIR to write the screenshots";
        QDir().mkpath(FDir);
        TLiveFormsFixture::SetUp();
    }

    void Save(QWidget& form, const QString& name)
    {
        // Twenty rounds of event handling let the queued updates of the shown form run before the
        // grab, so the picture is not taken half drawn.
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        ASSERT_TRUE(form.grab().save(FDir + QLatin1Char('/') + name));
    }

    QString FDir;
};

TEST_F(LiveFormsScreenshot, RealTimeMeasureAfterAMeasurement)
{
    FOption->SetSampleInterval(2000);
    FOption->SetLowTempAlarm(20);
    FOption->SetHighTempAlarm(30);
    // A sine around 25 with amplitude 8 swings from 17 to 33, so the run crosses both the low
    // limit of 20 and the high limit of 30 and the picture shows readings on both sides.
    auto sim = StartSim({"--profile", "sine", "--value", "25", "--amplitude", "8", "--period", "20"});
    ASSERT_TRUE(sim);
    std::unique_ptr<TfrmRealTimeMeasure> form(MakeForm<TfrmRealTimeMeasure>());
    form->SetAlarmPlayer(&FPlayer);
    form->MeasureTimer()->setInterval(FastTickMs);
    form->resize(1100, 650);
    form->show();
    ASSERT_TRUE(form->Start());
    // The picture is taken only once at least 30 rows exist, waiting at most 15 s.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->GetDataView()->RecordCount() >= 30; }, 15000));
    form->Stop();
    Save(*form, QStringLiteral("realtime.png"));
}

TEST_F(LiveFormsScreenshot, ImportAfterAnImport)
{
    FOption->SetLowTempAlarm(20);
    FOption->SetHighTempAlarm(30);
    // The ramp starts at 15, below the low limit of 20, and climbs by 0.25 a reading.
    auto sim = StartSim({"--profile", "ramp", "--value", "15", "--step", "0.25"});
    ASSERT_TRUE(sim);
    std::unique_ptr<TfrmImport> form(MakeForm<TfrmImport>());
    form->SetAlarmPlayer(&FPlayer);
    form->resize(1100, 650);
    form->show();
    ASSERT_TRUE(form->Start());
    // Importing() turning false marks the end of the import; the test gives it up to 8 s.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->Importing(); }, 8000));
    Save(*form, QStringLiteral("import.png"));
}

} // namespace
