#pragma once

#include <array>

// Zoom and scroll arithmetic of the data view's chart, kept apart from the drawing
// library so it can be checked without a window.
//
// The chart has four axes. Each shows a range [Min, Max] and is either automatic (fitted
// to the points) or explicit. Zooming and scrolling always leave an axis explicit; the
// first zoom after creation or after a reset remembers every axis so that "Reset Zoom"
// can bring them back.

enum class TChartAxis { Left = 0, Right = 1, Top = 2, Bottom = 3 };

struct TAxisRange
{
    double Min = 0;
    double Max = 0;
    bool Automatic = false;

    bool operator==(const TAxisRange&) const = default;
};

class TChartRange
{
public:
    using TAxes = std::array<TAxisRange, 4>;

    static constexpr double ZoomInPercent = 120;
    static constexpr double ZoomOutPercent = 80;
    static constexpr double MovePercent = 10;

    // d = (Max - Min) * (percent - 100) / 100; the range becomes [Min + d, Max - d].
    static TAxisRange Zoomed(const TAxisRange& range, double percent);
    // d = (Max - Min) * percent / 100; the range becomes [Min + d, Max + d].
    static TAxisRange Scrolled(const TAxisRange& range, double percent);

    // Zooms every axis by percent; the first zoom since creation or the last reset saves
    // the axes as they were.
    void Zoom(TAxes& axes, double percent);
    // Scrolls one axis.
    static void Scroll(TAxes& axes, TChartAxis axis, double percent);
    // Restores the axes saved by the first zoom and forgets them. Returns false (and leaves
    // the axes alone) when nothing was saved.
    bool Reset(TAxes& axes);

    bool HasSaved() const { return FHasSaved; }

    static TAxisRange& Axis(TAxes& axes, TChartAxis axis) { return axes[static_cast<int>(axis)]; }

private:
    bool FHasSaved = false;
    TAxes FSaved{};
};
