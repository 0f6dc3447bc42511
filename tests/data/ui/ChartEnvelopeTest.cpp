/*
 * Tests ChartEnvelope, which reduces a sorted series to the first, lowest, highest and last point
 * of each pixel column plus one neighbour on each side. The first part compares Select on plain
 * arrays with the reference Expected, getting each column's extremes both from a full scan and
 * from TBlockExtremes. The second part drives a TfrmDataView and its TDataChart through the
 * fixture, with a million-reading file, live appends, a unit change, the time axis and printing.
 * It checks that every drawn point is a real reading and that the extremes still reach the plot's
 * edges.
 */
#include "data/core/ChartEnvelope.h"

#include "data/ui/ChartInteraction.h"
#include "data/ui/DataChart.h"
#include "data/ui/PrinterSettings.h"
#include "data/ui/frmDataView.h"
#include "support/DataViewFixture.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The degree Celsius sign U+2103, the unit of the readings added below.
const QString C = QStringLiteral("\u2103");

// --- the columns' extremes on plain arrays -------------------------------------------------------

struct TSeries
{
    // Must be ascending, as lower_bound in Expected requires; time keys may repeat.
    std::vector<double> Keys;
    std::vector<double> Values;
};

// What Select must give, worked out point by point: column c holds the keys in
// [lower + c * width, lower + (c + 1) * width), the last column everything up to upper.
std::vector<int> Expected(const TSeries& s, double lower, double upper, int columns, int limit)
{
    const int n = int(s.Keys.size());
    std::vector<int> inRange;
    for (int i = 0; i < n; ++i)
        if (s.Keys[size_t(i)] >= lower && s.Keys[size_t(i)] <= upper)
            inRange.push_back(i);
    std::vector<int> out;
    // With no key in range, first is the index of the first key at or above lower, and last
    // becomes first - 1. For keys 0..4999: range -50..-10 gives first 0, no left neighbour, last
    // -1, so only 0 is pushed; range 6000..7000 gives first 5000, so 4999 is pushed and no right
    // neighbour.
    const int first = inRange.empty() ? int(std::lower_bound(s.Keys.begin(), s.Keys.end(), lower) - s.Keys.begin())
                                      : inRange.front();
    if (first > 0)
        out.push_back(first - 1);
    // At most limit points in range: no reduction, every point is kept.
    if (int(inRange.size()) <= limit) {
        out.insert(out.end(), inRange.begin(), inRange.end());
    } else {
        const double width = (upper - lower) / columns;
        std::vector<std::vector<int>> byColumn(static_cast<size_t>(columns));
        for (int i : inRange) {
            int c = 0;
            // Walks up to the key's column; the last column also takes keys at or beyond its upper
            // bound, so a key equal to upper lands there.
            while (c < columns - 1 && s.Keys[size_t(i)] >= lower + (c + 1) * width)
                ++c;
            byColumn[size_t(c)].push_back(i);
        }
        for (const std::vector<int>& col : byColumn) {
            if (col.empty())
                continue;
            int lo = col.front();
            int hi = col.front();
            for (int i : col) {
                // Strict comparisons keep the first of equal extremes, the same rule the chart
                // code is tested against.
                if (s.Values[size_t(i)] < s.Values[size_t(lo)])
                    lo = i;
                if (s.Values[size_t(i)] > s.Values[size_t(hi)])
                    hi = i;
            }
            // A column gives one to four indices, e.g. three when its first point is also its
            // lowest; sorting keeps them in key order.
            std::vector<int> keep{col.front(), lo, hi, col.back()};
            std::sort(keep.begin(), keep.end());
            keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
            out.insert(out.end(), keep.begin(), keep.end());
        }
    }
    const int last = inRange.empty() ? first - 1 : inRange.back();
    if (last + 1 < n)
        out.push_back(last + 1);
    return out;
}

// Values with many ties (the first of equal extremes counts) and one spike up and one down.
TSeries Sawtooth(int n, bool timeKeys)
{
    TSeries s;
    for (int i = 0; i < n; ++i) {
        // Time keys: a reading a second, a gap of an hour, then three readings a second.
        const int half = n / 2;
        // Index keys are 0..n-1. Time keys rise by one second for the first half, jump 3600
        // seconds, then repeat each second three times.
        const int second = !timeKeys ? i : i < half ? i : half + 3600 + (i - half) / 3;
        const double key = timeKeys ? 1e9 + second : second;
        s.Keys.push_back(key);
        // (i * 7919 % 101) lies in 0..100, so values range from 20.0 to 30.0 with many ties.
        s.Values.push_back(20.0 + (i * 7919 % 101) / 10.0);
    }
    // The spike and the dip lie outside 20..30, so they must be chosen as column extremes.
    s.Values[size_t(n / 3)] = 99;
    s.Values[size_t(2 * n / 3)] = -9;
    return s;
}

