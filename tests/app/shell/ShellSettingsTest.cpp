/*
 * Tests the shell's stored settings in a Config.ini inside a temporary folder: the recent-file
 * list, the shell's own keys beside keys other code wrote, and the error when the file cannot be
 * written. SetUp points AppPaths at that file and TearDown clears the override, so no test touches
 * the real configuration.
 */
#include "app/shell/ShellSettings.h"

#include "common/AppPaths.h"
#include "settings/core/IniFile.h"
#include "support/TestHelpers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ShellSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FConfig = FDir.filePath(QStringLiteral("Config.ini"));
        // Every TShellSettings call in the tests reads and writes through this override, so it
        // must be set before any test body runs.
        AppPaths::SetConfigFileOverride(FConfig);
    }
    void TearDown() override { AppPaths::SetConfigFileOverride(QString()); }

    QTemporaryDir FDir;
    QString FConfig;
};

TEST_F(ShellSettingsTest, RecentFilesKeepTheNewestFirstWithoutRepeats)
{
    // Ten adds against the cap: with the checks below, the list keeps f10 down to f3, newest
    // first.
    for (int i = 1; i <= 10; ++i)
        TShellSettings::AddRecentFile(QStringLiteral("/data/f%1.lab").arg(i));
    QStringList files = TShellSettings::RecentFiles();
    ASSERT_EQ(files.size(), TShellSettings::MaxRecentFiles);
    EXPECT_EQ(files.constFirst(), QStringLiteral("/data/f10.lab"));
    EXPECT_EQ(files.constLast(), QStringLiteral("/data/f3.lab"));
    // Re-adding an entry already listed moves it to the front instead of adding a second copy, and
    // the size stays at the cap.
    TShellSettings::AddRecentFile(QStringLiteral("/data/f5.lab"));
    files = TShellSettings::RecentFiles();
    EXPECT_EQ(files.size(), TShellSettings::MaxRecentFiles);
    EXPECT_EQ(files.constFirst(), QStringLiteral("/data/f5.lab"));
    EXPECT_EQ(files.count(QStringLiteral("/data/f5.lab")), 1);
    TShellSettings::RemoveRecentFile(QStringLiteral("/data/f5.lab"));
    EXPECT_FALSE(TShellSettings::RecentFiles().contains(QStringLiteral("/data/f5.lab")));
    EXPECT_EQ(TShellSettings::RecentFiles().size(), TShellSettings::MaxRecentFiles - 1);
}

TEST_F(ShellSettingsTest, OwnKeysLeaveTheOtherKeysOfTheFileAlone)
{
    // Other sections are written first, in CRLF form, so the checks at the end show the shell's
    // writes kept them.
    writeBytes(FConfig, "[Pyrmo]\r\nTempUnit=1\r\n[Config]\r\nlanguage=chinese\r\nTabSheetPos=0\r\n");
    TShellSettings::SetLastFolder(QStringLiteral("/data/Messungen & Tests"));
    // Control bytes, a newline, '=' and ';' must come back byte for byte.
    TShellSettings::SetWindowGeometry(QByteArray("\x01\x02geometry\n=;", 13));
    TShellSettings::SetSplitterState(QStringLiteral("TfrmDataView"), QStringLiteral("splMain"),
                                     QByteArray("\xff\x00s", 3));
    EXPECT_EQ(TShellSettings::LastFolder(), QStringLiteral("/data/Messungen & Tests"));
    EXPECT_EQ(TShellSettings::WindowGeometry(), QByteArray("\x01\x02geometry\n=;", 13));
    EXPECT_EQ(TShellSettings::SplitterState(QStringLiteral("TfrmDataView"), QStringLiteral("splMain")),
              QByteArray("\xff\x00s", 3));
    // A splitter that was never stored reads as empty.
    EXPECT_TRUE(TShellSettings::SplitterState(QStringLiteral("TfrmImport"), QStringLiteral("splMain")).isEmpty());
    const TIniFile ini(FConfig);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Pyrmo"), QStringLiteral("TempUnit"), -1), 1);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), QStringLiteral("language"), QString()),
              QStringLiteral("chinese"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("TabSheetPos"), -1), 0);
}

TEST_F(ShellSettingsTest, AnUnwritableFileRaisesTheUsualError)
{
    // "plain" is a file, so no Config.ini can be created beneath it and the write fails.
    writeBytes(FDir.filePath(QStringLiteral("plain")), "x");
    const QString blocked = FDir.filePath(QStringLiteral("plain/Config.ini"));
    AppPaths::SetConfigFileOverride(blocked);
    try {
        TShellSettings::AddRecentFile(QStringLiteral("/data/a.lab"));
        FAIL() << "no error";
    } catch (const EIniFileException& error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Unable to write to ") + blocked));
    }
    // After the failed write nothing reads back as stored.
    EXPECT_TRUE(TShellSettings::RecentFiles().isEmpty());
}

} // namespace
