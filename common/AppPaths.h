#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps the files that live beside it.
//
// A portable installation (the executable's folder is writable) keeps "Config.ini" and
// the "language" folder beside the executable. An installed program keeps "Config.ini" in
// the per-user configuration folder and finds language files in its data folders. Every
// part of the program asks these functions; none builds such a path itself.
namespace AppPaths {

// Folder of the running executable (no trailing separator).
QString ExecutableDir();

// True when the executable's folder is writable and no installed data folder
// ("<prefix>/share/irthermo") lies beside it, so the program runs portable.
bool IsPortable();

// Full path of "Config.ini".
QString ConfigFile();

// Folders searched for the files that ship with the program (alarm tones and the like), most
// specific first: the executable's folder, then for an installed program the data folder of
// its own prefix ("<prefix>/share/irthermo" beside "<prefix>/bin") and the system's data paths.
QStringList DataDirs();

// The first of DataDirs() that holds a file Name, as a full path; empty when none does.
QString FindDataFile(const QString& Name);

// Folders searched for language files, most specific first: the "language" folder of each of
// DataDirs().
QStringList LanguageDirs();

// The folder of the reading journals: "irthermo/journal" in the per-user data folder
// ($XDG_DATA_HOME, else ~/.local/share). Not created here.
QString JournalDir();

// Tests and tools point the program at another folder; an empty text restores the default.
void SetConfigFileOverride(const QString& path);
void SetLanguageDirsOverride(const QStringList& dirs);
void SetJournalDirOverride(const QString& dir);

} // namespace AppPaths