// Runs Select over all n points, its extremes callback using either TBlockExtremes or a plain
// scan; the indices Select emits are collected in order, and *reduced gets its return value.
std::vector<int> Selected(const TSeries& s, double lower, double upper, int columns, int limit, bool blocks,
                          bool* reduced = nullptr)
{
    const int n = int(s.Keys.size());
    auto key = [&](int i) { return s.Keys[size_t(i)]; };
    auto value = [&](int i) { return s.Values[size_t(i)]; };
    ChartEnvelope::TBlockExtremes made;
    // Extend must cover the values before Extremes is asked about them.
    made.Extend(n, value);
    std::vector<int> out;
    const bool r = ChartEnvelope::Select(
        0, n, lower, upper, columns, limit, key,
        [&](int from, int to, int& lo, int& hi) {
            if (blocks)
                made.Extremes(from, to, value, lo, hi);
            else
                ChartEnvelope::ScanExtremes(from, to, value, lo, hi);
        },
        [&](int i) { out.push_back(i); });
    if (reduced)
        *reduced = r;
    return out;
}

TEST(ChartEnvelope, EachColumnKeepsItsFirstLowestHighestAndLastInOrder)
{
    struct TCase
    {
        const char* name;
        bool timeKeys;
        double lower;
        double upper;
        int columns;
    };
    const int n = 20000;
    const double gapEnd = 1e9 + 10000 + 3600; // the first time after the gap
    const TCase cases[] = {
        {"every point shown", false, 0, n - 1, 37},
        {"a part, between points", false, 1234.5, 17000.25, 100},
        {"more columns than points in some", false, 0, n - 1, 15000},
        {"one column", false, 10, 19000, 1},
        {"time keys with a gap", true, 1e9, gapEnd + 3333, 64},
        {"time keys, a part", true, 1e9 + 500.5, gapEnd + 100, 50},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TSeries s = Sawtooth(n, c.timeKeys);
        const std::vector<int> expected = Expected(s, c.lower, c.upper, c.columns, 1000);
        for (bool blocks : {false, true}) {
            bool reduced = false;
            // Limit 1000 with 20000 points: every case holds more than 1000 keys in range, so
            // Select must reduce.
            EXPECT_EQ(Selected(s, c.lower, c.upper, c.columns, 1000, blocks, &reduced), expected)
                << (blocks ? "through the blocks" : "by a scan");
            EXPECT_TRUE(reduced);
        }
        // At most four points per column plus the two neighbours.
        EXPECT_LE(expected.size(), size_t(4 * c.columns + 2));
        const int spike = n / 3;
        // Only index keys equal the spike's index, so the check runs there only.
        if (!c.timeKeys && c.lower <= spike && c.upper >= spike) {
            EXPECT_NE(std::find(expected.begin(), expected.end(), spike), expected.end()) << "the spike is kept";
        }
    }
}

TEST(ChartEnvelope, AtMostTheLimitInRangeGivesEveryPointAndBothNeighbours)
{
    const TSeries s = Sawtooth(5000, false);
    bool reduced = true;
    // Keys 101..400 are in range, 300 points, exactly the limit, so nothing is reduced; neighbours
    // 100 and 401 give 302 consecutive indices from 100.
    const std::vector<int> points = Selected(s, 100.5, 400.5, 10, 300, true, &reduced);
    EXPECT_FALSE(reduced);
    ASSERT_EQ(points.size(), size_t(302));
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(points[i], 100 + int(i));
    EXPECT_EQ(Selected(s, -50, -10, 10, 300, true), std::vector<int>{0}) << "before the first point";
    EXPECT_EQ(Selected(s, 6000, 7000, 10, 300, true), std::vector<int>{4999}) << "after the last point";
}

