// The live forms as listeners of their run: a reading the run takes reaches the table with its
// own time and unit, the foot line follows the data set, and the run gets the unit the options
// change to.

#include "data/ui/DataChart.h"
#include "data/ui/RedrawGate.h"
#include "data/ui/frmDataView.h"
#include "device/ui/LEDFontNum.h"
#include "device/ui/LiveFormsFixture.h"
#include "device/ui/frmImport.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "live/core/ImportRun.h"
#include "live/core/MeasureRun.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using LiveRunFormTest = TLiveFormsFixture;

ThermoProtocol::TAtrReading Raw(int tenths)
{
    ThermoProtocol::TAtrReading reading;
    reading.Value = tenths;
    reading.Emissivity = 95;
    return reading;
}

} // namespace

// The row carries the time the run took the reading at, not the time it reached the form; the
// date under the chart is the day of the last reading.
TEST_F(LiveRunFormTest, TheTableKeepsTheReadingsOwnTime)
{
    auto form = std::unique_ptr<TfrmRealTimeMeasure>(TfrmBase::Create<TfrmRealTimeMeasure>(nullptr));
    form->SetAlarmPlayer(&FPlayer);
    const QDateTime taken(QDate(2024, 4, 3), QTime(9, 5, 3));
    form->Run()->TakeReading(Raw(215), taken);
    form->Run()->TakeReading(Raw(235), taken.addSecs(86400));
    const TMeasureTable& table = form->GetDataView()->Table();
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.Date(0), QStringLiteral("2024-04-03"));
    EXPECT_EQ(table.Time(0), QStringLiteral("09:05:03"));
    EXPECT_EQ(table.Date(1), QStringLiteral("2024-04-04"));
    EXPECT_EQ(form->LedTemp()->Text(), QStringLiteral("23.5"));
    form->GetDataView()->Redraws()->Flush(); // the foot line is drawn with the chart
    EXPECT_EQ(form->GetDataView()->Chart()->FootText(),
              QStringLiteral("    MAX: 23.5    MIN: 21.5    AVG: 22.5\n    DATE: 2024-04-04"));
}

// A unit change while idle reaches the run: the next reading comes in the new unit, in the
// table and on the digits; the import form's run follows the options at its start.
TEST_F(LiveRunFormTest, TheRunTakesTheUnitOfTheOptions)
{
    auto form = std::unique_ptr<TfrmRealTimeMeasure>(TfrmBase::Create<TfrmRealTimeMeasure>(nullptr));
    form->SetAlarmPlayer(&FPlayer);
    FOption->SetTempUnit(TTempUnit::Fahrenheit);
    form->ChangeTempUnit();
    EXPECT_EQ(form->Run()->Settings().Unit, TTempUnit::Fahrenheit);
    form->Run()->TakeReading(Raw(1000), QDateTime::currentDateTime());
    const TMeasureTable& table = form->GetDataView()->Table();
    ASSERT_EQ(table.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(table.MeaValue(0), 212.0);
    EXPECT_EQ(table.Unit(0), QStringLiteral("\u2109"));
    EXPECT_EQ(form->LedTemp()->Text(), QStringLiteral("212.0"));
    FOption->SetTempUnit(TTempUnit::Celsius);

    auto sim = StartSim();
    ASSERT_TRUE(sim);
    FOption->SetTempUnit(TTempUnit::Fahrenheit);
    auto import = std::unique_ptr<TfrmImport>(TfrmBase::Create<TfrmImport>(nullptr));
    import->SetAlarmPlayer(&FPlayer);
    ASSERT_TRUE(import->Start());
    EXPECT_EQ(import->Run()->Settings().Unit, TTempUnit::Fahrenheit);
    EXPECT_EQ(import->Run()->Settings().Port, SimPort);
    import->Stop();
    FOption->SetTempUnit(TTempUnit::Celsius);
}
