// The port set-up: the serial devices of the machine (links of /dev/serial/by-id/ and the
// devices the system reports), the user's COM numbers as the configuration dialog edits and
// writes them, the ports of one session held in memory over Config.ini's, and the demo
// thermometer the program starts.

#include "device/core/ComPortAssignments.h"
#include "device/core/ComPortMap.h"
#include "device/core/DemoThermometer.h"
#include "device/core/SerialDevices.h"
#include "device/core/SerialPortAccess.h"
#include "settings/core/IniFile.h"
#include "support/SimulatorProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <signal.h>
#endif

namespace {

#ifndef Q_OS_WIN

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class PortSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("by-id")));
        FById = FDir.filePath(QStringLiteral("by-id"));
        FIni = FDir.filePath(QStringLiteral("Config.ini"));
    }
    // A stand-in for a device node.
    QString Node(const char* name)
    {
        QString path = FDir.filePath(QLatin1String(name));
        WriteAll(path, {});
        return path;
    }

    QTemporaryDir FDir;
    QString FById, FIni;
};

TEST_F(PortSetupTest, ScanListsLinksWithTheirDevicesThenTheOtherReportedDevices)
{
    const QString usb0 = Node("ttyUSB0");
    const QString usb1 = Node("ttyUSB1");
    const QString acm0 = Node("ttyACM0");
    const QString adapterA = FById + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
    const QString adapterB = FById + QStringLiteral("/usb-Prolific_PL2303-if00-port0");
    ASSERT_TRUE(QFile::link(usb1, adapterB));
    ASSERT_TRUE(QFile::link(usb0, adapterA));
    ASSERT_TRUE(
        QFile::link(FDir.filePath(QStringLiteral("ttyUSB9")), FById + QStringLiteral("/usb-gone-if00"))); // dangling
    WriteAll(FById + QStringLiteral("/README"), "not a link");
    ASSERT_TRUE(QDir(FById).mkdir(QStringLiteral("folder")));
    ASSERT_TRUE(QFile::link(FDir.path(), FById + QStringLiteral("/usb-folder-link")));

    const QList<TSystemPort> reported{{usb0, QStringLiteral("FT232R USB UART, FTDI")},
                                      {acm0, QStringLiteral("CDC modem")},
                                      {FDir.filePath(QStringLiteral("ttyS7")), QStringLiteral("not there")},
                                      {usb1, QString()}};
    const QList<TSerialDevice> devices = TSerialDevices::Scan(FById, reported);
    ASSERT_EQ(devices.size(), 3);
    // The links by name, each with the device behind it and what the system says of that device.
    EXPECT_EQ(devices[0].Path, adapterA);
    EXPECT_EQ(devices[0].Target, QFileInfo(usb0).canonicalFilePath());
    EXPECT_EQ(devices[0].Description, QStringLiteral("FT232R USB UART, FTDI"));
    EXPECT_EQ(devices[0].Name(), QStringLiteral("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"));
    EXPECT_TRUE(devices[0].IsLink());
    EXPECT_EQ(devices[1].Path, adapterB);
    EXPECT_EQ(devices[1].Target, QFileInfo(usb1).canonicalFilePath());
    // A reported device no link points to, under its own path; one that does not exist is left out.
    EXPECT_EQ(devices[2].Path, acm0);
    EXPECT_FALSE(devices[2].IsLink());
    EXPECT_EQ(devices[2].Name(), acm0);
    EXPECT_EQ(devices[2].Description, QStringLiteral("CDC modem"));

    // No folder of links (a machine without USB adapters): the reported devices alone.
    EXPECT_EQ(TSerialDevices::Scan(FDir.filePath(QStringLiteral("missing")), reported).size(), 3);
}

