/*
 * Tests TfrmDataView, the form that gathers temperature readings into groups and shows them in a
 * table, a grid model, one chart series per group and summary edits for file count, records,
 * minimum and maximum. Readings arrive through the view's AppendData, through its data set
 * directly, or from .lab files and journals. The tests check unit conversion, axis ranges, zoom
 * and scroll actions, series colours, open and save with their prompts and errors, refusals while
 * busy, cut journals and language texts. Message texts and flags are read from FMessages and
 * FFlags, FAnswer sets the reply, and FDialogs answers the file choosers. The grid's current row
 * moves only at the next redraw, which is why tests call Redraws()->Flush() before checking it.
 */
#include "common/AppPaths.h"
#include "data/ui/DataChart.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/RedrawGate.h"
#include "data/ui/frmDataView.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"
#include "support/DataViewFixture.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Unit texts given with Celsius and Fahrenheit readings; a reading whose unit is not the first
// counts as Fahrenheit.
const QString C = QStringLiteral("\u2103");
const QString F = QStringLiteral("\u2109");

class DataViewTest : public TDataViewFixture
{
protected:
    // Alarm limits of 20 and 30 go on the shared options before each test, but only after the
    // fixture's own setup got through.
    void SetUp() override
    {
        TDataViewFixture::SetUp();
        // A fatal failure in the fixture setup leaves FOption unusable, so nothing more is set.
        if (HasFatalFailure())
            return;
        FOption->SetLowTempAlarm(20);
        FOption->SetHighTempAlarm(30);
    }

    // Several tests switch the shared options to Fahrenheit; setting Celsius back keeps every test
    // starting from the unit the others assume.
    void TearDown() override
    {
        if (FOption)
            FOption->SetTempUnit(TTempUnit::Celsius);
        TDataViewFixture::TearDown();
    }

    // The view is owned by the caller and deleted at the end of the test or of the loop pass that
    // made it.
    std::unique_ptr<TfrmDataView> NewView() { return std::unique_ptr<TfrmDataView>(MakeForm<TfrmDataView>()); }

    // A failed open counts as a test failure, but the path is still returned.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        QString path = FDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        // "<unreadable>" never equals expected contents, so a missing file fails the comparison
        // instead of matching an empty expectation.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    // The left value axis of the view's chart.
    static QCPRange Left(TfrmDataView& v) { return v.Chart()->yAxis->range(); }
};

// The third reading, 68 in Fahrenheit, shows as 20 in the Celsius display. The statistics use the
// display unit: min 20, max 20.4, total 20.1 + 20.4 + 20 = 60.5 and average 20.2. The table still
// keeps the 68 as given.
TEST_F(DataViewTest, AppendsGoToOneSeriesWithStatisticsShown)
{
    auto view = NewView();
    EXPECT_TRUE(view->IsEmpty());
    EXPECT_EQ(view->Avg(), 0.0);
    EXPECT_EQ(view->Chart()->SeriesCount(), 0);

    // AppendData returns the record count after the append.
    EXPECT_EQ(view->AppendData(C, "0.95", "2024-04-03", "14:05:33", 20.1), 1);
    EXPECT_EQ(view->AppendData(C, "0.95", "2024-04-03", "14:05:34", 20.4), 2);
    EXPECT_EQ(view->AppendData(F, "0.95", "2024-04-03", "14:05:35", 68.0), 3) << "another unit counts as Fahrenheit";

    ASSERT_EQ(view->Chart()->SeriesCount(), 1);
    const auto points = view->Chart()->Series(0)->data();
    ASSERT_EQ(points->size(), 3);
    EXPECT_DOUBLE_EQ(points->at(1)->key, 1);
    EXPECT_DOUBLE_EQ(points->at(2)->value, 20.0) << "the chart shows the display unit";
    EXPECT_DOUBLE_EQ(view->Table().MeaValue(2), 68.0) << "the record keeps the value given";
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(view->Table().DataGroupIndex(row), 0);

    EXPECT_DOUBLE_EQ(view->Min(), 20.0);
    EXPECT_DOUBLE_EQ(view->Max(), 20.4);
    EXPECT_NEAR(view->Total(), 60.5, 1e-9);
    EXPECT_DOUBLE_EQ(view->Avg(), 20.2);
    // After readings, the edits show the number in its shortest form: "20", not "20.0".
    EXPECT_EQ(view->MinValueEdit()->text(), "20");
    EXPECT_EQ(view->MaxValueEdit()->text(), "20.4");
    EXPECT_EQ(view->RecordsEdit()->text(), "3");
    // With readings present, the left axis spans exactly min to max and the bottom axis runs from
    // key 0 to the last key, 2.
    EXPECT_DOUBLE_EQ(Left(*view).lower, 20.0);
    EXPECT_DOUBLE_EQ(Left(*view).upper, 20.4);
    EXPECT_DOUBLE_EQ(view->Chart()->xAxis->range().upper, 2) << "bottom axis fitted to the points";

    EXPECT_EQ(view->GridModel()->rowCount(), 3);
    view->Redraws()->Flush(); // the grid follows at the next redraw
    EXPECT_EQ(view->Grid()->currentIndex().row(), 2) << "the grid follows the newest reading";
    EXPECT_EQ(view->GridModel()->index(1, TDataGridModel::colMeaValue).data().toString(), "20.4");

    // With a comma as decimal separator, the min/max edits follow it while the grid keeps the dot,
    // and AppendData takes "0,95" as its text.
    TPublicHelper::SetNumberSeparators(",", ".");
    view->AppendData(C, "0,95", "2024-04-03", "14:05:36", 21.5);
    EXPECT_EQ(view->MaxValueEdit()->text(), "21,5") << "edits use the local separator";
    EXPECT_EQ(view->GridModel()->index(3, TDataGridModel::colMeaValue).data().toString(), "21.5")
        << "the grid shows standard notation";
}

TEST_F(DataViewTest, AppendTakenNowUsesTheClockAndTheDisplayUnit)
{
    FOption->SetTempUnit(TTempUnit::Fahrenheit);
    auto view = NewView();
    view->SetClock([] { return QDateTime(QDate(2024, 4, 3), QTime(9, 5, 3)); });
    EXPECT_EQ(view->AppendData("0.95", 77.5), 1);
    const TMeasureRecord r = view->Table().Record(0);
    EXPECT_EQ(r.Unit, F);
    EXPECT_EQ(r.Date, "2024-04-03");
    EXPECT_EQ(r.Time, "09:05:03");
    EXPECT_DOUBLE_EQ(view->Chart()->Series(0)->data()->at(0)->value, 77.5);
}