TEST(ChartEnvelope, BlockExtremesAgreeWithAScan)
{
    // Ties everywhere: the first lowest and first highest point count, as in a scan.
    std::vector<double> values;
    values.reserve(1000);
    for (int i = 0; i < 1000; ++i)
        values.push_back(double(i * 37 % 11));
    values[500] = -1;
    values[777] = 20;
    auto value = [&](int i) { return values[size_t(i)]; };
    ChartEnvelope::TBlockExtremes blocks;
    blocks.Extend(1000, value);
    // Covered counts only values in whole blocks; the last 40 of the 1000 are not covered, and
    // ranges such as 900..1000 and 999..1000 reach into them.
    EXPECT_EQ(blocks.Covered(), 960) << "whole blocks only";
    const std::pair<int, int> ranges[] = {{0, 1},    {0, 64},     {3, 70},     {60, 200},  {64, 128},
                                          {5, 1000}, {999, 1000}, {900, 1000}, {130, 131}, {450, 800}};
    for (auto [from, to] : ranges) {
        SCOPED_TRACE(testing::Message() << from << ".." << to);
        int lo = -1;
        int hi = -1;
        int scanLo = -1;
        int scanHi = -1;
        blocks.Extremes(from, to, value, lo, hi);
        ChartEnvelope::ScanExtremes(from, to, value, scanLo, scanHi);
        EXPECT_EQ(lo, scanLo);
        EXPECT_EQ(hi, scanHi);
    }
}

// --- the chart of a data view ----------------------------------------------------------------------

// Pixels of the image whose colour is mostly the series' red (partly covered ones too).
bool Reddish(QRgb p)
{
    // Loose bounds so anti-aliased pixels blended with the background still count as the series'
    // red.
    return qRed(p) >= 200 && qGreen(p) <= 160 && qBlue(p) <= 160;
}

// The first and last row holding a reddish pixel within columns [left, right]; -1 when none.
std::pair<int, int> RedRows(const QImage& image, int left = 0, int right = -1)
{
    if (right < 0)
        right = image.width() - 1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(left, 0); x <= std::min(right, image.width() - 1); ++x)
            if (Reddish(image.pixel(x, y))) {
                if (top < 0)
                    top = y;
                bottom = y;
                // One reddish pixel settles the row, so the rest of it is skipped.
                break;
            }
    return {top, bottom};
}

class ChartEnvelopeViewTest : public TDataViewFixture
{
protected:
    void SetUp() override
    {
        TDataViewFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The printer is shared, so it is set to write an A4 PDF inside this test's directory.
        QPrinter& printer = PrinterSettings::Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(FDir.filePath("chart.pdf"));
        // The answered file dialog returns the printer's output file after deleting any earlier
        // one, so the rasterised page is always the new print.
        FDialogs->AnswerFiles([](QWidget*, bool, const QString&) {
            QString file = PrinterSettings::Printer().outputFileName();
            QFile::remove(file);
            return file;
        });
    }

    void TearDown() override
    {
        // Clearing the shared printer's file name keeps later tests from writing into this test's
        // removed directory.
        PrinterSettings::Printer().setOutputFileName(QString());
        TDataViewFixture::TearDown();
    }

    std::unique_ptr<TfrmDataView> NewView()
    {
        std::unique_ptr<TfrmDataView> view(MakeForm<TfrmDataView>());
        // A fixed chart size fixes the plot's pixel columns and so the envelope's size.
        view->Chart()->setFixedSize(900, 500);
        view->resize(1300, 600);
        view->show();
        QApplication::processEvents();
        return view;
    }

    static void Settle(TfrmDataView& view)
    {
        QApplication::processEvents();
        // Events first, so queued data changes reach the chart before replot rebuilds the series'
        // points.
        view.Chart()->replot();
    }

    // Every point the series holds is the reading at its key, in the display unit.
    static void ExpectPointsAreReadings(TfrmDataView& view, int series = 0)
    {
        const auto points = view.Chart()->Series(series)->data();
        ASSERT_FALSE(points->isEmpty());
        for (const QCPGraphData& p : *points) {
            // Row must map the key back to a reading, so a point can only come from the data.
            const int row = view.Chart()->Index().Row(series, int(p.key));
            ASSERT_GE(row, 0) << p.key;
            ASSERT_DOUBLE_EQ(p.value, view.DataSet()->DisplayValue(row)) << "at " << p.key;
        }
    }

    // Readings 0..count-1 of a new group: 20.0 .. 21.0, a spike of 95 at spike.
    static void AddReadings(TfrmDataView& view, int count, int spike)
    {
        QList<TMeasureRecord> readings;
        readings.reserve(count);
        const QString time = QStringLiteral("10:00:00");
        const QString date = QStringLiteral("2026-12-17");
        for (int i = 0; i < count; ++i)
            readings.append(TMeasureRecord{0, i == spike ? 95.0 : 20.0 + (i % 11) / 10.0, C, "0.95", time, date, 0});
        view.DataSet()->AppendReadings(readings, TTempUnit::Celsius);
        Settle(view);
    }
};

