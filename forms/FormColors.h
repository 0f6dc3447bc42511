#pragma once

#include "settings/core/Option.h"

#include <QColor>

// Colours of the options (0x00BBGGRR, red in the low byte) as the widgets draw them.
namespace FormColors {

inline QColor ToQColor(TColor color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

inline TColor ToTColor(const QColor& color)
{
    return TColor(color.red() | (color.green() << 8) | (color.blue() << 16));
}

} // namespace FormColors