// After a clear, record numbers restart at 1, a new series is made and the statistics count only
// the new readings.
TEST_F(DataViewTest, ClearRestartsRecordsStatisticsAndSeries)
{
    auto view = NewView();
    view->AppendData(C, "0.95", "2024-04-03", "14:05:33", 30);
    view->AppendData(C, "0.95", "2024-04-03", "14:05:34", 40);
    view->ClearData();
    EXPECT_TRUE(view->IsEmpty());
    EXPECT_EQ(view->Chart()->SeriesCount(), 0);
    EXPECT_EQ(view->GridModel()->rowCount(), 0);
    // Empty edits rather than zeros mark a view without data.
    for (QLineEdit* e : {view->FileCountEdit(), view->RecordsEdit(), view->MinValueEdit(), view->MaxValueEdit()})
        EXPECT_TRUE(e->text().isEmpty());

    EXPECT_EQ(view->AppendData(C, "0.95", "2024-04-03", "14:05:35", 25), 1);
    EXPECT_EQ(view->AppendData(C, "0.95", "2024-04-03", "14:05:36", 25), 2);
    EXPECT_EQ(view->Chart()->SeriesCount(), 1);
    EXPECT_DOUBLE_EQ(view->Min(), 25);
    EXPECT_DOUBLE_EQ(view->Max(), 25);
    EXPECT_DOUBLE_EQ(view->Total(), 50);
    EXPECT_DOUBLE_EQ(view->Avg(), 25);

    // Equal readings: the left axis still gets a usable range around them and the curve draws.
    const QCPRange r = Left(*view);
    // The range must hold 25 strictly inside and be no wider than 4, so a flat range, or the
    // 30..40 axis left over from the cleared readings, both fail.
    EXPECT_LT(r.lower, 25);
    EXPECT_GT(r.upper, 25);
    EXPECT_LE(r.size(), 4) << "the range is centred on the readings, not left from before";
    // The chart is rendered off screen at 400 x 300 and red-dominant pixels are counted; more than
    // 50 means the flat line was drawn in series 0's red.
    const QImage image = view->Chart()->toPixmap(400, 300).toImage();
    // Reddish rather than pure red: an antialiased horizontal line may fall between two rows.
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The bool adds as 0 or 1.
            red += c.red() > 150 && c.green() < 120 && c.blue() < 120;
        }
    EXPECT_GT(red, 50);
}

// Conversion happens only when the option's unit differs from the table's, so an empty view and a
// Celsius table are left alone. After the switch to Fahrenheit, 25, 20 and 36.5 become 77, 68 and
// 97.7. The minimum is 68, the maximum 97.7 and the average (77 + 68 + 97.7) / 3 = 80.9.
TEST_F(DataViewTest, ChangeTempUnitConvertsTableChartStatisticsAndEdits)
{
    auto view = NewView();
    view->ChangeTempUnit(); // empty: nothing to do
    EXPECT_TRUE(view->IsEmpty());

    view->AppendData(C, "0.95", "2024-04-03", "14:05:33", 25.0);
    view->AppendData(C, "0.95", "2024-04-03", "14:05:34", 20.0);
    view->AppendData(C, "0.95", "2024-04-03", "14:05:35", 36.5);
    view->Grid()->selectRow(0); // the cursor must come back to this record

    view->ChangeTempUnit(); // already Celsius: nothing changes
    EXPECT_DOUBLE_EQ(view->Table().MeaValue(0), 25.0);

    FOption->SetTempUnit(TTempUnit::Fahrenheit);
    view->ChangeTempUnit();
    const double expected[] = {77.0, 68.0, 97.7};
    for (int row = 0; row < 3; ++row) {
        EXPECT_DOUBLE_EQ(view->Table().MeaValue(row), expected[row]);
        EXPECT_EQ(view->Table().Unit(row), F);
        EXPECT_DOUBLE_EQ(view->Chart()->Series(0)->data()->at(row)->value, expected[row]);
    }
    EXPECT_DOUBLE_EQ(view->Min(), 68.0);
    EXPECT_DOUBLE_EQ(view->Max(), 97.7);
    EXPECT_DOUBLE_EQ(view->Avg(), 80.9);
    EXPECT_EQ(view->MinValueEdit()->text(), "68");
    EXPECT_EQ(view->MaxValueEdit()->text(), "97.7");
    EXPECT_EQ(view->GridModel()->index(2, TDataGridModel::colMeaValue).data().toString(), "97.7");
    EXPECT_EQ(view->GridModel()->index(2, TDataGridModel::colUnit).data().toString(), F);
    // The label puts the unit after a run of spaces, and that exact text is compared.
    EXPECT_EQ(view->Chart()->yAxis->label(), "Temperature        (Unit:  " + F + ")");
    EXPECT_DOUBLE_EQ(Left(*view).lower, 68.0);
    EXPECT_DOUBLE_EQ(Left(*view).upper, 97.7);
    // The record selected before the conversion is current again in both table and grid.
    EXPECT_EQ(view->Table().CurrentRow(), 0);
    EXPECT_EQ(view->Grid()->currentIndex().row(), 0);
}

// A view reads the options of the model it was made with, not the shared ones.
TEST_F(DataViewTest, AViewFollowsTheOptionsOfItsOwnModel)
{
    // A copy of the shared values set to Fahrenheit feeds a private model; the check that follows
    // the change shows the shared option is still Celsius.
    TOptionValues fahrenheit = FOption->Value();
    fahrenheit.TempUnit = TTempUnit::Fahrenheit;
    TOptionsModel model(fahrenheit);
    auto view = std::make_unique<TfrmDataView>();
    // SetOptionsModel comes before AfterConstruction, so the view finishes its setup with the
    // private model in place.
    view->SetOptionsModel(&model);
    view->AfterConstruction();
    view->AppendData(C, "0.95", "2024-04-03", "14:05:33", 25.0);
    view->ChangeTempUnit();
    EXPECT_EQ(FOption->TempUnit(), TTempUnit::Celsius);
    EXPECT_DOUBLE_EQ(view->Table().MeaValue(0), 77.0);
    EXPECT_EQ(view->Table().Unit(0), F);
    EXPECT_EQ(view->Chart()->yAxis->label(), "Temperature        (Unit:  " + F + ")");
}

