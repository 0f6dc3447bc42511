// Port numbers <-> devices: the fixed rule, the mapping of Config.ini, the offered list.

#include "device/core/ComPortMap.h"

#include "common/AppPaths.h"
#include "settings/core/IniFile.h"
#include "settings/core/Option.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

#ifndef Q_OS_WIN

// Each fixed port number maps to one device name, and the name maps back to the same number.
TEST(ComPortMapTest, FixedRuleWorksBothWays)
{
    struct TCase
    {
        int Number;
        const char* Device;
    };
    // The rule works in bands of 100: 1..100 map to ttyS0..99, 101..200 to ttyUSB0..99, and
    // 201..300 to ttyACM0..99. For example, 110 - 101 = 9 gives ttyUSB9.
    const TCase pairs[] = {
        {1, "/dev/ttyS0"},     {2, "/dev/ttyS1"},      {100, "/dev/ttyS99"},  {101, "/dev/ttyUSB0"},
        {110, "/dev/ttyUSB9"}, {200, "/dev/ttyUSB99"}, {201, "/dev/ttyACM0"}, {300, "/dev/ttyACM99"},
    };
    for (const TCase& c : pairs) {
        EXPECT_EQ(TComPortMap::DefaultDevice(c.Number), QLatin1String(c.Device)) << c.Number;
        EXPECT_EQ(TComPortMap::DefaultNumber(QLatin1String(c.Device)), c.Number) << c.Device;
    }
    // Numbers outside 1..300 have no device.
    for (int number : {0, -1, 301, 1000, 32767})
        EXPECT_TRUE(TComPortMap::DefaultDevice(number).isEmpty()) << number;
    // Reverse parsing returns 0 for a missing index, a leading zero, an index above 99, a sign,
    // trailing characters, an unknown prefix, a relative name or an empty string.
    for (const char* device : {"/dev/ttyS", "/dev/ttyS00", "/dev/ttyS100", "/dev/ttyUSB-1", "/dev/ttyUSB1x",
                               "/dev/ttyAMA0", "/dev/pts/3", "ttyUSB0", ""})
        EXPECT_EQ(TComPortMap::DefaultNumber(QLatin1String(device)), 0) << device;
}

TEST(ComPortMapTest, ComNamesAndNumbers)
{
    EXPECT_EQ(TComPortMap::ComName(7), QStringLiteral("COM7"));
    // "COM" matches in any case and surrounding blanks are ignored. A zero, negative or
    // non-numeric index gives 0.
    const QPair<const char*, int> cases[] = {{"COM7", 7}, {"com12", 12}, {" COM3 ", 3}, {"COM0", 0},
                                             {"COM", 0},  {"COM-2", 0},  {"COMx", 0},   {"LPT1", 0}};
    for (const auto& [text, number] : cases)
        EXPECT_EQ(TComPortMap::ComNumber(QLatin1String(text)), number) << text;
}

class ComPortMapFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // An empty regular file stands in for the device node, and a symlink named like a by-id
        // path points to it. This lets NumberForDevice be tested for resolving a link back to its
        // target.
        FDevice = FDir.filePath(QStringLiteral("adapter0"));
        QFile f(FDevice);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        FById = FDir.filePath(QStringLiteral("usb-Maker_Adapter_A1-if00"));
        ASSERT_TRUE(QFile::link(FDevice, FById));
        FIni = FDir.filePath(QStringLiteral("Config.ini"));
    }
    void WriteIni(const QByteArray& text)
    {
        QFile f(FIni);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QTemporaryDir FDir;
    QString FDevice, FById, FIni;
};

