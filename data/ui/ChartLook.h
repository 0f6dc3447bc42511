#pragma once

#include <QColor>

class QPalette;

// The colours of the chart around its curves: the light look it has on paper and on a light
// desktop (white, black axes, a blue title), or one made from a dark desktop's palette (its
// base colour, the one behind lists and fields, behind the plot, its text colour for axes and
// labels, a light blue title) so that everything stays readable there. The curves keep their colours in both.
struct TChartLook
{
    QColor Background;
    QColor Axis;      // axis lines and ticks
    QColor Text;      // tick labels and axis titles
    QColor Grid;      // grid lines
    QColor Title;     // the title and the foot text
    QColor Notice;    // the notice in the corner
    QColor Panel;     // behind the legend, the hint and the notice
    QColor PanelText; // the hint's text
    QColor Hint;      // behind the hint
    QColor Mark;      // the mark on a reading chosen in the grid
    bool Dark = false;

    // The look on paper, and on a light desktop.
    static TChartLook Paper();
    // The look for a palette: Paper() unless its base colour is dark.
    static TChartLook For(const QPalette& palette);
    static bool IsDark(const QPalette& palette);

    bool operator==(const TChartLook& other) const = default;
};
