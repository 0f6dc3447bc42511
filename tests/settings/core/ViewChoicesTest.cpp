// The view choices of section "Config": loaded and saved through the options table beside the
// forms' own keys, and never written while they hold their built-in values.

#include "settings/core/IniFile.h"
#include "settings/core/Options.h"
#include "support/TestHelpers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A "Config" section as the program leaves it: the language and a form's flag.
const QByteArray kConfig = "[Config]\r\nlanguage=zh_CN\r\nShowTabSheet=1\r\n";

// Path is initialised from Dir, which is declared first; the Config.ini lives in a temporary
// folder that goes away with the struct.
struct TIniDir
{
    QTemporaryDir Dir;
    QString Path = Dir.filePath(QStringLiteral("Config.ini"));

    // Each call opens a new TIniFile, so it reads what is on disk now; kept gathers the user's
    // texts that Save must write back.
    TOptionValues Load(OptionsTable::TKeptTexts& kept) const
    {
        TOptionValues value;
        OptionsTable::Load(TIniFile(Path), value, kept);
        return value;
    }
    // The byte checks read the file, so changes must reach it through UpdateFile after Save.
    void Save(const TOptionValues& value, OptionsTable::TKeptTexts& kept) const
    {
        TIniFile ini(Path);
        OptionsTable::Save(ini, value, kept);
        ini.UpdateFile();
    }
};

} // namespace

TEST(ViewChoicesTest, BuiltInChoicesLeaveTheSectionAsItWas)
{
    TIniDir ini;
    writeBytes(ini.Path, kConfig);
    OptionsTable::TKeptTexts kept;
    // A load followed by a save with nothing changed.
    ini.Save(ini.Load(kept), kept);
    const QByteArray bytes = readBytes(ini.Path);
    // The section stays byte for byte and is followed by a blank line and a [Pyrmo] section.
    EXPECT_TRUE(bytes.startsWith(kConfig + "\r\n[Pyrmo]")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("LimitLines")) << bytes.constData();
}

TEST(ViewChoicesTest, ChoicesMadeRoundTripAndStayOnceWritten)
{
    TIniDir ini;
    writeBytes(ini.Path, kConfig);
    OptionsTable::TKeptTexts kept;
    TOptionValues value = ini.Load(kept);
    value.View.LimitLines = false;
    value.View.PictureWidth = 1920;
    value.View.ReportSummary = true;
    value.View.ExportFormat = QStringLiteral("csv");
    value.View.FollowLive = true;
    value.View.FollowMinutes = 30;
    ini.Save(value, kept);

    const QByteArray bytes = readBytes(ini.Path);
    // New keys follow the existing ones, in the order the options table lists them.
    EXPECT_TRUE(bytes.startsWith("[Config]\r\nlanguage=zh_CN\r\nShowTabSheet=1\r\nLimitLines=0\r\n"
                                 "PictureWidth=1920\r\nReportSummary=1\r\nExportFormat=csv\r\n"
                                 "FollowLive=1\r\nFollowMinutes=30\r\n"))
        << bytes.constData();
    OptionsTable::TKeptTexts reread;
    EXPECT_EQ(ini.Load(reread), value);
    // Every value the program wrote is in range, so nothing needs to be kept.
    EXPECT_TRUE(reread.isEmpty());

    // Back to the built-in value: the key stays, now saying so.
    value.View.LimitLines = true;
    // The empty set from the reread serves as kept here.
    ini.Save(value, reread);
    EXPECT_TRUE(readBytes(ini.Path).contains("LimitLines=1\r\n"));
}

TEST(ViewChoicesTest, ValuesOutOfRangeFallBackAndKeepTheUsersText)
{
    TIniDir ini;
    // Width 0 and the text "abc" are rejected; 900 is accepted.
    writeBytes(ini.Path, "[Config]\r\nPictureWidth=0\r\nFollowMinutes=abc\r\nPictureHeight=900\r\n");
    OptionsTable::TKeptTexts kept;
    TOptionValues value = ini.Load(kept);
    EXPECT_EQ(value.View.PictureWidth, TViewChoices().PictureWidth);
    EXPECT_EQ(value.View.FollowMinutes, TViewChoices().FollowMinutes);
    EXPECT_EQ(value.View.PictureHeight, 900);
    ini.Save(value, kept);
    const QByteArray bytes = readBytes(ini.Path);
    // Instead of the fallback values, the user's rejected texts go back into the file unchanged.
    EXPECT_TRUE(bytes.contains("PictureWidth=0\r\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("FollowMinutes=abc\r\n")) << bytes.constData();
}
