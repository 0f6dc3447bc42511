#pragma once

#include <QString>

// How the user likes to see things: choices the forms offer and remember in section "Config" of
// Config.ini, through the options table (settings/core/Options.h) like every other option. A key
// is written only when the file has it already or its value is not the built-in one, so a file
// that never had a choice made stays as it was.
struct TViewChoices
{
    // --- charts ---------------------------------------------------------------------------
    // "LimitLines": the low and high alarm limits drawn as dashed lines on the charts.
    bool LimitLines = true;
    // "PictureWidth", "PictureHeight": the size, in pixels, a chart is saved or copied at.
    int PictureWidth = 1200;
    int PictureHeight = 700;

    // --- reports and exports --------------------------------------------------------------
    // "ReportSummary": the printed report begins with a summary page (period, figures per
    // group, limits, alarms, the chart) before the table.
    bool ReportSummary = false;
    // "ExportFormat": what the window's export offers first, "xlsx" or "csv".
    QString ExportFormat = QStringLiteral("xlsx");

    // --- live charts ----------------------------------------------------------------------
    // "FollowLive": while measuring, the live chart keeps the last FollowMinutes in view.
    bool FollowLive = false;
    int FollowMinutes = 10;

    bool operator==(const TViewChoices& other) const = default;
};
