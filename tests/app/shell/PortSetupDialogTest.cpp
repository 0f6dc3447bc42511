// The port set-up of the configuration dialog: the devices of the machine listed with their COM
// numbers, a device assigned and unassigned, "Other device..." for any path, the port list
// following at once, and section "SerialPorts" of Config.ini written on OK only.

#include "app/shell/frmConfig.h"
#include "common/AppPaths.h"
#include "device/core/ComPortMap.h"
#include "device/core/SerialDevices.h"
#include "localization/core/LanguageOptionAccess.h"
#include "localization/ui/LanguageTestEnv.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/IniFile.h"
#include "settings/core/Option.h"
#include "support/FakeDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

#ifndef Q_OS_WIN

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds, in a temporary folder, a by-id entry linked to a plain ttyUSB0 file, a link to a pts
// file, and a Config.ini that maps COM30 to a path that does not exist.
class PortSetupDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Options are reset to defaults so that earlier tests leave no trace in the dialog.
        TOption* option = LanguageOptionAccess::Acquire();
        option->SetDefaults();
        LanguageOptionAccess::Release(option);
        // Every message box is answered OK and its text kept, so a failed save can show what the
        // dialog said.
        FDialogs->OnMessage = [this](const QString& text, const QString&, int) {
            FMessages << text;
            return int(TPublicHelper::IDOK);
        };
        // An adapter under its stable name, and a simulator's link.
        ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("by-id")));
        FNode = FDir.filePath(QStringLiteral("ttyUSB0"));
        QFile node(FNode);
        ASSERT_TRUE(node.open(QIODevice::WriteOnly));
        node.close();
        FAdapter = FDir.filePath(QStringLiteral("by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"));
        ASSERT_TRUE(QFile::link(FNode, FAdapter));
        QFile pty(FDir.filePath(QStringLiteral("pts-7")));
        ASSERT_TRUE(pty.open(QIODevice::WriteOnly));
        pty.close();
        FSimLink = FDir.filePath(QStringLiteral("irthermo-sim"));
        ASSERT_TRUE(QFile::link(pty.fileName(), FSimLink));
        // SerialPort=1 is the port chosen before the test; COM30 points at an adapter that is not
        // plugged in.
        FEnv.WriteConfig("[Pyrmo]\nSerialPort=1\n\n[SerialPorts]\nCOM30=/tmp/unplugged-adapter\n");
    }

    std::unique_ptr<TfrmConfig> Open()
    {
        // The scan is limited to the test's by-id folder with one system description for the node,
        // the chooser returns FOtherAnswer as it stands at each click, and COM20 is taken by a
        // session-only demo port.
        std::unique_ptr<TfrmConfig> form(TfrmBase::Create<TfrmConfig>(nullptr, nullptr, FDialogs));
        const QString byId = FDir.filePath(QStringLiteral("by-id"));
        const QString node = FNode;
        form->SetDeviceScan([byId, node] {
            return TSerialDevices::Scan(byId, {{node, QStringLiteral("FT232R USB UART, FTDI")}});
        });
        form->SetOtherDeviceChooser([this] { return FOtherAnswer; });
        form->SetSessionPorts({{20, QStringLiteral("/tmp/demo-thermometer")}});
        return form;
    }

    // Looks a widget up by object name and records a failure naming it when absent.
    template <class T>
    static T* Child(TfrmConfig* form, const char* name)
    {
        T* child = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Rows are matched by the tooltip of column 0, which holds the full device path; null when no
    // row has it.
    static QTreeWidgetItem* Row(TfrmConfig* form, const QString& device)
    {
        auto* list = Child<QTreeWidget>(form, "lvDevices");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->toolTip(0) == device)
                return list->topLevelItem(i);
        return nullptr;
    }
    static void Select(TfrmConfig* form, const QString& device)
    {
        QTreeWidgetItem* row = Row(form, device);
        ASSERT_NE(row, nullptr) << device.toStdString();
        Child<QTreeWidget>(form, "lvDevices")->setCurrentItem(row);
    }
    static void Click(TfrmConfig* form, const char* button) { Child<QPushButton>(form, button)->click(); }
    // Collects the port list texts only to explain failures.
    static QStringList PortList(TfrmConfig* form)
    {
        auto* list = Child<QComboBox>(form, "cboSerialPort");
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        return items;
    }

    TLanguageTestEnv FEnv{{}, false};
    std::shared_ptr<TFakeDialogs> FDialogs = TFakeDialogs::Make();
    QTemporaryDir FDir;
    QString FNode, FAdapter, FSimLink, FOtherAnswer;
    QStringList FMessages;
};