TEST_F(PortSetupTest, AssignmentsAreWrittenAsTheProgramReadsThemAndOtherLinesStay)
{
    WriteAll(FIni, "[Pyrmo]\r\nSerialPort=9\r\n\r\n[SerialPorts]\r\n; my adapters\r\nCOM9=/dev/ttyUSB3\r\n"
                   "com20=/tmp/old-sim\r\nCOM21=/dev/ttyACM0\r\nPrinter=/dev/lp0\r\n");
    TComPortAssignments edits = TComPortAssignments::FromFile(FIni);
    EXPECT_EQ(edits.Mapping(),
              (TComPortMap::TMapping{{9, "/dev/ttyUSB3"}, {20, "/tmp/old-sim"}, {21, "/dev/ttyACM0"}}));
    EXPECT_FALSE(edits.Changed());

    const QString byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
    EXPECT_TRUE(edits.Assign(9, byId));                              // another device for COM9
    EXPECT_TRUE(edits.Assign(22, QStringLiteral(" /tmp/new-sim "))); // a new number, blanks dropped
    edits.Unassign(20);                                              // "com20" goes
    EXPECT_TRUE(edits.Assign(30, QStringLiteral("/dev/ttyACM0")));   // one device, one number: COM21 goes
    // Refused, changing nothing.
    EXPECT_FALSE(edits.Assign(0, QStringLiteral("/dev/ttyS0")));
    EXPECT_FALSE(edits.Assign(5, QStringLiteral("  ")));
    EXPECT_FALSE(edits.Assign(5, QStringLiteral("/tmp/a\n[Pyrmo]\nSerialPort=1")));
    EXPECT_FALSE(edits.Assign(5, QStringLiteral("/tmp/a") + QChar(0)));
    const TComPortMap::TMapping expected{{9, byId}, {22, "/tmp/new-sim"}, {30, "/dev/ttyACM0"}};
    EXPECT_EQ(edits.Mapping(), expected);
    EXPECT_EQ(edits.NumberOf(QStringLiteral("/dev/ttyACM0")), 30);
    EXPECT_EQ(edits.NumberOf(QStringLiteral("/tmp/old-sim")), 0);
    ASSERT_TRUE(edits.Changed());

    edits.Save(FIni);
    EXPECT_EQ(TComPortMap::ReadMapping(FIni), expected);
    const QString text = QString::fromUtf8(ReadAll(FIni));
    EXPECT_FALSE(text.contains(QStringLiteral("old-sim"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("COM21"), Qt::CaseInsensitive)) << text.toStdString();
    for (const char* kept : {"; my adapters", "Printer=/dev/lp0", "[Pyrmo]\r\nSerialPort=9"})
        EXPECT_TRUE(text.contains(QLatin1String(kept))) << kept << " in " << text.toStdString();
    EXPECT_EQ(TIniFile(FIni).ReadInteger(QStringLiteral("Pyrmo"), QStringLiteral("SerialPort"), 0), 9);

    // Undone: the file maps as before (the numbers; the lines are the program's own).
    edits.Reversed().Save(FIni);
    EXPECT_EQ(TComPortMap::ReadMapping(FIni),
              (TComPortMap::TMapping{{9, "/dev/ttyUSB3"}, {20, "/tmp/old-sim"}, {21, "/dev/ttyACM0"}}));

    // Nothing changed: nothing is written (a file that cannot be written does not matter).
    const QByteArray before = ReadAll(FIni);
    TComPortAssignments::FromFile(FIni).Save(FDir.filePath(QStringLiteral("no/such/folder/Config.ini")));
    TComPortAssignments::FromFile(FIni).Save(FIni);
    EXPECT_EQ(ReadAll(FIni), before);
    // A file that cannot be written: the error says so.
    TComPortAssignments more = TComPortAssignments::FromFile(FIni);
    more.Assign(40, QStringLiteral("/tmp/x"));
    EXPECT_THROW(more.Save(FDir.filePath(QStringLiteral("no/such/folder/Config.ini"))), EIniFileException);
}

TEST_F(PortSetupTest, UnassigningTheLastNumberLeavesAnEmptySection)
{
    WriteAll(FIni, "[SerialPorts]\nCOM20=/tmp/sim\n");
    TComPortAssignments edits = TComPortAssignments::FromFile(FIni);
    edits.Unassign(20);
    edits.Save(FIni);
    EXPECT_TRUE(TComPortMap::ReadMapping(FIni).isEmpty());
    EXPECT_FALSE(ReadAll(FIni).contains("COM20"));
}

TEST_F(PortSetupTest, SessionPortsLieOverTheFileAndAreNeverWritten)
{
    WriteAll(FIni, "[SerialPorts]\nCOM20=/tmp/sim-a\nCOM21=/tmp/demo\n");
    const QByteArray before = ReadAll(FIni);
    const TComPortMap::TMapping session{{20, "/tmp/demo"}, {25, "/tmp/demo-b"}};
    const TComPortMap::TMapping ports = TComPortMap::Overlaid(TComPortMap::ReadMapping(FIni), session);
    // The session's entries win; a device keeps only the session's number.
    EXPECT_EQ(ports, (TComPortMap::TMapping{{20, "/tmp/demo"}, {25, "/tmp/demo-b"}}));
    EXPECT_EQ(TSerialLine::ForPort(25, ports).Device, QStringLiteral("/tmp/demo-b"));
    EXPECT_EQ(TComPortMap::Overlaid(TComPortMap::ReadMapping(FIni), {}), TComPortMap::ReadMapping(FIni));
    EXPECT_EQ(ReadAll(FIni), before);

    // A free number: not mapped, not listed, not taken by a tab, no device by the rule.
    TComPort listedPort;
    listedPort.Number = 302;
    listedPort.Device = QStringLiteral("/tmp/x");
    const QList<TComPort> listed{listedPort};
    EXPECT_EQ(TComPortMap::FreeNumber({{301, "/tmp/a"}}, listed, {303}, 301), 304);
    EXPECT_EQ(TComPortMap::FreeNumber(ports, {}, {}, 20), 21);
}

// --- the demo thermometer --------------------------------------------------------------------------

TEST(DemoThermometerTest, StartsTheSimulatorOnAPrivateLinkAndEndsIt)
{
    const QString program = TDemoThermometer::FindSimulator(QStringLiteral(IRT_BIN_DIR));
    ASSERT_EQ(program, QFileInfo(QStringLiteral(IRT_BIN_DIR "/irthermo-sim")).absoluteFilePath());

    QString link;
    qint64 pid = 0;
    {
        TDemoThermometer demo;
        QSignalSpy ready(&demo, &TDemoThermometer::ready);
        ASSERT_TRUE(demo.Start(program));
        ASSERT_TRUE(ProcessEventsUntil([&] { return ready.count() == 1; }, 10000)) << demo.ErrorText().toStdString();
        link = demo.Link();
        pid = demo.ProcessId();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QFileInfo(link).canonicalFilePath(), QFileInfo(demo.Slave()).canonicalFilePath());
        EXPECT_FALSE(link.startsWith(QStringLiteral(IRT_BIN_DIR)));
        // It answers as a thermometer.
        TSerialPortAccess port(TSerialLine::ForPort(20, {{20, link}}));
        port.SetConnected(true);
        ASSERT_TRUE(port.Connected()) << port.LastError().toStdString();
        port.Send(QStringLiteral("ATR"));
        EXPECT_TRUE(ProcessEventsUntil([&] { return port.Receive().contains(QStringLiteral("ATR")); }));
    }
    // Gone with its object: the process and its link.
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
    EXPECT_FALSE(QFileInfo::exists(link));
}

TEST(DemoThermometerTest, ASimulatorThatDoesNotStartIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct TCase
    {
        QString Program;
        QStringList Options;
        const char* Reason; // part of the reason
    };
    const TCase cases[] = {
        {dir.filePath(QStringLiteral("no-such-program")), {}, ""},
        {QStringLiteral(IRT_BIN_DIR "/irthermo-sim"),
         {QStringLiteral("--profile"), QStringLiteral("nonsense")},
         "irthermo-sim"},
    };
    for (const TCase& c : cases) {
        TDemoThermometer demo;
        QSignalSpy failed(&demo, &TDemoThermometer::failed);
        ASSERT_TRUE(demo.Start(c.Program, c.Options));
        ASSERT_TRUE(ProcessEventsUntil([&] { return failed.count() == 1; }, 10000)) << c.Program.toStdString();
        const QString reason = failed.first().first().toString();
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_TRUE(reason.contains(QLatin1String(c.Reason))) << reason.toStdString();
        EXPECT_FALSE(demo.Ready());
        EXPECT_FALSE(demo.Running());
    }
    TDemoThermometer none;
    EXPECT_FALSE(none.Start(QString()));
    EXPECT_FALSE(none.ErrorText().isEmpty());
}

#endif

} // namespace