TEST_F(ChartEnvelopeViewTest, OneReadingInAMillionReachesTheEdgeOnScreenInALargerRenderAndOnPaper)
{
    // A file of 1 000 000 readings around 20 degrees; one reading of 95 and one of -15.
    const int n = 1000000;
    const int spike = 400000;
    const int dip = 700001;
    QByteArray lab;
    // About 34 bytes per line, so the buffer rarely grows; it is freed once written.
    lab.reserve(n * 34);
    for (int i = 0; i < n; ++i) {
        const double v = i == spike ? 95.0 : i == dip ? -15.0 : 20.0 + (i % 9) / 10.0;
        lab.append("2024-04-01,12:00:00,");
        lab.append(QByteArray::number(v, 'f', 1));
        lab.append(",0.95,\xA1\xE6\r\n");
    }
    const QString file = FDir.filePath("million.lab");
    writeBytes(file, lab);
    lab.clear();

    auto view = NewView();
    ASSERT_TRUE(view->OpenData(file));
    Settle(*view);
    TDataChart* chart = view->Chart();
    ASSERT_EQ(chart->PointCount(0), n);
    ASSERT_TRUE(chart->ReadsFromData(0));
    ASSERT_TRUE(chart->Enveloped(0));
    const int columns = chart->axisRect()->width();
    // Each pixel column gives at most four points, plus two neighbours.
    EXPECT_LE(chart->Series(0)->data()->size(), 4 * columns + 2) << "no copy of every reading";
    ExpectPointsAreReadings(*view);
    // The y range spans exactly the spike and the dip, so both survived the envelope.
    EXPECT_DOUBLE_EQ(chart->yAxis->range().upper, 95);
    EXPECT_DOUBLE_EQ(chart->yAxis->range().lower, -15);

    // On screen the curve spans the plot from its top to its bottom edge, the top at the spike.
    const QRect plot = chart->axisRect()->rect();
    const QImage screen = chart->toPixmap().toImage();
    const int spikeX = int(chart->xAxis->coordToPixel(spike));
    const auto [top, bottom] = RedRows(screen, plot.left() + 1, plot.right() - 1);
    // Allows 2 pixels for pen width and anti-aliasing.
    EXPECT_LE(std::abs(top - plot.top()), 2) << "top " << top << ", plot from " << plot.top();
    EXPECT_LE(std::abs(bottom - plot.bottom()), 2) << "bottom " << bottom << ", plot to " << plot.bottom();
    EXPECT_EQ(RedRows(screen, spikeX - 1, spikeX + 1).first, top) << "the highest red is the spike's";

    // Rendered at twice the size the extremes are read again for twice the columns.
    const QImage large = chart->toPixmap(2 * chart->width(), 2 * chart->height()).toImage();
    const auto [largeTop, largeBottom] = RedRows(large);
    // At twice the size the red must still span nearly the doubled plot height, less a small
    // margin.
    EXPECT_GE(largeBottom - largeTop, 2 * (plot.height() - 4)) << largeTop << ".." << largeBottom;
    chart->replot();
    EXPECT_LE(chart->Series(0)->data()->size(), 4 * columns + 2) << "back to the screen's columns";

    // On paper as well: the printed page, rasterised by poppler.
    view->PrintChart();
    ASSERT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
    const QString png = FDir.filePath("page");
    QProcess raster;
    // -singlefile appends ".png" to the given name.
    raster.start("pdftoppm", {"-r", "100", "-png", "-singlefile", FDir.filePath("chart.pdf"), png});
    ASSERT_TRUE(raster.waitForStarted()) << "pdftoppm missing: install poppler-utils (scripts/install-deps.sh)";
    ASSERT_TRUE(raster.waitForFinished(60000));
    const QImage page(png + ".png");
    ASSERT_FALSE(page.isNull());
    const auto [pageTop, pageBottom] = RedRows(page);
    // Without the two readings the red band would be one hundredth of the plot's height.
    EXPECT_GE(pageBottom - pageTop, page.height() / 2) << pageTop << ".." << pageBottom << " of " << page.height();

    // Zoomed in below the threshold: every reading of the range and its neighbours, no fewer.
    chart->xAxis->setRange(spike - 300.5, spike + 300.5);
    chart->replot();
    EXPECT_FALSE(chart->Enveloped(0));
    const auto points = chart->Series(0)->data();
    ASSERT_EQ(points->size(), 603);
    for (int i = 0; i < points->size(); ++i)
        ASSERT_EQ(points->at(i)->key, spike - 301 + i);
    ExpectPointsAreReadings(*view);

    // The whole file again, as a reset of the zoom shows it.
    view->Interaction()->ResetAxes();
    chart->replot();
    EXPECT_TRUE(chart->Enveloped(0));
    EXPECT_EQ(chart->xAxis->range(), QCPRange(0, n - 1));
}

