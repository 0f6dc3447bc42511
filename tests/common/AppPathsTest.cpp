#include "common/AppPaths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AppPaths, PortableFolderKeepsConfigBesideExecutable)
{
    // The test binary's folder is writable in a build tree, so the program runs portable.
    ASSERT_TRUE(AppPaths::isPortable());
    EXPECT_EQ(AppPaths::configFile(), AppPaths::executableDir() + "/Config.ini");
    EXPECT_EQ(AppPaths::languageDirs().value(0), AppPaths::executableDir() + "/language");
}

TEST(AppPaths, OverridesApplyAndReset)
{
    QTemporaryDir dir;
    const QString cfg = dir.filePath("Config.ini");
    AppPaths::setConfigFileOverride(cfg);
    AppPaths::setLanguageDirsOverride({dir.path()});
    EXPECT_EQ(AppPaths::configFile(), cfg);
    EXPECT_EQ(AppPaths::languageDirs(), QStringList{dir.path()});
    AppPaths::setConfigFileOverride(QString());
    AppPaths::setLanguageDirsOverride({});
    EXPECT_NE(AppPaths::configFile(), cfg);
}