TEST_F(PortSetupDialogTest, DevicesAreAssignedUnassignedAndWrittenOnOk)
{
    // Snapshot of the file, compared later to prove nothing is written before OK.
    const QByteArray before = ReadAll(FEnv.ConfigFile());
    std::unique_ptr<TfrmConfig> form = Open();

    // The adapter by its stable name, with the device behind it and what the system says; the
    // mapped adapter that is not plugged in, saying so.
    QTreeWidgetItem* adapter = Row(form.get(), FAdapter);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->text(0), QStringLiteral("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"));
    EXPECT_EQ(adapter->text(1), QString());
    // Column 2 joins the canonical target of the link with the description the scan was given.
    EXPECT_EQ(adapter->text(2), QFileInfo(FNode).canonicalFilePath() + QStringLiteral(" - FT232R USB UART, FTDI"));
    QTreeWidgetItem* unplugged = Row(form.get(), QStringLiteral("/tmp/unplugged-adapter"));
    ASSERT_NE(unplugged, nullptr);
    EXPECT_EQ(unplugged->text(1), QStringLiteral("COM30"));
    EXPECT_EQ(unplugged->text(2), QStringLiteral("(not connected)"));

    // The adapter becomes COM9: listed at once, chosen in the port list.
    Select(form.get(), FAdapter);
    EXPECT_FALSE(Child<QPushButton>(form.get(), "btnUnassignPort")->isEnabled());
    // COM20 is taken by the session port, so the proposed free number is 21.
    EXPECT_EQ(Child<QSpinBox>(form.get(), "edtAssignPort")->value(), 21)
        << "the first free number: COM20 is the demo's";
    Child<QSpinBox>(form.get(), "edtAssignPort")->setValue(9);
    Click(form.get(), "btnAssignPort");
    EXPECT_EQ(Row(form.get(), FAdapter)->text(1), QStringLiteral("COM9"));
    EXPECT_TRUE(Child<QPushButton>(form.get(), "btnUnassignPort")->isEnabled());
    auto* ports = Child<QComboBox>(form.get(), "cboSerialPort");
    const int com9 = ports->findData(9);
    ASSERT_GE(com9, 0) << PortList(form.get()).join('|').toStdString();
    // A port item starts with the COM name, three spaces and the device path.
    EXPECT_TRUE(ports->itemText(com9).startsWith(QStringLiteral("COM9   ") + FAdapter))
        << ports->itemText(com9).toStdString();
    ports->setCurrentIndex(com9);

    // The unplugged adapter loses its number, and with it its line in the lists.
    Select(form.get(), QStringLiteral("/tmp/unplugged-adapter"));
    Click(form.get(), "btnUnassignPort");
    // Unassigned and not connected, the device has nothing left to list, so both its row and COM30
    // in the port list disappear.
    EXPECT_EQ(Row(form.get(), QStringLiteral("/tmp/unplugged-adapter")), nullptr);
    EXPECT_LT(ports->findData(30), 0);
    EXPECT_EQ(ports->currentData().toInt(), 9) << "the chosen port stays chosen";

    // Any other device: the first free number that is not the demo's.
    FOtherAnswer = QStringLiteral("  ") + FSimLink + QStringLiteral(" ");
    Click(form.get(), "btnOtherDevice");
    ASSERT_NE(Row(form.get(), FSimLink), nullptr);
    // 9 is now taken and 20 is the demo's, so 21 is the first free number.
    EXPECT_EQ(Row(form.get(), FSimLink)->text(1), QStringLiteral("COM21"));
    EXPECT_EQ(Child<QTreeWidget>(form.get(), "lvDevices")->currentItem(), Row(form.get(), FSimLink));
    EXPECT_GE(ports->findData(21), 0);
    // A chooser cancelled changes nothing.
    FOtherAnswer.clear();
    Click(form.get(), "btnOtherDevice");
    // Two assignments remain, COM9 and COM21; COM30 was removed and the cancelled chooser added
    // none.
    EXPECT_EQ(form->PortAssignments().Mapping().size(), 2);

    // Nothing reaches the file before OK.
    EXPECT_EQ(ReadAll(FEnv.ConfigFile()), before);
    Click(form.get(), "btnSave");
    EXPECT_EQ(form->ModalResult(), TfrmBase::mrOk) << FMessages.join('|').toStdString();
    // OK writes the mapping and saves the chosen COM9 as SerialPort.
    EXPECT_EQ(TComPortMap::ReadMapping(FEnv.ConfigFile()), (TComPortMap::TMapping{{9, FAdapter}, {21, FSimLink}}));
    EXPECT_EQ(TIniFile(FEnv.ConfigFile()).ReadInteger(QStringLiteral("Pyrmo"), QStringLiteral("SerialPort"), 0), 9);
    EXPECT_FALSE(ReadAll(FEnv.ConfigFile()).contains("demo-thermometer")) << "the session's port stays in memory";
    // What a measurement opens now.
    EXPECT_EQ(TComPortMap::DeviceForNumber(21), FSimLink);
}

TEST_F(PortSetupDialogTest, CancelWritesNothing)
{
    const QByteArray before = ReadAll(FEnv.ConfigFile());
    std::unique_ptr<TfrmConfig> form = Open();
    Select(form.get(), FAdapter);
    // Assigns the adapter at the proposed number and adds the simulator link, changes that Cancel
    // must discard.
    Click(form.get(), "btnAssignPort");
    FOtherAnswer = FSimLink;
    Click(form.get(), "btnOtherDevice");
    Click(form.get(), "btnCancel");
    EXPECT_EQ(form->ModalResult(), TfrmBase::mrCancel);
    // The form is destroyed before reading, so anything written on destruction would also be
    // caught.
    form.reset();
    EXPECT_EQ(ReadAll(FEnv.ConfigFile()), before);
}

#endif

} // namespace
