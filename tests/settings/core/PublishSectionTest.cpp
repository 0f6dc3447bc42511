// Section "Publish" of Config.ini: the broker the live runs publish to, loaded and saved through
// the options table beside section "Pyrmo".

#include "settings/core/IniFile.h"
#include "settings/core/Options.h"
#include "support/TestHelpers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A "Pyrmo" section as a user's file may hold it: spacing, a comma, a key the table lacks.
const QByteArray kPyrmo = "[Pyrmo]\r\nCompanyName = Acme \r\nSerialPort=3\r\nHighTempAlarm=1500,5\r\n"
                          "Custom=kept\r\nTempUnit=1\r\n";

// Dir is declared before Path, so the folder exists when Path is built from it.
struct TIniDir
{
    QTemporaryDir Dir;
    QString Path = Dir.filePath(QStringLiteral("Config.ini"));

    TOptionValues Load(OptionsTable::TKeptTexts& kept) const
    {
        TOptionValues value;
        OptionsTable::Load(TIniFile(Path), value, kept);
        return value;
    }
    // The table's Save fills ini, and UpdateFile then writes it to Path.
    void Save(const TOptionValues& value, OptionsTable::TKeptTexts& kept) const
    {
        TIniFile ini(Path);
        OptionsTable::Save(ini, value, kept);
        ini.UpdateFile();
    }
};

// Every field is set away from its default, so a round trip checks each key.
TPublishSettings Broker()
{
    TPublishSettings p;
    p.Host = QStringLiteral("broker.example");
    p.Port = 8883;
    p.Prefix = QStringLiteral("site/bakery");
    p.Station = QStringLiteral("oven-pc");
    p.Tls = true;
    p.CaFile = QStringLiteral("/etc/ca.pem");
    p.CertFile = QStringLiteral("/home/u/cert.pem");
    p.KeyFile = QStringLiteral("/home/u/key.pem");
    p.User = QStringLiteral("oven");
    p.KeepAlive = 45;
    return p;
}

} // namespace

TEST(PublishSectionTest, RoundTripsEveryKeyInOrderAndLeavesPyrmoByteForByte)
{
    TIniDir ini;
    writeBytes(ini.Path, kPyrmo);
    OptionsTable::TKeptTexts kept;
    TOptionValues value = ini.Load(kept);
    value.Publish = Broker();
    ini.Save(value, kept);

    const QByteArray bytes = readBytes(ini.Path);
    // The Pyrmo section, with its spacing, comma, extra key and CRLF endings, comes back byte for
    // byte ahead of the new section.
    EXPECT_TRUE(bytes.startsWith(kPyrmo)) << bytes.constData();
    // The keys are written in this fixed order, and Tls is written as TLS=1.
    EXPECT_TRUE(bytes.contains("[Publish]\r\nHost=broker.example\r\nPort=8883\r\nPrefix=site/bakery\r\n"
                               "Station=oven-pc\r\nTLS=1\r\nCAFile=/etc/ca.pem\r\nCertFile=/home/u/cert.pem\r\n"
                               "KeyFile=/home/u/key.pem\r\nUser=oven\r\nKeepAlive=45\r\n"))
        << bytes.constData();
    // Keys() covers only the Pyrmo table, so the Publish keys do not raise the count.
    EXPECT_EQ(OptionsTable::Keys().size(), 21) << "the Pyrmo table keeps its 21 keys";

    OptionsTable::TKeptTexts reread;
    EXPECT_EQ(ini.Load(reread), value);
    // Every value written by the save reads back, so nothing is recorded as kept.
    EXPECT_TRUE(reread.isEmpty());
}

TEST(PublishSectionTest, AFileWithoutTheSectionGetsNoneWhileNothingIsPublished)
{
    TIniDir ini;
    OptionsTable::TKeptTexts kept;
    TOptionValues value;
    // Default values with an empty Host write no Publish section.
    ini.Save(value, kept);
    const QByteArray first = readBytes(ini.Path);
    EXPECT_FALSE(first.contains("Publish")) << first.constData();

    value.Publish.Host = QStringLiteral("broker.example");
    ini.Save(value, kept);
    value.Publish.Host.clear();
    // Once the section exists, clearing Host writes it empty instead of removing the section; Port
    // shows its default of 1883.
    ini.Save(value, kept);
    // Once there, the section follows the value (an emptied host is written empty).
    EXPECT_TRUE(readBytes(ini.Path).contains("[Publish]\r\nHost=\r\nPort=1883\r\n"));
}

TEST(PublishSectionTest, BadValuesFallBackAndStayInTheFileAsWritten)
{
    struct TCase
    {
        const char* Publish;
        std::function<void(TPublishSettings&)> Expect; // applied to the defaults
        OptionsTable::TKeptTexts Kept;
    };
    const TCase cases[] = {
        {"Host=h\nPort=$22B3\nTLS=7\nKeepAlive=5\n",
         [](TPublishSettings& p) {
             p.Host = QStringLiteral("h");
             p.Port = 8883;
             p.Tls = true;
             p.KeepAlive = 5;
         },
         {}},
        {"Port=0\nKeepAlive=4\n", [](TPublishSettings&) {}, {{"Publish/Port", "1883"}, {"Publish/KeepAlive", "30"}}},
        {"Port=65536\nKeepAlive=65536\nTLS=yes\n",
         [](TPublishSettings&) {},
         {{"Publish/Port", "1883"}, {"Publish/KeepAlive", "30"}, {"Publish/TLS", "0"}}},
        {"Port=mqtt\nKeepAlive=\n", [](TPublishSettings&) {}, {{"Publish/Port", "1883"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Publish);
        TIniDir ini;
        writeBytes(ini.Path, QByteArray("[Publish]\n") + c.Publish);
        OptionsTable::TKeptTexts kept;
        TOptionValues expected;
        c.Expect(expected.Publish);
        const TOptionValues loaded = ini.Load(kept);
        EXPECT_EQ(loaded, expected);
        EXPECT_EQ(kept, c.Kept);

        // Saved unchanged: every text the load could not read is still there as written.
        ini.Save(loaded, kept);
        const QByteArray bytes = readBytes(ini.Path);
        // Only lines whose key was recorded as kept are checked, and each is looked for with the
        // "\n" ending it was written with.
        for (const QByteArray& line : QByteArray(c.Publish).split('\n')) {
            if (!c.Kept.contains(QStringLiteral("Publish/") + QString::fromLatin1(line.split('=').first())))
                continue;
            EXPECT_TRUE(bytes.contains(line + '\n')) << line.constData() << "\n" << bytes.constData();
        }
    }
}

TEST(PublishSectionTest, APasswordWrittenByHandIsNeitherReadNorWrittenBack)
{
    TIniDir ini;
    writeBytes(ini.Path, kPyrmo + "[Publish]\r\nHost=broker.example\r\nPassword=s3cret\r\nUser=oven\r\n");
    OptionsTable::TKeptTexts kept;
    const TOptionValues value = ini.Load(kept);
    EXPECT_EQ(value.Publish.Host, QStringLiteral("broker.example"));
    EXPECT_EQ(value.Publish.User, QStringLiteral("oven"));
    // Password is not a key of the table, so the load neither reads nor records it.
    EXPECT_TRUE(kept.isEmpty());

    ini.Save(value, kept);
    const QByteArray bytes = readBytes(ini.Path);
    // Unlike the unknown "Custom" key in Pyrmo, which survives, the Password line is dropped from
    // Publish on save.
    EXPECT_FALSE(bytes.contains("Password")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("s3cret"));
    EXPECT_TRUE(bytes.startsWith(kPyrmo));
}
