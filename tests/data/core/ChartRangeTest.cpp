/*
 * Checks the per-axis arithmetic of TChartRange and its one-shot reset. Zoomed and Scrolled are
 * static and return a new, explicit range. Zoom saves the axes before it changes them, and Reset
 * restores that saved set a single time. Scroll on its own saves nothing.
 */
#include "data/core/ChartRange.h"

#include <gtest/gtest.h>

namespace {

struct RangeCase
{
    const char* name;
    TAxisRange from;
    bool zoom; // else scroll
    double percent;
    double min, max;
};

TEST(ChartRangeTest, ZoomAndScrollArithmetic)
{
    // "zoom in" moves each end of -20..50 inward by 14, a fifth of the span 70, giving -6..36.
    // Zooming out of span 42 moves each end outward by 8.4. A move shifts both ends by a tenth of
    // the span.
    const RangeCase cases[] = {
        {"zoom in", {-20, 50}, true, TChartRange::ZoomInPercent, -6, 36},
        {"zoom out of the zoomed", {-6, 36}, true, TChartRange::ZoomOutPercent, -14.4, 44.4},
        {"move up", {0, 100}, false, -TChartRange::MovePercent, -10, 90},
        {"move down back", {-10, 90}, false, TChartRange::MovePercent, 0, 100},
        {"empty span stays put", {5, 5}, true, TChartRange::ZoomInPercent, 5, 5},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TAxisRange from = c.from;
        // The input is marked automatic, so the check below proves the result is made explicit.
        from.Automatic = true;
        const TAxisRange r = c.zoom ? TChartRange::Zoomed(from, c.percent) : TChartRange::Scrolled(from, c.percent);
        EXPECT_NEAR(r.Min, c.min, 1e-9);
        EXPECT_NEAR(r.Max, c.max, 1e-9);
        EXPECT_FALSE(r.Automatic) << "a zoomed or scrolled axis is explicit";
    }
}

TEST(ChartRangeTest, ResetRestoresTheRangesBeforeTheFirstZoomOnce)
{
    const TChartRange::TAxes initial = {TAxisRange{-20, 50, false}, TAxisRange{0, 10, false}, TAxisRange{0, 99, true},
                                        TAxisRange{0, 99, true}};
    TChartRange zoom;
    TChartRange::TAxes axes = initial;

    EXPECT_FALSE(zoom.Reset(axes)) << "nothing saved yet";
    // Bottom 0..99 scrolled by -10 percent moves down by 9.9. The static Scroll saves nothing, so
    // Reset still finds no saved state.
    TChartRange::Scroll(axes, TChartAxis::Bottom, -10);
    EXPECT_FALSE(zoom.Reset(axes));
    EXPECT_NEAR(axes[3].Min, -9.9, 1e-9) << "a reset without a zoom leaves a scroll alone";

    axes = initial;
    zoom.Zoom(axes, TChartRange::ZoomInPercent);
    EXPECT_NEAR(TChartRange::Axis(axes, TChartAxis::Left).Min, -6, 1e-9);
    zoom.Zoom(axes, TChartRange::ZoomInPercent);
    TChartRange::Scroll(axes, TChartAxis::Bottom, -TChartRange::MovePercent);
    TChartRange::Scroll(axes, TChartAxis::Top, -TChartRange::MovePercent);
    EXPECT_FALSE(axes[3].Automatic);

    ASSERT_TRUE(zoom.Reset(axes));
    EXPECT_EQ(axes, initial) << "ranges and automatic settings come back";
    // The reset consumed the saved state, so this later scroll stays in place.
    TChartRange::Scroll(axes, TChartAxis::Left, 10);
    const TChartRange::TAxes scrolled = axes;
    EXPECT_FALSE(zoom.Reset(axes)) << "a second reset does nothing";
    EXPECT_EQ(axes, scrolled);
}

} // namespace
