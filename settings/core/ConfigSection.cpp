/*
 * Reads and writes on/off flags in section "Config" of an ini file through TIniFile, using the
 * program's Config.ini when the given name is empty.
 */
#include "settings/core/ConfigSection.h"

#include "common/AppPaths.h"
#include "common/ErrorReports.h"
#include "settings/core/IniFile.h"

#include <QFileInfo>

namespace ConfigSection {

namespace {

const QString Section = QStringLiteral("Config");

QString PathOf(const QString& fileName)
{
    return fileName.isEmpty() ? AppPaths::ConfigFile() : fileName;
}

} // namespace

bool ReadFlag(const QString& key, const QString& fileName)
{
    const QString path = PathOf(fileName);
    // A missing file reads as off without building a TIniFile.
    if (!QFileInfo(path).isFile())
        return false;
    return TIniFile(path).ReadBool(Section, key, false);
}

bool WriteFlags(std::initializer_list<std::pair<QString, bool>> flags, const QString& fileName)
{
    TIniFile ini(PathOf(fileName));
    for (const auto& [key, on] : flags)
        ini.WriteBool(Section, key, on);
    // All flags are set in memory first, then saved once; a failed save is posted as an error
    // report.
    try {
        ini.UpdateFile();
    } catch (const EIniFileException& e) {
        ErrorReports::Post(e.Message());
        return false;
    }
    return true;
}

} // namespace ConfigSection
