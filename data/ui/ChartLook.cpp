#include "data/ui/ChartLook.h"

#include <QPalette>

TChartLook TChartLook::Paper()
{
    TChartLook look;
    look.Background = Qt::white;
    look.Axis = Qt::black;
    look.Text = Qt::black;
    look.Grid = QColor(200, 200, 200);
    look.Title = Qt::blue;
    look.Notice = Qt::darkRed;
    look.Panel = QColor(255, 255, 255, 220);
    look.PanelText = Qt::black;
    look.Hint = QColor(255, 255, 225);
    look.Mark = Qt::black;
    return look;
}

bool TChartLook::IsDark(const QPalette& palette)
{
    // The colours of views (lists, fields), which the forms leave as the desktop gives them; a
    // docked form's window colour is the one of the area it sits in.
    return palette.color(QPalette::Active, QPalette::Base).lightness() < 128;
}

TChartLook TChartLook::For(const QPalette& palette)
{
    if (!IsDark(palette))
        return Paper();
    TChartLook look;
    look.Dark = true;
    look.Background = palette.color(QPalette::Active, QPalette::Base);
    look.Text = palette.color(QPalette::Active, QPalette::Text);
    if (look.Text.lightness() < 160)
        look.Text = QColor(230, 230, 230);
    look.Axis = look.Text;
    // Between the background and the text, nearer the background: visible, not loud.
    const QColor& b = look.Background;
    const QColor& t = look.Text;
    look.Grid = QColor((2 * b.red() + t.red()) / 3, (2 * b.green() + t.green()) / 3, (2 * b.blue() + t.blue()) / 3);
    look.Title = QColor(110, 160, 255);
    look.Notice = QColor(255, 130, 120);
    look.Panel = QColor(b.red(), b.green(), b.blue(), 230).lighter(130);
    look.PanelText = look.Text;
    look.Hint = look.Panel;
    look.Mark = look.Text;
    return look;
}
