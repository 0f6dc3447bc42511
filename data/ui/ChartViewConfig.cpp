/*
 * Reads each chart choice on its own as a flag under its key, and writes both keys back together
 * in a single ConfigSection call.
 */
#include "data/ui/ChartViewConfig.h"

#include "settings/core/ConfigSection.h"

namespace {

// These names are the keys as they appear in the file.
const QString TimeAxisKey = QStringLiteral("ChartTimeAxis");
const QString LegendKey = QStringLiteral("ChartLegend");

} // namespace

TChartViewConfig TChartViewConfig::Load(const QString& fileName)
{
    TChartViewConfig config;
    config.TimeAxis = ConfigSection::ReadFlag(TimeAxisKey, fileName);
    config.Legend = ConfigSection::ReadFlag(LegendKey, fileName);
    return config;
}

bool TChartViewConfig::Save(const QString& fileName) const
{
    return ConfigSection::WriteFlags({{TimeAxisKey, TimeAxis}, {LegendKey, Legend}}, fileName);
}