TEST_F(ChartEnvelopeViewTest, AppendsAndAUnitChangeAreDrawnFromTheData)
{
    auto view = NewView();
    // A threshold of 1000 makes the 5000 readings below enveloped.
    view->Chart()->SetEnvelopeThreshold(1000);
    AddReadings(*view, 5000, 1234);
    TDataChart* chart = view->Chart();
    ASSERT_TRUE(chart->ReadsFromData(0));
    ASSERT_TRUE(chart->Enveloped(0));
    ExpectPointsAreReadings(*view);

    // A live reading: the x axis follows and the newest reading is the line's last point.
    view->AppendData(C, "0.95", "2026-12-17", "10:00:01", 30.5);
    Settle(*view);
    EXPECT_EQ(chart->PointCount(0), 5001);
    EXPECT_EQ(chart->xAxis->range().upper, 5000);
    ASSERT_TRUE(chart->Enveloped(0));
    const auto points = chart->Series(0)->data();
    EXPECT_EQ((points->constEnd() - 1)->key, 5000);
    EXPECT_DOUBLE_EQ((points->constEnd() - 1)->value, 30.5);

    // Fahrenheit: the points are the converted readings, the spike among them.
    FOption->SetTempUnit(TTempUnit::Fahrenheit);
    view->ChangeTempUnit();
    Settle(*view);
    ExpectPointsAreReadings(*view);
    const auto converted = chart->Series(0)->data();
    double highest = -1e9;
    for (const QCPGraphData& p : *converted)
        highest = std::max(highest, p.value);
    // The spike, converted, must remain the highest point and the top of the y range.
    EXPECT_DOUBLE_EQ(highest, TMeasureTable::ConvertTempC2F(95));
    EXPECT_DOUBLE_EQ(chart->yAxis->range().upper, highest);

    // Below the threshold the series keeps its points again, as every small series does.
    chart->SetEnvelopeThreshold(TDataChart::DefaultEnvelopeThreshold);
    EXPECT_FALSE(chart->ReadsFromData(0));
    ASSERT_EQ(chart->Series(0)->data()->size(), 5001);
    ExpectPointsAreReadings(*view);
}

TEST_F(ChartEnvelopeViewTest, TheTimeAxisReadsFromTheDataWhileTimesNeverGoBack)
{
    auto view = NewView();
    // A threshold of 100 makes 3000 readings enveloped.
    view->Chart()->SetEnvelopeThreshold(100);
    QList<TMeasureRecord> readings;
    for (int i = 0; i < 3000; ++i)
        readings.append(TMeasureRecord{
            0, i == 2000 ? 60.0 : 20.0 + i % 5, C, "0.95",
            QStringLiteral("10:%1:%2").arg(i / 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')), "2026-12-17", 0});
    view->DataSet()->AppendReadings(readings, TTempUnit::Celsius);
    view->Interaction()->SetTimeAxis(true);
    Settle(*view);
    TDataChart* chart = view->Chart();
    ASSERT_TRUE(chart->TimeAxis());
    ASSERT_TRUE(chart->ReadsFromData(0));
    EXPECT_TRUE(chart->Enveloped(0));
    const double start = chart->Index().Seconds(0);
    EXPECT_EQ(chart->xAxis->range(), QCPRange(start, start + 2999));
    bool spikeKept = false;
    for (const QCPGraphData& p : *chart->Series(0)->data())
        spikeKept = spikeKept || (p.key == start + 2000 && p.value == 60.0);
    EXPECT_TRUE(spikeKept);

    // A clock set back: the points are copied and sorted by time, as for any series.
    view->AppendData(C, "0.95", "2026-12-17", "09:00:00", 25);
    Settle(*view);
    EXPECT_FALSE(chart->ReadsFromData(0));
    const auto points = chart->Series(0)->data();
    ASSERT_EQ(points->size(), 3001);
    EXPECT_EQ(points->constBegin()->key, start - 3600);
    EXPECT_EQ(chart->xAxis->range(), QCPRange(start - 3600, start + 2999));
}

} // namespace