TEST_F(DataViewTest, ChangeTempUnitKeepsTheFormOfTheMinMaxEdits)
{
    // "file / table" pairs after a file, the table's range after readings; the converted
    // numbers come from the data set, never from the boxes' texts.
    const QByteArray file = "2024-04-03,14:05:33,20.1,0.95,\xA1\xE6\r\n2024-04-03,14:05:34,30,0.95,\xA1\xE6\r\n";
    // decimal is the separator in use and fill the steps to run. min and max are the edits' texts
    // before the change, newMin and newMax their texts after converting to Fahrenheit.
    struct Case
    {
        const char* decimal;
        const char* fill; // r: a reading of 19.8 and one of 31, f: the file, s: a reading of 25.3
        const char* min;
        const char* max;
        const char* newMin;
        const char* newMax;
    };
    // Converted figures carry one decimal. For example, 20.1 gives 68.18 and is shown as 68.20,
    // 19.8 gives 67.64 and is shown as 67.60, and 25.3 gives 77.54 and is shown as 77.5.
    const Case cases[] = {
        {".", "rf", "20.10 / 19.80", "30.00 / 31.00", "68.20 / 67.60", "86.00 / 87.80"},
        {",", "rf", "20,10 / 19,80", "30,00 / 31,00", "68,20 / 67,60", "86,00 / 87,80"},
        {".", "s", "25.3", "25.3", "77.5", "77.5"},
        {".", "fs", "20.1", "30", "68.2", "86"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        SCOPED_TRACE(c.decimal);
        // The group separator is always the other of dot and comma, so the two never coincide.
        TPublicHelper::SetNumberSeparators(c.decimal, QString(c.decimal) == "." ? "," : ".");
        FOption->SetTempUnit(TTempUnit::Celsius);
        auto view = NewView();
        // The order of fill decides the edits' form: a file as the last step gives the two-decimal
        // pair form, a reading as the last step gives the plain number.
        for (const char* step = c.fill; *step; ++step) {
            if (*step == 'r') {
                view->AppendData(C, "0.95", "2024-04-03", "14:05:31", 19.8);
                view->AppendData(C, "0.95", "2024-04-03", "14:05:32", 31.0);
            } else if (*step == 'f') {
                ASSERT_TRUE(view->OpenData(WriteFile("range.lab", file)));
            } else {
                view->AppendData(C, "0.95", "2024-04-03", "14:05:35", 25.3);
            }
        }
        EXPECT_EQ(view->MinValueEdit()->text(), c.min);
        EXPECT_EQ(view->MaxValueEdit()->text(), c.max);
        // Nonsense in the edits; the converted texts must still match because they are computed
        // from the data set.
        view->MinValueEdit()->setText("oops");
        view->MaxValueEdit()->setText("1 / 2");
        FOption->SetTempUnit(TTempUnit::Fahrenheit);
        view->ChangeTempUnit();
        EXPECT_EQ(view->MinValueEdit()->text(), c.newMin);
        EXPECT_EQ(view->MaxValueEdit()->text(), c.newMax);
    }
}

TEST_F(DataViewTest, ChartGridAndSummaryFollowReadingsAppendedToTheDataSet)
{
    // The live forms feed the data set, not the view: everything shown must still follow.
    auto view = NewView();
    TDataSet* data = view->DataSet();
    ASSERT_NE(data, nullptr);
    // The view's table is the data set's own table: the same object, compared by address.
    EXPECT_EQ(&view->Table(), &data->Table());

    // AppendReading also returns the record count; the Fahrenheit 77 shows as 25 in the Celsius
    // display.
    EXPECT_EQ(data->AppendReading(C, "0.95", "2024-04-03", "14:05:33", 21.0, 0, TMeasureTable::Celsius), 1);
    EXPECT_EQ(data->AppendReading(F, "0.95", "2024-04-03", "14:05:34", 77.0, 0, TMeasureTable::Celsius), 2);
    ASSERT_EQ(view->Chart()->SeriesCount(), 1) << "the group's series came with its first reading";
    auto points = view->Chart()->Series(0)->data();
    ASSERT_EQ(points->size(), 2);
    EXPECT_DOUBLE_EQ(points->at(1)->key, 1);
    EXPECT_DOUBLE_EQ(points->at(1)->value, 25.0) << "the chart shows the display unit";
    EXPECT_EQ(view->GridModel()->rowCount(), 2);
    view->Redraws()->Flush(); // the grid follows at the next redraw
    EXPECT_EQ(view->Grid()->currentIndex().row(), 1);
    EXPECT_EQ(view->MinValueEdit()->text(), "21");
    EXPECT_EQ(view->MaxValueEdit()->text(), "25");
    EXPECT_EQ(view->RecordsEdit()->text(), "2");
    EXPECT_DOUBLE_EQ(Left(*view).lower, 21.0);
    EXPECT_DOUBLE_EQ(Left(*view).upper, 25.0);
    EXPECT_DOUBLE_EQ(view->Chart()->xAxis->range().upper, 1);

    // A batch into a new group: one announcement, the group's series in the next colour.
    QList<TMeasureRecord> batch;
    // The trailing 1 places every record of the batch in a group the data set does not have yet,
    // hence the single groupAdded.
    for (double v : {30.0, 18.0, 22.0})
        batch << TMeasureRecord{0, v, C, "0.90", "08:00:00", "2024-04-04", 1};
    QSignalSpy appended(data, &TDataSet::appended);
    QSignalSpy groups(data, &TDataSet::groupAdded);
    // AppendReadings returns the new total, 2 + 3 = 5, and emits appended once for the whole
    // batch.
    EXPECT_EQ(data->AppendReadings(batch, TMeasureTable::Celsius), 5);
    EXPECT_EQ(appended.count(), 1);
    EXPECT_EQ(groups.count(), 1);
    ASSERT_EQ(view->Chart()->SeriesCount(), 2);
    // The second group takes the palette's second colour, and its grid rows, from row 2 on, get a
    // matching light background.
    EXPECT_EQ(view->Chart()->Series(1)->pen().color(), QColor(0xFF00FF));
    points = view->Chart()->Series(1)->data();
    ASSERT_EQ(points->size(), 3);
    EXPECT_DOUBLE_EQ(points->at(0)->key, 0) << "each series counts its own points";
    EXPECT_DOUBLE_EQ(points->at(2)->value, 22.0);
    EXPECT_EQ(view->Chart()->Series(0)->data()->size(), 2);
    EXPECT_EQ(view->GridModel()->rowCount(), 5);
    EXPECT_EQ(view->GridModel()->index(2, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFFD9FF));
    view->Redraws()->Flush();
    EXPECT_EQ(view->Grid()->currentIndex().row(), 4);
    EXPECT_EQ(view->MinValueEdit()->text(), "18");
    EXPECT_EQ(view->MaxValueEdit()->text(), "30");
    EXPECT_EQ(view->RecordsEdit()->text(), "5");
    EXPECT_DOUBLE_EQ(Left(*view).lower, 18.0);
    EXPECT_DOUBLE_EQ(Left(*view).upper, 30.0);
    EXPECT_EQ(view->FileCountEdit()->text(), "") << "readings are no files";

    // The view's own appends go on in the newest group.
    EXPECT_EQ(view->AppendData(C, "0.95", "2024-04-04", "08:00:03", 17.5), 6);
    EXPECT_EQ(view->Chart()->Series(1)->data()->size(), 4);
    EXPECT_EQ(view->MinValueEdit()->text(), "17.5");

    // Clearing the data set directly empties chart, grid and edits just as the view's ClearData
    // does.
    data->Clear();
    EXPECT_EQ(view->Chart()->SeriesCount(), 0);
    EXPECT_EQ(view->GridModel()->rowCount(), 0);
    for (QLineEdit* e : {view->FileCountEdit(), view->RecordsEdit(), view->MinValueEdit(), view->MaxValueEdit()})
        EXPECT_TRUE(e->text().isEmpty());
}

// While a save or an open runs, the view is disabled and refuses ClearData, ChangeTempUnit and
// both kinds of save. CheckBusy and every refusal except the file-level save show the
// running-operation warning.
TEST_F(DataViewTest, BusyViewRefusesWithTheRunningOperationsMessage)
{
    auto view = NewView();
    view->AppendData(C, "0.95", "2024-04-03", "14:05:33", 25.0);
    const QString target = FDir.filePath("busy.lab");

    // The view lets the interface repaint once a save or open is under way: act in there.
    struct Seen
    {
        bool busy = false, enabled = true, checkBusy = false;
        int series = -1;
        double value = 0;
        bool saveResult = true;
        QString interactiveSave = "x";
    } seen;
    // Queued at zero delay, the probe runs only when the view turns the event loop during the save
    // or open, never before it starts.
    auto probe = [&] {
        QTimer::singleShot(0, view.get(), [&] {
            seen.busy = view->Busy();
            seen.enabled = view->isEnabled();
            seen.checkBusy = view->CheckBusy();
            view->ClearData();
            // The unit is set back to Celsius inside the probe, so only the refused change is
            // tested and the checks outside still see Celsius.
            FOption->SetTempUnit(TTempUnit::Fahrenheit);
            view->ChangeTempUnit();
            FOption->SetTempUnit(TTempUnit::Celsius);
            seen.series = view->Chart()->SeriesCount();
            seen.value = view->Table().MeaValue(0);
            seen.saveResult = view->SaveData(FDir.filePath("other.lab"), -1);
            seen.interactiveSave = view->SaveData();
        });
    };

    const struct
    {
        const char* operation;
        QString message;
    } cases[] = {
        {"save", "Save data is runing, operate fail!"},
        {"open", "Open data is runing, operate fail!"},
    };
    // The open case reads back the file the save case wrote, which adds a second series; after
    // both cases there are two.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        FMessages.clear();
        FFlags.clear();
        // seen is reset each pass, so a probe that never ran leaves defaults that fail every check
        // below.
        seen = Seen();
        probe();
        if (QString(c.operation) == "save") {
            ASSERT_TRUE(view->SaveData(target, -1));
        } else {
            ASSERT_TRUE(view->OpenData(target));
        }
        EXPECT_TRUE(seen.busy);
        EXPECT_FALSE(seen.enabled) << "the form is disabled meanwhile";
        EXPECT_TRUE(seen.checkBusy);
        EXPECT_EQ(FMessages, QStringList(4, c.message)) << "CheckBusy, Clear, unit change and interactive save";
        for (int flags : FFlags)
            EXPECT_EQ(flags, TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
        EXPECT_GE(seen.series, 1) << "ClearData did nothing";
        EXPECT_DOUBLE_EQ(seen.value, 25.0) << "ChangeTempUnit did nothing";
        EXPECT_FALSE(seen.saveResult) << "the file-level save refuses silently";
        EXPECT_TRUE(seen.interactiveSave.isEmpty());
        EXPECT_FALSE(QFile::exists(FDir.filePath("other.lab")));
        EXPECT_FALSE(view->Busy());
        EXPECT_TRUE(view->isEnabled());
        EXPECT_FALSE(view->Progress()->isVisible());
    }
    EXPECT_EQ(view->Chart()->SeriesCount(), 2);
    FMessages.clear();
    // Idle again, CheckBusy reports false and shows nothing.
    EXPECT_FALSE(view->CheckBusy());
    EXPECT_TRUE(FMessages.isEmpty());
}

// With no readings the left axis is -20..50. Zoom in scales its size by 0.6 about the centre 15,
// so 70 becomes 42 and gives -6..36. Zoom out scales by 1.4, so 58.8 gives -14.4..44.4. Each move
// shifts an axis by a tenth of its size, and the top axis keeps pace with the bottom one.
TEST_F(DataViewTest, ZoomScrollAndResetOnTheChart)
{
    auto view = NewView();
    TDataChart* chart = view->Chart();
    auto act = [&](const char* name) {
        QAction* a = view->findChild<QAction*>(name);
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    };
    EXPECT_DOUBLE_EQ(Left(*view).lower, -20);
    EXPECT_DOUBLE_EQ(Left(*view).upper, 50);

    act("actZoomIn");
    EXPECT_NEAR(Left(*view).lower, -6, 1e-9);
    EXPECT_NEAR(Left(*view).upper, 36, 1e-9);
    act("actZoomOut");
    EXPECT_NEAR(Left(*view).lower, -14.4, 1e-9);
    EXPECT_NEAR(Left(*view).upper, 44.4, 1e-9);
    const QCPRange bottom = chart->xAxis->range();
    act("actMoveLeft");
    EXPECT_NEAR(chart->xAxis->range().lower, bottom.lower - bottom.size() / 10, 1e-9);
    EXPECT_NEAR(chart->xAxis2->range().lower, bottom.lower - bottom.size() / 10, 1e-9);
    const QCPRange left = Left(*view);
    act("actMoveUp");
    EXPECT_NEAR(Left(*view).lower, left.lower - left.size() / 10, 1e-9);
    act("actMoveDown");
    EXPECT_NEAR(Left(*view).lower, left.lower, 1e-9);
    act("actMoveRight");
    EXPECT_NEAR(chart->xAxis->range().lower, bottom.lower, 1e-9);

    // A zoomed bottom axis keeps its range while readings arrive; reset makes it fit again.
    view->AppendData(C, "0.95", "2024-04-03", "14:05:33", 25);
    view->AppendData(C, "0.95", "2024-04-03", "14:05:34", 26);
    view->AppendData(C, "0.95", "2024-04-03", "14:05:35", 27);
    EXPECT_NEAR(chart->xAxis->range().lower, bottom.lower, 1e-9);
    // Reset restores the left axis default and fits the bottom axis to keys 0..2 of the three
    // readings.
    act("actResetZoom");
    EXPECT_DOUBLE_EQ(Left(*view).lower, -20);
    EXPECT_DOUBLE_EQ(chart->xAxis->range().lower, 0);
    EXPECT_DOUBLE_EQ(chart->xAxis->range().upper, 2);
    act("actMoveUp");
    const QCPRange moved = Left(*view);
    act("actResetZoom");
    EXPECT_DOUBLE_EQ(Left(*view).lower, moved.lower) << "a second reset does nothing";

    // In Fahrenheit a new view starts at -4..122, the Celsius default converted: -20 * 1.8 + 32 =
    // -4 and 50 * 1.8 + 32 = 122.
    FOption->SetTempUnit(TTempUnit::Fahrenheit);
    auto fahrenheit = NewView();
    EXPECT_DOUBLE_EQ(Left(*fahrenheit).lower, -4);
    EXPECT_DOUBLE_EQ(Left(*fahrenheit).upper, 122);
    EXPECT_EQ(fahrenheit->Chart()->yAxis->label(), "Temperature        (Unit:  " + F + ")");
    EXPECT_EQ(view->Chart()->TitleText(), "Data Analyze");
}

// Thirteen series on a palette of twelve: the thirteenth takes the first colour again, 12 mod 12 =
// 0, drawn with a one-pixel pen.
TEST_F(DataViewTest, SeriesColoursWrapAtTwelve)
{
    auto view = NewView();
    for (int i = 0; i < 13; ++i)
        view->NewSeries();
    ASSERT_EQ(view->SeriesColors().size(), 12);
    EXPECT_EQ(view->Chart()->Series(0)->pen().color(), QColor(0xFF0000));
    EXPECT_EQ(view->Chart()->Series(1)->pen().color(), QColor(0xFF00FF));
    EXPECT_EQ(view->Chart()->Series(11)->pen().color(), QColor(0x800080));
    EXPECT_EQ(view->Chart()->Series(12)->pen().color(), QColor(0xFF0000));
    EXPECT_EQ(view->Chart()->Series(12)->pen().width(), 1);
}

// Each opened file becomes one group and one series. In b.lab the blank line and the comma-less
// line add nothing, while the two-field line becomes a reading of 0. Its 77.5 Fahrenheit shows as
// (77.5 - 32) / 1.8, about 25.3.
TEST_F(DataViewTest, OpenedFilesBecomeGroupsAndSaveRoundTrips)
{
    const QString a = WriteFile("a.lab",
                                "2024-04-03,14:05:33,25.3,0.95,\xA1\xE6\r\n2024-04-03,14:05:34,26,0.95,\xA1\xE6\r\n");
    const QString b = WriteFile("b.lab",
                                "2024-04-04,08:00:00,77.5,0.90,F\r\n\r\nno comma here\r\n2024-04-04,08:00:01\r\n");
    auto view = NewView();
    // A missing file adds no group and returns false.
    EXPECT_FALSE(view->OpenData(FDir.filePath("missing.lab")));
    EXPECT_EQ(view->Chart()->SeriesCount(), 0);

    ASSERT_TRUE(view->OpenData(a));
    // After a file, the edits read "file / table" with two decimals.
    EXPECT_EQ(view->MinValueEdit()->text(), "25.30 / 25.30");
    ASSERT_TRUE(view->OpenData(b));
    ASSERT_EQ(view->Chart()->SeriesCount(), 2);
    EXPECT_EQ(view->Chart()->Series(1)->pen().color(), QColor(0xFF00FF));
    EXPECT_EQ(view->FileCountEdit()->text(), "2");
    EXPECT_EQ(view->RecordsEdit()->text(), "4");
    EXPECT_EQ(view->MinValueEdit()->text(), "0.00 / 0.00") << "the two-field line reads as 0";
    EXPECT_EQ(view->MaxValueEdit()->text(), "25.30 / 26.00");
    const int groups[] = {0, 0, 1, 1};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(view->Table().RecNo(row), row + 1);
        EXPECT_EQ(view->Table().DataGroupIndex(row), groups[row]);
    }
    EXPECT_DOUBLE_EQ(view->Table().MeaValue(2), 25.3) << "Fahrenheit file shown in Celsius";
    EXPECT_EQ(view->Chart()->Series(1)->data()->size(), 2);
    EXPECT_DOUBLE_EQ(view->Chart()->Series(1)->data()->at(0)->value, 25.3);
    EXPECT_EQ(view->GridModel()->rowCount(), 4);
    EXPECT_EQ(view->Grid()->currentIndex().row(), 3) << "the file's last record is current";
    EXPECT_EQ(view->GridModel()->index(2, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFFD9FF));
    // The left axis runs from the two-field line's 0 to a.lab's maximum of 26.
    EXPECT_DOUBLE_EQ(Left(*view).lower, 0);
    EXPECT_DOUBLE_EQ(Left(*view).upper, 26);

    // A file whose lines hold no comma still adds an (empty) group.
    ASSERT_TRUE(view->OpenData(WriteFile("nocomma.lab", "a\r\nb\r\n")));
    EXPECT_EQ(view->Chart()->SeriesCount(), 3);
    EXPECT_EQ(view->FileCountEdit()->text(), "3");
    // An empty file changes nothing.
    EXPECT_FALSE(view->OpenData(WriteFile("empty.lab", "")));
    EXPECT_EQ(view->Chart()->SeriesCount(), 3);
    EXPECT_EQ(view->FileCountEdit()->text(), "3");

    // Group 1 is b.lab's two records, saved in Celsius; the two-field line comes back as 0 with an
    // empty fourth field.
    const QString group1 = FDir.filePath("group1.lab");
    ASSERT_TRUE(view->SaveData(group1, 1));
    EXPECT_EQ(ReadFile(group1),
              QByteArray("2024-04-04,08:00:00,25.3,0.90,\xA1\xE6\r\n2024-04-04,08:00:01,0,,\xA1\xE6\r\n"));
    // Group 2 is the comma-less file's group, which holds no records.
    EXPECT_FALSE(view->SaveData(FDir.filePath("none.lab"), 2)) << "a group without records writes nothing";
    EXPECT_FALSE(QFile::exists(FDir.filePath("none.lab")));

    // Everything saved and reopened into a fresh view gives the same records.
    const QString all = FDir.filePath("all.lab");
    // Saved whole and reopened, the records land in group 0 of the fresh view, so only
    // DataGroupIndex may differ, and the expected copy sets it to 0.
    ASSERT_TRUE(view->SaveData(all, -1));
    auto again = NewView();
    ASSERT_TRUE(again->OpenData(all));
    ASSERT_EQ(again->RecordCount(), 4);
    for (int row = 0; row < 4; ++row) {
        TMeasureRecord expected = view->Table().Record(row);
        expected.DataGroupIndex = 0;
        EXPECT_EQ(again->Table().Record(row), expected);
    }
}

