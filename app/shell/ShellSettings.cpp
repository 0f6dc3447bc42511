/*
 * Stores the main window's remembered values as text in section Config of the configuration file.
 * Each read opens the file anew; each write opens it, changes only its own keys and saves at once
 * with UpdateFile. Byte states such as the window geometry and the splitter positions are kept as
 * base64 text. The recent-file list lives in the numbered keys RecentFile0 to RecentFile7 and is
 * compacted on every write.
 */
#include "app/shell/ShellSettings.h"

#include "common/AppPaths.h"
#include "settings/core/IniFile.h"

#include <QDir>

namespace {

const QString kConfig = QStringLiteral("Config");
const QString kLastFolder = QStringLiteral("LastFolder");
// The placeholder takes 0 to MaxRecentFiles - 1, giving the keys RecentFile0 to RecentFile7.
const QString kRecentFile = QStringLiteral("RecentFile%1");
const QString kGeometry = QStringLiteral("WindowGeometry");

QString ReadConfig(const QString& key)
{
    const TIniFile ini(AppPaths::ConfigFile());
    return ini.ReadString(kConfig, key, QString());
}

QString SplitterKey(const QString& formClass, const QString& name)
{
    // Splitter keys are unique per form class and splitter name: class "A" with name "B" gives
    // "Splitter.A.B".
    return QStringLiteral("Splitter.%1.%2").arg(formClass, name);
}

} // namespace

QString TShellSettings::LastFolder()
{
    return ReadConfig(kLastFolder);
}

void TShellSettings::SetLastFolder(const QString& Folder)
{
    // An empty folder is never stored, and a folder equal to the stored text causes no write.
    if (Folder.isEmpty() || Folder == LastFolder())
        return;
    TIniFile ini(AppPaths::ConfigFile());
    ini.WriteString(kConfig, kLastFolder, QDir::toNativeSeparators(Folder));
    ini.UpdateFile();
}

QStringList TShellSettings::RecentFiles()
{
    const TIniFile ini(AppPaths::ConfigFile());
    QStringList files;
    for (int i = 0; i < MaxRecentFiles; ++i) {
        const QString name = ini.ReadString(kConfig, kRecentFile.arg(i), QString());
        // Empty and repeated entries are skipped, so a file with gaps or duplicates still yields a
        // compact list in key order.
        if (!name.isEmpty() && !files.contains(name))
            files << name;
    }
    return files;
}

namespace {

void WriteRecentFiles(const QStringList& files)
{
    TIniFile ini(AppPaths::ConfigFile());
    // Every key slot is visited: a list of 3 writes keys 0 to 2 and deletes keys 3 to 7, so a
    // shorter list leaves no old names behind.
    for (int i = 0; i < TShellSettings::MaxRecentFiles; ++i) {
        if (i < files.size())
            ini.WriteString(kConfig, kRecentFile.arg(i), files.at(i));
        else
            ini.DeleteKey(kConfig, kRecentFile.arg(i));
    }
    ini.UpdateFile();
}

} // namespace

void TShellSettings::AddRecentFile(const QString& FileName)
{
    if (FileName.isEmpty())
        return;
    QStringList files = RecentFiles();
    // A name that is already first changes nothing, so no write happens.
    if (!files.isEmpty() && files.constFirst() == FileName)
        return;
    files.removeAll(FileName);
    files.prepend(FileName);
    // Adding a ninth distinct name drops the oldest, the last in the list.
    while (files.size() > MaxRecentFiles)
        files.removeLast();
    WriteRecentFiles(files);
}

void TShellSettings::RemoveRecentFile(const QString& FileName)
{
    QStringList files = RecentFiles();
    // removeAll returns how many were removed; the file is written only when the name was listed.
    if (files.removeAll(FileName) > 0)
        WriteRecentFiles(files);
}

QByteArray TShellSettings::WindowGeometry()
{
    // A missing key reads as an empty string, which decodes to the empty array that means no
    // stored geometry.
    return QByteArray::fromBase64(ReadConfig(kGeometry).toLatin1());
}

void TShellSettings::SetWindowGeometry(const QByteArray& State)
{
    TIniFile ini(AppPaths::ConfigFile());
    ini.WriteString(kConfig, kGeometry, QString::fromLatin1(State.toBase64()));
    ini.UpdateFile();
}

QByteArray TShellSettings::SplitterState(const QString& FormClass, const QString& Name)
{
    return QByteArray::fromBase64(ReadConfig(SplitterKey(FormClass, Name)).toLatin1());
}

void TShellSettings::SetSplitterState(const QString& FormClass, const QString& Name, const QByteArray& State)
{
    const QString key = SplitterKey(FormClass, Name);
    const QString value = QString::fromLatin1(State.toBase64());
    TIniFile ini(AppPaths::ConfigFile());
    // An unchanged encoded state causes no write.
    if (ini.ReadString(kConfig, key, QString()) == value)
        return;
    ini.WriteString(kConfig, key, value);
    ini.UpdateFile();
}