TEST_F(ComPortMapFilesTest, ExplicitEntriesComeFirst)
{
    // The section and key names are matched without regard to case. Entries are dropped when they
    // have a non-numeric key, port 0, an empty value, or (for COM13) a value with an embedded NUL.
    // A repeated COM9 keeps the first value.
    WriteIni("[Pyrmo]\r\nSerialPort=9\r\n[serialports]\r\ncom9=" + FById.toUtf8()
             + "\r\nCOM1=/dev/ttyUSB3\r\nCOMx=/dev/ttyS4\r\nCOM0=/dev/ttyS5\r\nCOM12=\r\nCOM9=/dev/ttyS7\r\n"
             + QByteArray("COM13=/dev/tty\0S1\r\n", 19));
    const TComPortMap::TMapping mapping = TComPortMap::ReadMapping(FIni);
    EXPECT_EQ(mapping, (TComPortMap::TMapping{{1, "/dev/ttyUSB3"}, {9, FById}}));

    struct TCase
    {
        int Number;
        QString Device;
    };
    const TCase forward[] = {
        {9, FById},            // mapped
        {1, "/dev/ttyUSB3"},   // mapped over the fixed rule
        {101, "/dev/ttyUSB0"}, // fixed rule
        {999, ""},             // unknown number
        {12, "/dev/ttyS11"},   // an empty mapping value is no mapping
        {13, "/dev/ttyS12"},   // nor is one holding a NUL character, which no path can
    };
    for (const TCase& c : forward)
        EXPECT_EQ(TComPortMap::DeviceForNumber(c.Number, mapping), c.Device) << c.Number;

    const TCase backward[] = {
        {9, FById},   // the mapped path
        {9, FDevice}, // the device the mapped link points to
        {1, "/dev/ttyUSB3"},
        {0, "/dev/ttyS0"}, // its number is taken by a mapping
        {102, "/dev/ttyUSB1"},
        {0, "/dev/ttyAMA0"},
        {0, ""},
    };
    for (const TCase& c : backward)
        EXPECT_EQ(TComPortMap::NumberForDevice(c.Device, mapping), c.Number) << c.Device.toStdString();

    // Without a file there is no mapping.
    EXPECT_TRUE(TComPortMap::ReadMapping(FDir.filePath(QStringLiteral("missing.ini"))).isEmpty());
}

TEST_F(ComPortMapFilesTest, PortListJoinsEnumeratedAndMappedPorts)
{
    const QString absent = FDir.filePath(QStringLiteral("sim-link"));
    // Number 20 maps to a path that does not exist and that no enumerated port matches.
    const TComPortMap::TMapping mapping{{9, FById}, {20, absent}};
    const QList<TSystemPort> enumerated{
        {"/dev/ttyUSB0", "FT232R USB UART"},
        {FDevice, "Maker Adapter"}, // shown under its mapped number only
        {"/dev/ttyS0", ""},
        {"/dev/ttyAMA0", "no number"},
    };
    const QList<TComPort> list = TComPortMap::BuildPortList(enumerated, mapping);

    struct TExpected
    {
        int Number;
        QString Device;
        QString Detail;
        bool Mapped;
        bool Present;
    };
    // The list is ordered by number. /dev/ttyAMA0 is dropped because no number matches it, and the
    // absent mapping is still listed with Present false. Detail appends " - " and the description
    // only when the description is not empty.
    const QList<TExpected> expected{
        {1, "/dev/ttyS0", "/dev/ttyS0", false, true},
        {9, FById, FById + " - Maker Adapter", true, true},
        {20, absent, absent, true, false},
        {101, "/dev/ttyUSB0", "/dev/ttyUSB0 - FT232R USB UART", false, true},
    };
    ASSERT_EQ(list.size(), expected.size());
    for (int i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].Number, expected[i].Number);
        EXPECT_EQ(list[i].Name, QStringLiteral("COM%1").arg(expected[i].Number));
        EXPECT_EQ(list[i].Device, expected[i].Device);
        EXPECT_EQ(list[i].Detail(), expected[i].Detail);
        EXPECT_EQ(list[i].Mapped, expected[i].Mapped);
        EXPECT_EQ(list[i].Present, expected[i].Present);
    }
}

TEST_F(ComPortMapFilesTest, MappingSurvivesSavingTheOptions)
{
    WriteIni("[SerialPorts]\r\nCOM9=" + FById.toUtf8() + "\r\n");
    // The override redirects the options to the temporary Config.ini, and clearing it afterwards
    // restores the normal path for later tests.
    AppPaths::SetConfigFileOverride(FIni);
    TOption* option = TOption::Create();
    option->SetSerialPort(9);
    option->Save();
    option->Release();
    AppPaths::SetConfigFileOverride(QString());

    // Saving rewrites the file but leaves the SerialPorts section in place, and it stores the
    // chosen port under Pyrmo/SerialPort.
    EXPECT_EQ(TComPortMap::ReadMapping(FIni), (TComPortMap::TMapping{{9, FById}}));
    EXPECT_EQ(TIniFile(FIni).ReadInteger(QStringLiteral("Pyrmo"), QStringLiteral("SerialPort"), 0), 9);
}

#endif

} // namespace
