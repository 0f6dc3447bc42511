/*
 * Checks how ConfigSection reads one on/off flag from the [Config] section of an ini file and
 * writes several flags back in one save. Each test works on temporary files through the writeBytes
 * and readBytes helpers. The tests cover reading, writing, the default file used when no path is
 * given (redirected here by TTemporaryConfig), and the single report a failed write leaves in
 * ErrorReports.
 */
#include "settings/core/ConfigSection.h"

#include "common/ErrorReports.h"
#include "support/SimulatorProcess.h"
#include "support/TestHelpers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Flag = QStringLiteral("ChartLegend");

// Each case rewrites the same file, so each result comes from that text alone. Section and key
// match in any case, spaces around the = are allowed, and a hex 0x1 counts as non-zero. The word
// yes, an empty value, another key, another section and a key above the [Config] header all read
// as off, as does 0.
TEST(ConfigSectionTest, AFlagIsOnForANonZeroWholeNumberInSectionConfigOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.ini");
    EXPECT_FALSE(ConfigSection::ReadFlag(Flag, path)) << "no file";

    const struct
    {
        const char* text;
        bool on;
    } cases[] = {
        {"[Config]\r\nChartLegend=1\r\n", true},    {"[config]\r\nchartlegend = 2\r\n", true},
        {"[Config]\r\nChartLegend=0x1\r\n", true},  {"[Config]\r\nChartLegend=0\r\n", false},
        {"[Config]\r\nChartLegend=yes\r\n", false}, {"[Config]\r\nChartLegend=\r\n", false},
        {"[Config]\r\nChartTimeAxis=1\r\n", false}, {"[Pyrmo]\r\nChartLegend=1\r\n", false},
        {"ChartLegend=1\r\n[Config]\r\n", false},
    };
    for (const auto& c : cases) {
        writeBytes(path, c.text);
        EXPECT_EQ(ConfigSection::ReadFlag(Flag, path), c.on) << c.text;
    }
}

TEST(ConfigSectionTest, FlagsAreWrittenInOneSaveAndTheRestOfTheFileStays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.ini");
    writeBytes(path, "[Pyrmo]\r\nSerialPort=3\r\n[Config]\r\nlanguage=English\r\nChartLegend=1\r\n");
    // The existing ChartLegend line is rewritten in place and the new ChartTimeAxis line goes
    // after it, as the last key of [Config]; the [Pyrmo] section and the language key keep their
    // bytes.
    ASSERT_TRUE(ConfigSection::WriteFlags({{QStringLiteral("ChartTimeAxis"), true}, {Flag, false}}, path));
    EXPECT_EQ(readBytes(path), QByteArray("[Pyrmo]\r\nSerialPort=3\r\n[Config]\r\nlanguage=English\r\nChartLegend=0\r\n"
                                          "ChartTimeAxis=1\r\n"));
    EXPECT_TRUE(ConfigSection::ReadFlag(QStringLiteral("ChartTimeAxis"), path));
    EXPECT_FALSE(ConfigSection::ReadFlag(Flag, path));

    // A file that cannot be written: false, and one report for the user however many flags.
    ErrorReports::TakeAll();
    EXPECT_FALSE(ConfigSection::WriteFlags({{QStringLiteral("ChartTimeAxis"), true}, {Flag, true}},
                                           dir.filePath("missing/folder/Config.ini")));
    // TakeAll was called just before the write to empty the list, so this count sees only the
    // reports of this one failed write.
    const QStringList reports = ErrorReports::TakeAll();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.constFirst().startsWith(QStringLiteral("Unable to write to ")))
        << reports.constFirst().toStdString();
}

TEST(ConfigSectionTest, NoFileNameMeansTheProgramsConfigIni)
{
    const TTemporaryConfig config;
    EXPECT_FALSE(ConfigSection::ReadFlag(Flag));
    ASSERT_TRUE(ConfigSection::WriteFlags({{Flag, true}}));
    EXPECT_EQ(readBytes(config.FileName()), QByteArray("[Config]\r\nChartLegend=1\r\n"));
    EXPECT_TRUE(ConfigSection::ReadFlag(Flag));
}

} // namespace
