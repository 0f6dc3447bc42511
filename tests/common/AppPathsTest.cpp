#include "common/AppPaths.h"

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
    AppPaths::SetConfigFileOverride(cfg);
    AppPaths::SetLanguageDirsOverride({dir.path()});
    EXPECT_EQ(AppPaths::ConfigFile(), cfg);
    EXPECT_EQ(AppPaths::LanguageDirs(), QStringList{dir.path()});
    AppPaths::SetConfigFileOverride(QString());
    AppPaths::SetLanguageDirsOverride({});
    EXPECT_NE(AppPaths::ConfigFile(), cfg);
}
