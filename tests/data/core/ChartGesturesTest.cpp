/*
 * Checks the arithmetic of the chart's mouse gestures on the four axes of a TChartRange::TAxes
 * array. The x fraction drives top and bottom, and the y fraction drives left and right, both
 * measured from the plot's left and bottom edges. Each gesture takes the TChartRange that holds
 * the saved state, so one later Reset on that object undoes any mix of gestures and button zooms.
 * The tests also tie wheel steps to zoom factors, and they require that repeated zooming never
 * leaves an axis empty or infinite.
 */
#include "data/core/ChartGestures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using TAxes = TChartRange::TAxes;

// Left -20..50, right 0..1, top and bottom automatic over 0..100.
TAxes Initial()
{
    return {TAxisRange{-20, 50, false}, TAxisRange{0, 1, false}, TAxisRange{0, 100, true}, TAxisRange{0, 100, true}};
}

// Looks the axis up by casting its TChartAxis value to an index into the array.
void ExpectRange(const TAxes& axes, TChartAxis axis, double min, double max)
{
    const TAxisRange& r = axes[int(axis)];
    EXPECT_NEAR(r.Min, min, 1e-9) << "axis " << int(axis);
    EXPECT_NEAR(r.Max, max, 1e-9) << "axis " << int(axis);
}

TEST(ChartGesturesTest, WheelZoomKeepsThePointUnderTheMouse)
{
    struct Case
    {
        const char* name;
        double fx, fy, factorX, factorY;
        double bottomMin, bottomMax, leftMin, leftMax;
    };
    // In "out at the right edge", fx 1 keeps x 100 fixed while the span grows from 100 to 125,
    // giving -25..100. fy 1 keeps y 50 fixed while the span 70 becomes 87.5, giving -37.5..50.
    const Case cases[] = {
        // At a quarter from the left, a quarter from the bottom: x 25 and y -2.5 stay put.
        {"both", 0.25, 0.25, 0.8, 0.8, 5, 85, -16.5, 39.5},
        {"x only", 0.5, 0.9, 0.5, 1, 25, 75, -20, 50},
        {"y only", 0.1, 0, 1, 2, 0, 100, -20, 120},
        {"out at the right edge", 1, 1, 1.25, 1.25, -25, 100, -37.5, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChartRange zoom;
        TAxes axes = Initial();
        // ZoomAt keeps the value at the fraction fixed and multiplies the span by the factor. For
        // "both", the span 100 becomes 80, so min = 25 - 0.25·80 = 5. The left span 70 becomes 56,
        // so min = -2.5 - 0.25·56 = -16.5.
        ChartGestures::ZoomAt(zoom, axes, c.fx, c.fy, c.factorX, c.factorY);
        ExpectRange(axes, TChartAxis::Bottom, c.bottomMin, c.bottomMax);
        ExpectRange(axes, TChartAxis::Left, c.leftMin, c.leftMax);
        // Every axis comes out explicit after a zoom, even one that was automatic or had a factor
        // of 1.
        for (const TAxisRange& a : axes)
            EXPECT_FALSE(a.Automatic);
    }
    // A step of 120 gives 0.8, -240 gives 1/0.8² = 1.5625, and two half steps of 60 multiply to
    // one full step.
    EXPECT_NEAR(ChartGestures::WheelFactor(120), 0.8, 1e-12);
    EXPECT_NEAR(ChartGestures::WheelFactor(-240), 1.5625, 1e-12);
    EXPECT_NEAR(ChartGestures::WheelFactor(60) * ChartGestures::WheelFactor(60), 0.8, 1e-12);
}

TEST(ChartGesturesTest, PanAndRectangleMoveTheRanges)
{
    TChartRange zoom;
    TAxes axes = Initial();
    // Dragging right by a tenth of the plot and up by a fifth shows what lay left and below.
    ChartGestures::Pan(zoom, axes, 0.1, 0.2);
    // Both ends drop by the fraction times the span. Bottom and top 0..100 move by 10, left
    // -20..50 by 0.2·70 = 14, and right 0..1 by 0.2.
    ExpectRange(axes, TChartAxis::Bottom, -10, 90);
    ExpectRange(axes, TChartAxis::Top, -10, 90);
    ExpectRange(axes, TChartAxis::Left, -34, 36);
    ExpectRange(axes, TChartAxis::Right, -0.2, 0.8);

    axes = Initial();
    // The corners may come in any order. x 0.5 and 0.25 of 0..100 give 25..50, and y 1 and 0.5 of
    // -20..50 give 50 and 15.
    EXPECT_TRUE(ChartGestures::ZoomToRect(zoom, axes, 0.5, 1, 0.25, 0.5));
    ExpectRange(axes, TChartAxis::Bottom, 25, 50);
    ExpectRange(axes, TChartAxis::Left, 15, 50);

    const TAxes before = axes;
    // Equal x fractions make a rectangle with no width. ZoomToRect returns false and leaves every
    // axis as it was.
    EXPECT_FALSE(ChartGestures::ZoomToRect(zoom, axes, 0.3, 0.1, 0.3, 0.9)) << "no width";
    EXPECT_EQ(axes, before);
}

TEST(ChartGesturesTest, GesturesAndButtonZoomShareOneSavedState)
{
    const TAxes initial = Initial();
    TChartRange zoom;
    TAxes axes = initial;
    ChartGestures::Pan(zoom, axes, 0.3, 0);
    ChartGestures::ZoomAt(zoom, axes, 0.5, 0.5, 0.8, 0.8);
    zoom.Zoom(axes, TChartRange::ZoomInPercent);
    ChartGestures::ZoomToRect(zoom, axes, 0.1, 0.1, 0.9, 0.9);
    // Four gestures of different kinds share one saved state. Reset returns true once and brings
    // back the axes as they were before the pan.
    ASSERT_TRUE(zoom.Reset(axes));
    EXPECT_EQ(axes, initial) << "Reset brings back the axes before the first gesture, automatic ones included";
    EXPECT_FALSE(zoom.Reset(axes));

    // Begin alone changes no range.
    axes = initial;
    // Begin stores the current axes in zoom, which is what makes HasSaved true.
    ChartGestures::Begin(zoom, axes);
    ExpectRange(axes, TChartAxis::Bottom, 0, 100);
    EXPECT_TRUE(zoom.HasSaved());
}

TEST(ChartGesturesTest, ZoomingInStopsBeforeTheSpanVanishes)
{
    TChartRange zoom;
    TAxes axes = Initial();
    // 500 halvings would take a span of 100 below the smallest double, yet each span must stay
    // positive and finite.
    for (int i = 0; i < 500; ++i)
        ChartGestures::ZoomAt(zoom, axes, 0.3, 0.7, 0.5, 0.5);
    for (const TAxisRange& a : axes) {
        EXPECT_GT(a.Max - a.Min, 0);
        EXPECT_TRUE(std::isfinite(a.Min) && std::isfinite(a.Max));
    }
    // 2000 doublings from there would overflow a double, yet each span must stay finite.
    for (int i = 0; i < 2000; ++i)
        ChartGestures::ZoomAt(zoom, axes, 0.3, 0.7, 2, 2);
    for (const TAxisRange& a : axes)
        EXPECT_TRUE(std::isfinite(a.Max - a.Min));
}

} // namespace
