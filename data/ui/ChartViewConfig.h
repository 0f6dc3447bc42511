#pragma once

#include <QString>

// The data view's chart choices the user switches on, kept in section "Config" of Config.ini:
//   ChartTimeAxis=1   readings placed at their date and time instead of their index
//   ChartLegend=1     a legend naming each data group
// Both are off when missing or unreadable (any value other than a whole number reads as off).
struct TChartViewConfig
{
    bool TimeAxis = false;
    bool Legend = false;

    bool operator==(const TChartViewConfig&) const = default;

    // Reads the choices from fileName (default: the program's Config.ini).
    static TChartViewConfig Load(const QString& fileName = QString());
    // Writes them, keeping the rest of the file; false (and a queued error report) when the
    // file cannot be written.
    bool Save(const QString& fileName = QString()) const;
};
