/*
 * Checks where the program looks for its configuration, language folders and data files. It looks
 * beside the executable when that folder is writable, and at paths set by override until the
 * override is cleared with an empty value. Data lookups try the executable's folder first and do
 * not return a folder of the same name.
 */
#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(AppPaths, PortableFolderKeepsConfigBesideExecutable)
{
    // The test binary's folder is writable in a build tree, so the program runs portable.
    ASSERT_TRUE(AppPaths::IsPortable());
    EXPECT_EQ(AppPaths::ConfigFile(), AppPaths::ExecutableDir() + "/Config.ini");
    EXPECT_EQ(AppPaths::LanguageDirs().value(0), AppPaths::ExecutableDir() + "/language");
}

TEST(AppPaths, OverridesApplyAndReset)
{
    QTemporaryDir dir;
    const QString cfg = dir.filePath("Config.ini");
    // The setters are static, so the test clears both before it ends; otherwise later tests in
    // this binary would get the override back from ConfigFile and LanguageDirs.
    AppPaths::SetConfigFileOverride(cfg);
    AppPaths::SetLanguageDirsOverride({dir.path()});
    EXPECT_EQ(AppPaths::ConfigFile(), cfg);
    EXPECT_EQ(AppPaths::LanguageDirs(), QStringList{dir.path()});
    // An empty string and an empty list turn the overrides off; the check below proves only that
    // the path is no longer cfg, not which default comes back.
    AppPaths::SetConfigFileOverride(QString());
    AppPaths::SetLanguageDirsOverride({});
    EXPECT_NE(AppPaths::ConfigFile(), cfg);
}

TEST(AppPaths, DataFilesAreFoundBesideTheExecutableFirst)
{
    EXPECT_EQ(AppPaths::DataDirs().value(0), AppPaths::ExecutableDir());
    // The process id makes the name unlikely to exist already, so the first lookup starts from an
    // absent file.
    const QString name = QStringLiteral("apppaths-test-%1.wav").arg(QCoreApplication::applicationPid());
    EXPECT_TRUE(AppPaths::FindDataFile(name).isEmpty());
    QFile file(AppPaths::ExecutableDir() + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(AppPaths::FindDataFile(name), QFileInfo(file).absoluteFilePath());
    file.remove();
    // A folder of that name is not a data file.
    ASSERT_TRUE(QDir(AppPaths::ExecutableDir()).mkdir(name));
    EXPECT_TRUE(AppPaths::FindDataFile(name).isEmpty());
    QDir(AppPaths::ExecutableDir()).rmdir(name);
}