// The chooser returns an existing file: a no to the replace question writes nothing, and a yes
// writes the one reading. A folder that cannot be written then keeps its old file, and the user
// sees the question followed by an error.
TEST_F(DataViewTest, InteractiveSaveAsksBeforeReplacingAndKeepsTheOldFileOnFailure)
{
    auto view = NewView();
    view->AppendData(C, "0.95", "2024-04-03", "14:05:33", 25.3);
    QString target = WriteFile("old.lab", "old contents\r\n");
    QStringList filters;
    // Each chooser call is logged as "save" or "open" plus its filter; the first entry, checked at
    // the end, is this save.
    FDialogs->AnswerFiles([&](QWidget*, bool save, const QString& filter) {
        filters << (QString(save ? "save " : "open ") + filter);
        return target;
    });

    FAnswer = TPublicHelper::IDNO;
    EXPECT_TRUE(view->SaveData().isEmpty());
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_EQ(FMessages[0], target + " already exists. Do you want to replace it?");
    EXPECT_EQ(FFlags[0], TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONQUESTION);
    EXPECT_EQ(ReadFile(target), "old contents\r\n");

    FAnswer = TPublicHelper::IDYES;
    EXPECT_EQ(view->SaveData(), target);
    EXPECT_EQ(ReadFile(target), "2024-04-03,14:05:33,25.3,0.95,\xA1\xE6\r\n");

    // A folder we may not write to: the old file stays and the user is told.
    const QString locked = FDir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    QString lockedFile = locked + "/data.lab";
    {
        QFile f(lockedFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me\r\n");
    }
    // Owner rights are enough for a normal user; an administrator needs the immutable flag.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Tries to create a file in the folder and removes it if that worked, telling whether the
    // rights took effect.
    auto writable = [&] {
        QFile probe(locked + "/probe");
        const bool ok = probe.open(QIODevice::WriteOnly);
        probe.close();
        if (ok)
            QFile::remove(probe.fileName());
        return ok;
    };
    // chattr is tried only if the permission change left the folder writable; immutable records
    // whether it must be undone.
    const bool immutable = writable() && QProcess::execute("chattr", {"+i", locked}) == 0;
    if (writable())
        GTEST_SKIP() << "cannot make a folder unwritable here";
    FMessages.clear();
    FFlags.clear();
    FDialogs->AnswerFiles([&](QWidget*, bool, const QString&) { return lockedFile; });
    EXPECT_TRUE(view->SaveData().isEmpty()) << "nothing was written";
    // Rights are given back before the checks, so an ASSERT below cannot leave a locked folder
    // inside FDir.
    if (immutable)
        QProcess::execute("chattr", {"-i", locked});
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadFile(lockedFile), "keep me\r\n");
    ASSERT_EQ(FMessages.size(), 2) << "the replace question, then the error";
    EXPECT_EQ(FFlags[1], TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
    // After the failed write the view is no longer saving and the form is enabled again.
    EXPECT_FALSE(view->Saving());
    EXPECT_TRUE(view->isEnabled());

    // The interactive open takes the chooser's file with the "*.lab" filter.
    FDialogs->AnswerFiles([&](QWidget*, bool save, const QString& filter) {
        filters << (QString(save ? "save " : "open ") + filter);
        return target;
    });
    // Opening the file saved earlier adds a second group through the same logging chooser.
    EXPECT_EQ(view->OpenData(), target);
    EXPECT_EQ(view->Chart()->SeriesCount(), 2);
    EXPECT_EQ(filters.last(), "open *.lab");
    EXPECT_EQ(filters.first(), "save *.lab");
}

// A save that cannot create its file shows an error, returns no name and emits no dataSaved. A
// save that writes emits dataSaved with the path and the group, -1 meaning all groups.
TEST_F(DataViewTest, ASaveNamesItsFileAndTellsOnlyWhenItWasWritten)
{
    auto view = NewView();
    view->AppendData(C, "0.95", "2024-04-03", "14:05:33", 25.3);
    view->NewSeries();
    view->AppendData(C, "0.95", "2024-04-03", "14:05:35", 26.0);
    QSignalSpy saved(view.get(), &TfrmDataView::dataSaved);
    QString target;
    FDialogs->AnswerFiles([&](QWidget*, bool, const QString&) { return target; });

    // A folder that is not there: the user is told, and the caller gets no name, so nobody
    // takes the readings for saved.
    target = FDir.filePath("no such folder/data.lab");
    EXPECT_TRUE(view->SaveData().isEmpty());
    // The file-level save to the missing folder fails as well and also shows a message: two in
    // all.
    EXPECT_FALSE(view->SaveData(target, -1));
    ASSERT_EQ(FMessages.size(), 2);
    EXPECT_EQ(FFlags[0], TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_FALSE(view->Saving());

    // Written: the name, and the signal with the group saved.
    target = FDir.filePath("data.lab");
    EXPECT_EQ(view->SaveData(), target);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved[0][0].toString(), target);
    EXPECT_EQ(saved[0][1].toInt(), -1);
    const QString second = FDir.filePath("second.lab");
    // Saving group 1 alone reports group 1 in the signal.
    ASSERT_TRUE(view->SaveData(second, 1));
    ASSERT_EQ(saved.count(), 2);
    EXPECT_EQ(saved[1][0].toString(), second);
    EXPECT_EQ(saved[1][1].toInt(), 1);
    // A group without records writes nothing and tells nothing.
    EXPECT_FALSE(view->SaveData(FDir.filePath("none.lab"), 5));
    EXPECT_EQ(saved.count(), 2);
}

// The journal opens with its two complete readings as one group, with no message. Opened as a
// plain file it also drops the cut line, but tells the user how many lines were left out.
TEST_F(DataViewTest, AJournalCutMidLineOpensWithItsCompleteReadings)
{
    // What a power loss leaves: the last line stopped in the middle of its time.
    const QString journal = WriteFile("journal-20261217-101500-COM3.lab", "2026-12-17,10:15:02,25.5,0.95,\xA1\xE6\r\n"
                                                                          "2026-12-17,10:15:04,26.5,0.95,\xA1\xE6\r\n"
                                                                          "2026-12-17,10:1");
    auto view = NewView();
    ASSERT_TRUE(view->OpenJournal(journal));
    EXPECT_EQ(view->RecordCount(), 2);
    EXPECT_EQ(view->Chart()->SeriesCount(), 1);
    EXPECT_EQ(view->FileCountEdit()->text(), "1");
    EXPECT_EQ(view->RecordsEdit()->text(), "2");
    EXPECT_EQ(view->MinValueEdit()->text(), "25.50 / 25.50");
    EXPECT_EQ(view->GridModel()->rowCount(), 2);
    EXPECT_EQ(view->Grid()->currentIndex().row(), 1);
    EXPECT_TRUE(view->isEnabled());
    EXPECT_FALSE(view->Loading());

    // Opened as a plain file, the cut line is left out all the same (it is no reading of 0),
    // and the user learns how many lines that was.
    ASSERT_TRUE(view->OpenData(journal));
    // The second open adds two more records, 2 + 2 = 4, the fourth being 26.5 from the last
    // complete line.
    EXPECT_EQ(view->RecordCount(), 4);
    EXPECT_DOUBLE_EQ(view->Table().MeaValue(3), 26.5);
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_EQ(FMessages[0], journal
                                + QStringLiteral(" ends in a line that was cut off (no line end, fewer fields "
                                                 "than a reading): 1 line left out."));
    FMessages.clear();

    // Nothing complete in it, or no file: nothing changes and nobody is bothered.
    EXPECT_FALSE(view->OpenJournal(WriteFile("journal-20261217-101600-COM3.lab", "2026-12-17,10:16")));
    EXPECT_FALSE(view->OpenJournal(FDir.filePath("missing.lab")));
    // Neither failed journal added a group: two series and two files from the earlier opens, with
    // no messages.
    EXPECT_EQ(view->Chart()->SeriesCount(), 2);
    EXPECT_EQ(view->FileCountEdit()->text(), "2");
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('|').toStdString();
}

TEST_F(DataViewTest, FooterCanBeHidden)
{
    // Hiding the footer hides the bottom panel; the caption and the first grid heading are the
    // built-in English texts.
    auto view = NewView();
    view->resize(800, 500);
    view->show();
    EXPECT_TRUE(view->FooterVisible());
    EXPECT_TRUE(view->BottomPanel()->isVisible());
    view->SetFooterVisible(false);
    EXPECT_FALSE(view->BottomPanel()->isVisible());
    EXPECT_EQ(view->Caption(), "Data View & Analyze");
    EXPECT_EQ(view->GridModel()->headerData(0, Qt::Horizontal).toString(), "RecNo");
}

TEST_F(DataViewTest, LanguageTextsNameColumnsAxisCaptionsAndMessages)
{
    // Test.ini's [TfrmDataView] section gives two grid headings, the left axis title, the replace
    // prompt and a button caption; headings it lacks stay English.
    WriteFile("Test.ini", "[TfrmDataView]\r\n"
                          "String.GridRecNoColTitle=Nr.\r\n"
                          "String.GridMeaValueColTitle=Wert\r\n"
                          "String.ChartLeftAxisTitleC=Temperatur (C)\r\n"
                          "Message.SaveFileExistsPrompt=%s gibt es schon\r\n"
                          "btnZoomIn.Caption=Vergroessern\r\n");
    AppPaths::SetLanguageDirsOverride({FDir.path()});
    // Language state is reset before choosing Test and again at the end, so no other test sees
    // these texts.
    LanguageState::DoneLanguageState();
    LanguageState::SetCurrentLanguage("Test");
    auto view = NewView();

    const char* titles[] = {"Nr.", "Wert", "Unit", "Ems", "Time", "Date"};
    for (int c = 0; c < TDataGridModel::ColumnCount; ++c)
        EXPECT_EQ(view->GridModel()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    EXPECT_EQ(view->Chart()->yAxis->label(), "Temperatur (C)");
    EXPECT_EQ(view->findChild<QToolButton*>("btnZoomIn")->text(), "Vergroessern");

    view->AppendData(C, "0.95", "2024-04-03", "14:05:33", 25.3);
    QString target = WriteFile("x.lab", "old\r\n");
    FDialogs->AnswerFiles([&](QWidget*, bool, const QString&) { return target; });
    FAnswer = TPublicHelper::IDNO;
    view->SaveData();
    EXPECT_EQ(FMessages, QStringList{target + " gibt es schon"});

    // Back to the built-in English while the view is open: the computed texts follow too.
    LanguageState::SetCurrentLanguage(QString());
    // LoadLanguage reapplies texts on an open view: headings go back to FieldName and the axis
    // label to its computed English form.
    view->LoadLanguage();
    for (int c = 0; c < TDataGridModel::ColumnCount; ++c)
        EXPECT_EQ(view->GridModel()->headerData(c, Qt::Horizontal).toString(), TDataGridModel::FieldName(c));
    EXPECT_EQ(view->Chart()->yAxis->label(), QString::fromUtf8("Temperature        (Unit:  \u2103)"));
    // And into the language again.
    LanguageState::SetCurrentLanguage("Test");
    view->LoadLanguage();
    EXPECT_EQ(view->GridModel()->headerData(0, Qt::Horizontal).toString(), "Nr.");
    EXPECT_EQ(view->Chart()->yAxis->label(), "Temperatur (C)");
    // Back to English and the real language folders for the tests that follow.
    LanguageState::SetCurrentLanguage(QString());
    LanguageState::DoneLanguageState();
    AppPaths::SetLanguageDirsOverride({});
}

// A translation is outside input: its placeholders never decide what the prompt shows. One that
// does not hold exactly the "%s" of the English text gives the English text.
TEST_F(DataViewTest, TheFileExistsPromptFillsItsTranslationSafely)
{
    AppPaths::SetLanguageDirsOverride({FDir.path()});
    QString target = WriteFile("x.lab", "old\r\n");
    const QString english = target + " already exists. Do you want to replace it?";
    // Only a translation holding exactly one %s and no other directive is used, with "%%" shown as
    // a single "%". A "%d", a missing %s or three of them give the English prompt.
    const struct
    {
        QByteArray translation;
        QString shown;
    } cases[] = {
        {"%s gibt es schon", target + " gibt es schon"},
        {"100%% sicher? %s gibt es schon", "100% sicher? " + target + " gibt es schon"},
        {"%s gibt es schon (%d)", english},
        {"%d Dateien", english},
        {"%s, %s, %s", english},
        {"kein Name", english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.translation.toStdString());
        // Test.ini is rewritten for each case, then the language state is reset and a fresh view
        // made with it.
        WriteFile("Test.ini", "[TfrmDataView]\r\nMessage.SaveFileExistsPrompt=" + c.translation + "\r\n");
        LanguageState::DoneLanguageState();
        LanguageState::SetCurrentLanguage("Test");
        auto view = NewView();
        view->AppendData(C, "0.95", "2024-04-03", "14:05:33", 25.3);
        FDialogs->AnswerFiles([&](QWidget*, bool, const QString&) { return target; });
        FAnswer = TPublicHelper::IDNO;
        FMessages.clear();
        EXPECT_TRUE(view->SaveData().isEmpty());
        // Joining with "|" makes an extra or missing message visible in the failure text.
        EXPECT_EQ(FMessages.join(QLatin1Char('|')).toStdString(), c.shown.toStdString());
    }
    LanguageState::SetCurrentLanguage(QString());
    LanguageState::DoneLanguageState();
    AppPaths::SetLanguageDirsOverride({});
}

} // namespace

// Two views with dialogs of their own: each asks its own for the file to open and for leave to
// replace a file, and what one is told the other never hears.
TEST_F(DataViewTest, TwoViewsEachAskTheirOwnDialogs)
{
    const QString units = QStringLiteral(IRT_TEST_DATA_DIR "/lab/units.lab");
    const QString existing = WriteFile("existing.lab", "old contents\r\n");
    // A second fake dialogs object, handed only to the second view when it is created.
    const auto other = TFakeDialogs::Make();
    QStringList asked, otherAsked;
    FDialogs->OnFile = [&](QWidget*, const TUserDialogs::TFileRequest& request) {
        asked << QString(request.Save ? "save " : "open ") + request.Filter + " " + request.DefaultSuffix;
        return request.Save ? existing : units;
    };
    other->OnFile = [&](QWidget*, const TUserDialogs::TFileRequest& request) {
        otherAsked << QString(request.Save ? "save " : "open ") + request.Filter + " " + request.DefaultSuffix;
        return request.Save ? existing : QString(); // the open is cancelled
    };
    // The other dialogs answer yes to every question, while the fixture's answer no through
    // FAnswer.
    other->OnMessage = [](const QString&, const QString&, int) { return int(TPublicHelper::IDYES); };
    FAnswer = TPublicHelper::IDNO;

    // mine uses the fixture's FDialogs; theirs is made with the other dialogs as the third
    // argument.
    auto mine = NewView();
    std::unique_ptr<TfrmDataView> theirs(TfrmBase::Create<TfrmDataView>(nullptr, nullptr, other));
    EXPECT_EQ(mine->OpenData(), units);
    EXPECT_TRUE(theirs->OpenData().isEmpty());
    EXPECT_GT(mine->RecordCount(), 0);
    EXPECT_EQ(theirs->RecordCount(), 0);
    // Each chooser was asked once, for an open with filter *.lab and suffix lab.
    EXPECT_EQ(asked, QStringList{"open *.lab lab"});
    EXPECT_EQ(otherAsked, QStringList{"open *.lab lab"});

    // Both save over the existing file: mine is told no, theirs yes.
    theirs->AppendData(C, "0.95", "2024-04-03", "14:05:33", 25.3);
    EXPECT_TRUE(mine->SaveData().isEmpty());
    EXPECT_EQ(ReadFile(existing), "old contents\r\n");
    EXPECT_EQ(theirs->SaveData(), existing);
    EXPECT_EQ(ReadFile(existing), "2024-04-03,14:05:33,25.3,0.95,\xA1\xE6\r\n");
    const QString question = existing + " already exists. Do you want to replace it?";
    // Each question reached its own dialogs object only: one entry in FMessages, one in
    // other->Messages.
    EXPECT_EQ(FMessages, QStringList{question});
    EXPECT_EQ(other->Messages, QStringList{question});
}
