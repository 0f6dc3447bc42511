#include "data/ui/ChartViewConfig.h"

#include "common/AppPaths.h"
#include "common/ErrorReports.h"
#include "settings/core/IniFile.h"

#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("Config");
const QString TimeAxisKey = QStringLiteral("ChartTimeAxis");
const QString LegendKey = QStringLiteral("ChartLegend");

QString PathOf(const QString& fileName)
{
    return fileName.isEmpty() ? AppPaths::ConfigFile() : fileName;
}

} // namespace

TChartViewConfig TChartViewConfig::Load(const QString& fileName)
{
    TChartViewConfig config;
    const QString path = PathOf(fileName);
    if (!QFileInfo(path).isFile())
        return config;
    const TIniFile ini(path);
    config.TimeAxis = ini.ReadBool(Section, TimeAxisKey, false);
    config.Legend = ini.ReadBool(Section, LegendKey, false);
    return config;
}

bool TChartViewConfig::Save(const QString& fileName) const
{
    TIniFile ini(PathOf(fileName));
    ini.WriteBool(Section, TimeAxisKey, TimeAxis);
    ini.WriteBool(Section, LegendKey, Legend);
    try {
        ini.UpdateFile();
    } catch (const EIniFileException& e) {
        ErrorReports::Post(e.Message());
        return false;
    }
    return true;
}
