/*
 * Works out where the program finds its configuration, data files, translations and journal,
 * starting from the executable's folder. A share/irthermo folder beside it marks an installed
 * program; otherwise a writable executable folder makes it portable, keeping Config.ini beside the
 * executable and searching only that folder for data. Installed runs use the platform's standard
 * locations, with home-folder fallbacks when those are empty. The override setters store values in
 * file-level variables that the getters check first, so an override affects only calls made after
 * it.
 */
#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// An empty string means no override, here and for the journal folder.
QString g_configOverride;
QStringList g_languageOverride;
bool g_languageOverrideSet = false;
QString g_journalOverride;
} // namespace

namespace AppPaths {

QString ExecutableDir()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        dir = QDir::currentPath();
    return QDir::cleanPath(dir);
}

bool IsPortable()
{
    // An installed program (its data folder "<prefix>/share/irthermo" beside "<prefix>/bin") is
    // never portable, also when its folder happens to be writable (a user's own prefix, root).
    if (QFileInfo(ExecutableDir() + QStringLiteral("/../share/irthermo")).isDir())
        return false;
    const QFileInfo info(ExecutableDir());
    return info.isDir() && info.isWritable();
}

QString ConfigFile()
{
    if (!g_configOverride.isEmpty())
        return g_configOverride;
    if (IsPortable())
        return ExecutableDir() + QStringLiteral("/Config.ini");
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config/irthermo");
    // Creates the folder so a caller can write Config.ini there; the result of mkpath is not
    // checked.
    QDir().mkpath(dir);
    return dir + QStringLiteral("/Config.ini");
}

QStringList DataDirs()
{
    // The executable's folder always comes first, so FindDataFile prefers files beside the
    // program.
    QStringList dirs{ExecutableDir()};
    if (!IsPortable()) {
        QStringList candidates{QDir::cleanPath(ExecutableDir() + QStringLiteral("/../share/irthermo"))};
        candidates << QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
        for (const QString& d : std::as_const(candidates)) {
            const QString clean = QDir::cleanPath(d);
            // Paths are compared after cleaning, so one folder reached by two spellings is
            // searched once.
            if (!dirs.contains(clean))
                dirs << clean;
        }
    }
    return dirs;
}

QString FindDataFile(const QString& Name)
{
    for (const QString& d : DataDirs()) {
        const QFileInfo info(d + QLatin1Char('/') + Name);
        // The first match in DataDirs order wins; an empty string is returned when no folder has
        // the file.
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return QString();
}

QStringList LanguageDirs()
{
    if (g_languageOverrideSet)
        return g_languageOverride;
    QStringList dirs;
    for (const QString& d : DataDirs())
        dirs << d + QStringLiteral("/language");
    return dirs;
}

QString JournalDir()
{
    if (!g_journalOverride.isEmpty())
        return g_journalOverride;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dir + QStringLiteral("/irthermo/journal"));
}

void SetJournalDirOverride(const QString& dir)
{
    g_journalOverride = dir;
}

void SetConfigFileOverride(const QString& path)
{
    g_configOverride = path;
}

void SetLanguageDirsOverride(const QStringList& dirs)
{
    g_languageOverride = dirs;
    // An empty list turns the override off, and LanguageDirs goes back to the data folders.
    g_languageOverrideSet = !dirs.isEmpty();
}

} // namespace AppPaths
