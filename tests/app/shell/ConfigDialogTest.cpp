// The configuration dialog: checks and their messages, the unit switch, the port list, OK and
// Cancel, and a Config.ini that refuses the write.

#include "app/shell/frmConfig.h"
#include "common/AppPaths.h"
#include "common/ErrorReports.h"
#include "localization/core/LanguageOptionAccess.h"
#include "localization/ui/LanguageTestEnv.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/IniFile.h"
#include "settings/core/Option.h"
#include "support/FakeDialogs.h"
#include "support/TestHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test starts from default options and an empty error list. Every message box is recorded
// with its flags and answered OK, and Config.ini is pointed back at the environment's file
// afterwards.
class ConfigDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TOption* option = LanguageOptionAccess::Acquire();
        option->SetDefaults();
        LanguageOptionAccess::Release(option);
        ErrorReports::TakeAll();
        // Answering IDOK lets the dialog carry on as if the user closed the box; FMessages and
        // FFlags stay parallel, one entry per box.
        FDialogs->OnMessage = [this](const QString& text, const QString&, int flags) {
            FMessages << text;
            FFlags << flags;
            return int(TPublicHelper::IDOK);
        };
    }

    void TearDown() override
    {
        AppPaths::SetConfigFileOverride(FEnv.ConfigFile());
        ErrorReports::TakeAll();
    }

    // This is the same shared options object the dialog edits, so tests can check what OK or
    // Cancel left behind.
    static TOption* Option()
    {
        // The shared object lives for the process; taking it without a release is enough to read it.
        return TOption::Create();
    }

    // The dialog, asking FDialogs.
    std::unique_ptr<TfrmConfig> Open()
    {
        return std::unique_ptr<TfrmConfig>(TfrmBase::Create<TfrmConfig>(nullptr, nullptr, FDialogs));
    }

    // The colour dialog's answer: the current colour in, the chosen one out (nothing: cancelled).
    void SetColorChooser(const TFakeDialogs::TColorAnswer& chooser) { FDialogs->OnColor = chooser; }

    // Looks a widget up by object name and records a failure naming it when absent; the lookup
    // itself does not stop the test.
    template <class T>
    static T* Child(TfrmConfig* form, const char* name)
    {
        T* child = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static QString Text(TfrmConfig* form, const char* name) { return Child<QLineEdit>(form, name)->text(); }
    static void SetText(TfrmConfig* form, const char* name, const QString& text)
    {
        Child<QLineEdit>(form, name)->setText(text);
    }
    // btnSave is the dialog's OK: clicking it runs the checks and, if they pass, the store.
    static void ClickOk(TfrmConfig* form) { Child<QPushButton>(form, "btnSave")->click(); }

    TLanguageTestEnv FEnv{{}, false};
    std::shared_ptr<TFakeDialogs> FDialogs = TFakeDialogs::Make();
    QStringList FMessages;
    QList<int> FFlags;
};

TEST_F(ConfigDialogTest, ChecksRunInOrderAndTheFirstFailureIsShown)
{
    // One row per attempt: the four texts typed, the keep interval stored before opening, and the
    // single message expected.
    struct TCase
    {
        const char* Low;
        const char* High;
        const char* Keep;
        const char* Idle;
        int StoredKeep;
        const char* Message; // empty: accepted
    };
    // The rows trace the bounds. -200 and 16500 pass, while -200.1 and 16500.1 fail. A low value
    // equal to or above the high one fails. Zero is refused for both the keep interval and the
    // idle times.
    const TCase cases[] = {
        {"200", "200", "1000", "3", 1000,
         "Low temperature alarm value \"200.00\" greater than or equal to High temperature alarm value \"200.00\"."},
        {"300", "250.5", "1000", "3", 1000,
         "Low temperature alarm value \"300.00\" greater than or equal to High temperature alarm value \"250.50\"."},
        {"-200", "16500", "1000", "3", 1000, ""},
        {"-200.1", "1800", "1000", "3", 1000, "Low temperature alarm value \"-200.10\" too low."},
        {"16500.1", "16600", "1000", "3", 1000, "Low temperature alarm value \"16500.10\" too high."},
        {"200", "-200.1", "1000", "3", 1000, "High temperature alarm value \"-200.10\" too low."},
        {"200", "16500.1", "1000", "3", 1000, "High temperature alarm value \"16500.10\" too high."},
        // Several failures: the first of the table wins.
        {"-300", "-400", "0", "0", 1000, "Low temperature alarm value \"-300.00\" too low."},
        {"200", "1800", "0", "0", 1000, "Keep com port interval invalid."},
        {"200", "1800", "1000", "0", 1000, "Keep com port idle times invalid."},
        // Empty texts fall back to the stored values.
        {"200", "1800", "", "3", 0, "Keep com port interval invalid."},
        {"200", "1800", "", "", 1000, ""},
        {"", "", "1000", "3", 1000, ""},
    };
    // With -300/-400 the pair is both out of range and reversed, yet only the low range message
    // appears. With 200/-200.1 the high range message wins over the reversed pair, so both range
    // checks come before the comparison.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Low) + " / " + c.High + " / " + c.Keep + " / " + c.Idle);
        // Defaults are restored each round, because an accepted row stores its values in the
        // shared options.
        Option()->SetDefaults();
        // The stored keep interval decides the empty-text rows: a blank with 0 stored is invalid,
        // while a blank with 1000 stored passes.
        Option()->SetKeepInterval(c.StoredKeep);
        FMessages.clear();
        FFlags.clear();
        auto form = Open();
        SetText(form.get(), "edtLowTempAlarm", QString::fromUtf8(c.Low));
        SetText(form.get(), "edtHighTempAlarm", QString::fromUtf8(c.High));
        SetText(form.get(), "edtKeepInterval", QString::fromUtf8(c.Keep));
        SetText(form.get(), "edtIdleTimes", QString::fromUtf8(c.Idle));
        ClickOk(form.get());
        // An empty Message marks a row that must pass without any box and end with mrOk.
        if (*c.Message == 0) {
            EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(form->ModalResult(), TfrmBase::mrOk);
        } else {
            EXPECT_EQ(FMessages, QStringList{QString::fromUtf8(c.Message)});
            // Error boxes carry only the OK button and the error icon.
            EXPECT_EQ(FFlags.value(0), TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
            EXPECT_NE(form->ModalResult(), TfrmBase::mrOk);
            // Nothing stored.
            EXPECT_EQ(Option()->LowTempAlarm(), 200.0);
            // 200 and 1800 are the default thresholds, so a store by a failing row would show in
            // these checks.
            EXPECT_EQ(Option()->HighTempAlarm(), 1800.0);
            EXPECT_EQ(Option()->KeepInterval(), c.StoredKeep);
        }
    }
}

TEST_F(ConfigDialogTest, NumbersAreReadAndShownWithTheUsersDecimalSeparator)
{
    // The guard makes a comma the decimal separator for this test, so the dialog must both parse
    // and format with it.
    SeparatorGuard comma(QStringLiteral(","));
    auto form = Open();
    EXPECT_EQ(Text(form.get(), "edtNumberDecimal"), QStringLiteral(","));
    SetText(form.get(), "edtLowTempAlarm", QStringLiteral("-200,5"));
    ClickOk(form.get());
    // The message formats with two decimals and the same comma: -200,5 becomes -200,50.
    EXPECT_EQ(FMessages, QStringList{QStringLiteral("Low temperature alarm value \"-200,50\" too low.")});
    FMessages.clear();
    SetText(form.get(), "edtLowTempAlarm", QStringLiteral("36,6"));
    ClickOk(form.get());
    EXPECT_TRUE(FMessages.isEmpty());
    EXPECT_EQ(Option()->LowTempAlarm(), 36.6);
    // A point is no decimal mark here: the stored value stays.
    EXPECT_EQ(TfrmConfig::ReadNumber(QStringLiteral("12.5"), 7.0), 7.0);
    // ReadNumber falls back to its second argument whenever the text does not parse, here both for
    // a point and for two commas.
    EXPECT_EQ(TfrmConfig::ReadNumber(QStringLiteral("1,000,5"), 7.0), 7.0);
}

TEST_F(ConfigDialogTest, UnitRadiosConvertTheThresholdsAtOnceAndBack)
{
    auto form = Open();
    ASSERT_TRUE(Child<QRadioButton>(form.get(), "rbtnTempUnit0")->isChecked());
    EXPECT_EQ(Text(form.get(), "edtLowTempAlarm"), QStringLiteral("200"));
    EXPECT_EQ(Text(form.get(), "edtHighTempAlarm"), QStringLiteral("1800"));

    Child<QRadioButton>(form.get(), "rbtnTempUnit1")->click();
    // The click rewrites the fields at once: 200 × 9/5 + 32 = 392 and 1800 × 9/5 + 32 = 3272.
    EXPECT_EQ(Text(form.get(), "edtLowTempAlarm"), QStringLiteral("392"));
    EXPECT_EQ(Text(form.get(), "edtHighTempAlarm"), QStringLiteral("3272"));
    // Clicking the checked radio again converts nothing.
    Child<QRadioButton>(form.get(), "rbtnTempUnit1")->click();
    EXPECT_EQ(Text(form.get(), "edtLowTempAlarm"), QStringLiteral("392"));

    Child<QRadioButton>(form.get(), "rbtnTempUnit0")->click();
    EXPECT_EQ(Text(form.get(), "edtLowTempAlarm"), QStringLiteral("200"));
    EXPECT_EQ(Text(form.get(), "edtHighTempAlarm"), QStringLiteral("1800"));
    // Switching units only touches the dialog's fields; the stored unit stays Celsius until OK.
    EXPECT_EQ(Option()->TempUnit(), TTempUnit::Celsius);

    // OK stores the thresholds in the unit shown.
    Child<QRadioButton>(form.get(), "rbtnTempUnit1")->click();
    ClickOk(form.get());
    EXPECT_EQ(form->ModalResult(), TfrmBase::mrOk);
    EXPECT_EQ(Option()->TempUnit(), TTempUnit::Fahrenheit);
    EXPECT_EQ(Option()->LowTempAlarm(), 392.0);
    EXPECT_EQ(Option()->HighTempAlarm(), 3272.0);
    // The write reaches Config.ini too, with the Fahrenheit unit stored as 1.
    const QByteArray ini = readBytes(FEnv.ConfigFile());
    EXPECT_TRUE(ini.contains("TempUnit=1")) << ini.constData();
    EXPECT_TRUE(ini.contains("HighTempAlarm=3272")) << ini.constData();
}

TEST_F(ConfigDialogTest, OpeningShowsTheStoredOptionsWithoutConverting)
{
    // The stored values differ from the defaults, so the checks below tell loaded values from
    // defaulted ones.
    Option()->SetTempUnit(TTempUnit::Fahrenheit);
    Option()->SetLowTempAlarm(392);
    Option()->SetHighTempAlarm(3272);
    Option()->SetAlarmSound(false);
    Option()->SetDontAta(false);
    Option()->SetCompanyName(QStringLiteral("ACME"));
    Option()->SetMachineMeasureMode(3);
    Option()->SetMachineMode(5);
    Option()->SetLowTempColor(0x00030201);
    auto form = Open();
    EXPECT_TRUE(Child<QRadioButton>(form.get(), "rbtnTempUnit1")->isChecked());
    // The stored Fahrenheit thresholds appear as stored: no conversion runs on open.
    EXPECT_EQ(Text(form.get(), "edtLowTempAlarm"), QStringLiteral("392"));
    EXPECT_EQ(Text(form.get(), "edtHighTempAlarm"), QStringLiteral("3272"));
    EXPECT_TRUE(Child<QRadioButton>(form.get(), "rbtnAlarmSoundOff")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(form.get(), "chkDontAta")->isChecked());
    EXPECT_EQ(Text(form.get(), "edtCompanyName"), QStringLiteral("ACME"));
    // The baud rate shows 19200 in a disabled field, whatever options are set here.
    EXPECT_EQ(Text(form.get(), "edtBaudRate"), QStringLiteral("19200"));
    EXPECT_FALSE(Child<QLineEdit>(form.get(), "edtBaudRate")->isEnabled());
    EXPECT_EQ(Child<QComboBox>(form.get(), "cboMachineMeasureMode")->currentText(), QStringLiteral("DIF"));
    // Stored machine mode 5 selects no entry, leaving the combo at -1.
    EXPECT_EQ(Child<QComboBox>(form.get(), "cboMachineMode")->currentIndex(), -1);
    EXPECT_FALSE(Child<QWidget>(form.get(), "tabInfraredThermometer")->isEnabled());
    // The colour integer keeps red in its low byte: 0x00030201 reads back as red 1, green 2, blue
    // 3.
    EXPECT_EQ(Child<QLabel>(form.get(), "pnlLowTempFontColor")->palette().color(QPalette::WindowText), QColor(1, 2, 3));
    // The four pages of the options, then the broker's page "Publish".
    EXPECT_EQ(Child<QTabWidget>(form.get(), "pcOption")->count(), 5);
    EXPECT_EQ(Child<QTabWidget>(form.get(), "pcOption")->widget(3)->objectName(), QStringLiteral("tabOther"));
    EXPECT_EQ(Child<QTabWidget>(form.get(), "pcOption")->widget(4)->objectName(), QStringLiteral("tabPublish"));
    EXPECT_EQ(Child<QTabWidget>(form.get(), "pcOption")->currentIndex(), 0);
}

TEST_F(ConfigDialogTest, CancelTouchesNothing)
{
    // The chooser answers (1, 2, 3) for any panel, so the panel change below shows before Cancel.
    SetColorChooser([](const QColor&, QWidget*) { return std::optional<QColor>(QColor(1, 2, 3)); });
    auto form = Open();
    Child<QRadioButton>(form.get(), "rbtnTempUnit1")->click();
    Child<QRadioButton>(form.get(), "rbtnAlarmSoundOff")->click();
    Child<QCheckBox>(form.get(), "chkDontAta")->click();
    SetText(form.get(), "edtCompanyName", QStringLiteral("Changed"));
    SetText(form.get(), "edtKeepInterval", QStringLiteral("5"));
    // Clicking the colour panel opens the chooser and paints its answer on the panel at once.
    QTest::mouseClick(Child<QLabel>(form.get(), "pnlHighTempFontColor"), Qt::LeftButton);
    EXPECT_EQ(Child<QLabel>(form.get(), "pnlHighTempFontColor")->palette().color(QPalette::WindowText),
              QColor(1, 2, 3));
    Child<QPushButton>(form.get(), "btnCancel")->click();
    EXPECT_EQ(form->ModalResult(), TfrmBase::mrCancel);
    // Destroying the dialog after Cancel shows that nothing is written on close either.
    form.reset();
    EXPECT_EQ(Option()->TempUnit(), TTempUnit::Celsius);
    EXPECT_EQ(Option()->LowTempAlarm(), 200.0);
    EXPECT_EQ(Option()->HighTempAlarm(), 1800.0);
    EXPECT_TRUE(Option()->AlarmSound());
    EXPECT_TRUE(Option()->DontAta());
    EXPECT_EQ(Option()->CompanyName(), QString());
    EXPECT_EQ(Option()->KeepInterval(), 1000);
    // 255 is the default high colour: red in the low byte.
    EXPECT_EQ(Option()->HighTempColor(), 255);
    EXPECT_TRUE(FMessages.isEmpty());
}

TEST_F(ConfigDialogTest, OkStoresEveryEditAndTheChosenColours)
{
    SetColorChooser([](const QColor& current, QWidget*) {
        // Red in: the high panel; green in: the low one.
        return current == QColor(255, 0, 0) ? std::optional<QColor>(QColor(0, 0, 200)) : std::nullopt;
    });
    auto form = Open();
    QTest::mouseClick(Child<QLabel>(form.get(), "pnlHighTempFontColor"), Qt::LeftButton);
    QTest::mouseClick(Child<QLabel>(form.get(), "pnlLowTempFontColor"), Qt::LeftButton); // cancelled
    Child<QRadioButton>(form.get(), "rbtnAlarmSoundOff")->click();
    Child<QCheckBox>(form.get(), "chkDontAta")->click();
    SetText(form.get(), "edtCompanyName", QStringLiteral("Changed"));
    SetText(form.get(), "edtKeepInterval", QStringLiteral("250"));
    SetText(form.get(), "edtIdleTimes", QStringLiteral("x"));
    ClickOk(form.get());
    ASSERT_EQ(form->ModalResult(), TfrmBase::mrOk);
    // (0, 0, 200) packs as 200 << 16. The cancelled low chooser leaves 32768, which is green 128
    // in the middle byte.
    EXPECT_EQ(Option()->HighTempColor(), 200 << 16);
    EXPECT_EQ(Option()->LowTempColor(), 32768);
    EXPECT_FALSE(Option()->AlarmSound());
    EXPECT_FALSE(Option()->DontAta());
    EXPECT_EQ(Option()->CompanyName(), QStringLiteral("Changed"));
    EXPECT_EQ(Option()->KeepInterval(), 250);
    EXPECT_EQ(Option()->IdleTimes(), 3); // not an integer: the stored value stays
}

TEST_F(ConfigDialogTest, PortListShowsEachComNameWithItsDeviceAndOkStoresItsNumber)
{
    // COM20 maps to an existing empty file and COM21 to a path that does not exist, both through
    // the SerialPorts section of Config.ini.
    const QString device = FEnv.LanguageDir() + QStringLiteral("/../fake-tty");
    FEnv.WriteFile(device, "");
    FEnv.WriteConfig("[SerialPorts]\nCOM20=" + device.toUtf8() + "\nCOM21=/nonexistent/tty\n");
    Option()->SetSerialPort(21);
    auto form = Open();
    auto* ports = Child<QComboBox>(form.get(), "cboSerialPort");
    // Each entry's item data is its COM number, which findData looks up.
    const int com20 = ports->findData(20);
    ASSERT_GE(com20, 0);
    EXPECT_TRUE(ports->itemText(com20).startsWith(QStringLiteral("COM20"))) << ports->itemText(com20).toStdString();
    EXPECT_TRUE(ports->itemText(com20).contains(device));
    const int com21 = ports->findData(21);
    ASSERT_GE(com21, 0);
    // A mapped path that does not exist is still listed, marked "(not connected)", and the stored
    // port 21 is current.
    EXPECT_TRUE(ports->itemText(com21).contains(QStringLiteral("/nonexistent/tty (not connected)")))
        << ports->itemText(com21).toStdString();
    EXPECT_EQ(ports->currentIndex(), com21);

    ports->setCurrentIndex(com20);
    ClickOk(form.get());
    ASSERT_EQ(form->ModalResult(), TfrmBase::mrOk);
    // OK stores the chosen entry's number, not its text.
    EXPECT_EQ(Option()->SerialPort(), 20);
    // The mapping survives the options' write.
    EXPECT_TRUE(readBytes(FEnv.ConfigFile()).contains("COM21=/nonexistent/tty"));
}

TEST_F(ConfigDialogTest, OkWithNoPortSelectedKeepsTheStoredPort)
{
    Option()->SetSerialPort(999); // no device has this number
    auto form = Open();
    // 999 has no entry, so nothing is selected; OK then keeps the stored number and writes it.
    EXPECT_EQ(Child<QComboBox>(form.get(), "cboSerialPort")->currentIndex(), -1);
    ClickOk(form.get());
    ASSERT_EQ(form->ModalResult(), TfrmBase::mrOk);
    EXPECT_EQ(Option()->SerialPort(), 999);
    EXPECT_TRUE(readBytes(FEnv.ConfigFile()).contains("SerialPort=999"));
}

TEST_F(ConfigDialogTest, UnwritableConfigRestoresEveryOptionReportsAndKeepsTheDialogOpen)
{
    auto form = Open();
    Child<QRadioButton>(form.get(), "rbtnTempUnit1")->click();
    SetText(form.get(), "edtCompanyName", QStringLiteral("Changed"));
    SetText(form.get(), "edtKeepInterval", QStringLiteral("250"));
    // Unwritable: the folder of Config.ini is a regular file.
    const QString blocker = FEnv.LanguageDir() + QStringLiteral("/blocker");
    // A regular file in place of the folder makes the write fail whatever the permissions are.
    FEnv.WriteFile(blocker, "not a folder");
    const QString unwritable = blocker + QStringLiteral("/Config.ini");
    AppPaths::SetConfigFileOverride(unwritable);

    ClickOk(form.get());
    // A failed write keeps the dialog open and shows one box starting with the path; LastSaveError
    // holds that same text.
    EXPECT_NE(form->ModalResult(), TfrmBase::mrOk);
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages[0].startsWith("Unable to write to " + unwritable)) << FMessages[0].toStdString();
    EXPECT_EQ(form->LastSaveError(), "Unable to write to " + unwritable);
    // The unit, thresholds, company name and keep interval all read as they did before the click:
    // nothing is half written.
    EXPECT_EQ(Option()->TempUnit(), TTempUnit::Celsius);
    EXPECT_EQ(Option()->LowTempAlarm(), 200.0);
    EXPECT_EQ(Option()->HighTempAlarm(), 1800.0);
    EXPECT_EQ(Option()->CompanyName(), QString());
    EXPECT_EQ(Option()->KeepInterval(), 1000);
    // The user's input is still there for a second try.
    EXPECT_EQ(Text(form.get(), "edtLowTempAlarm"), QStringLiteral("392"));

    // With the path back on a writable file, the same dialog saves on a second OK and
    // LastSaveError is cleared.
    AppPaths::SetConfigFileOverride(FEnv.ConfigFile());
    ClickOk(form.get());
    EXPECT_EQ(form->ModalResult(), TfrmBase::mrOk);
    EXPECT_EQ(Option()->TempUnit(), TTempUnit::Fahrenheit);
    EXPECT_EQ(Option()->CompanyName(), QStringLiteral("Changed"));
    EXPECT_TRUE(form->LastSaveError().isEmpty());
}

TEST_F(ConfigDialogTest, TranslatedMessagesFillOnlyTheDefaultsPlaceholders)
{
    // The translated low message keeps a single %f, while the translated high message carries
    // %s%d%n instead.
    FEnv.WriteLanguage(QStringLiteral("chinese"), "[TfrmConfig]\n"
                                                  "Caption=系统设置\n"
                                                  "btnSave.Caption=确定(&O)\n"
                                                  "Message.LowTempAlarmTooLow=低温报警值“%f”太低。\n"
                                                  "Message.HighTempAlarmTooLow=%s%d%n 高温报警值太低\n");
    // The language is switched before Open, so the dialog loads the translated caption and texts.
    LanguageState::SetCurrentLanguage(QStringLiteral("chinese"));
    ASSERT_EQ(LanguageState::CurrentLanguage(), QStringLiteral("chinese"));
    auto form = Open();
    EXPECT_EQ(form->Caption(), QStringLiteral("系统设置"));
    EXPECT_EQ(Child<QPushButton>(form.get(), "btnSave")->text(), QStringLiteral("确定(&O)"));

    SetText(form.get(), "edtLowTempAlarm", QStringLiteral("-300"));
    ClickOk(form.get());
    SetText(form.get(), "edtLowTempAlarm", QStringLiteral("0"));
    SetText(form.get(), "edtHighTempAlarm", QStringLiteral("-250"));
    ClickOk(form.get());
    // The first translation is used; the second is set aside, and its box shows the English text.
    EXPECT_EQ(FMessages, (QStringList{QStringLiteral("低温报警值“-300.00”太低。"),
                                      QStringLiteral("High temperature alarm value \"-250.00\" too low.")}));
}

TEST_F(ConfigDialogTest, AUnitChangeTheCommitRefusesStoresNothing)
{
    // asked counts how often the commit sees a unit change; allow decides whether it accepts.
    int asked = 0;
    bool allow = false;
    auto form = Open();
    // As the main window commits: another unit may be refused, else the options are stored.
    form->EditDraft(TOptionsDraft(Option()->Value(), [&](const TOptionValues& edited) {
        if (edited.TempUnit != Option()->Value().TempUnit) {
            ++asked;
            if (!allow)
                return false;
        }
        // On acceptance the whole edited copy is stored in one step through Commit.
        Option()->Commit(edited);
        return true;
    }));
    SetText(form.get(), "edtCompanyName", QStringLiteral("Changed"));
    ClickOk(form.get()); // same unit: not asked
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(form->ModalResult(), TfrmBase::mrOk);

    Child<QRadioButton>(form.get(), "rbtnTempUnit1")->click();
    // Resetting the modal result after the first OK lets the next check tell a refusal from the
    // earlier acceptance.
    form->SetModalResult(TfrmBase::mrNone);
    ClickOk(form.get());
    EXPECT_EQ(asked, 1);
    EXPECT_NE(form->ModalResult(), TfrmBase::mrOk);
    EXPECT_EQ(Option()->TempUnit(), TTempUnit::Celsius);
    EXPECT_EQ(Option()->LowTempAlarm(), 200.0); // thresholds and unit stay together
    EXPECT_EQ(Option()->HighTempAlarm(), 1800.0);

    allow = true;
    // The same dialog, with the same edits, is asked again and now stores the unit and the
    // converted thresholds together.
    ClickOk(form.get());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(form->ModalResult(), TfrmBase::mrOk);
    EXPECT_EQ(Option()->TempUnit(), TTempUnit::Fahrenheit);
    EXPECT_EQ(Option()->LowTempAlarm(), 392.0);
}

// The dialog hands its edited copy to the draft's commit and never writes the options itself;
// a cancel, or a commit whose write of Config.ini fails, leaves the options, their model and
// the file as they were.
TEST_F(ConfigDialogTest, OkHandsTheEditedCopyToTheCommitAndNothingElseTouchesTheOptions)
{
    // Saving first gives a Config.ini to compare byte for byte at the end.
    Option()->Save();
    const QByteArray file = readBytes(FEnv.ConfigFile());
    const TOptionValues before = Option()->Value();
    // The spy counts change announcements from the options' model; none may fire, since this
    // commit stores nothing.
    QSignalSpy announced(Option()->Model(), &TOptionsModel::changed);

    QList<TOptionValues> committed;
    auto form = Open();
    // This commit only records the copy and reports success, so the options change only if the
    // dialog wrote them itself.
    form->EditDraft(TOptionsDraft(before, [&](const TOptionValues& edited) {
        committed << edited;
        return true;
    }));
    Child<QRadioButton>(form.get(), "rbtnTempUnit1")->click();
    SetText(form.get(), "edtCompanyName", QStringLiteral("Changed"));
    ClickOk(form.get());
    ASSERT_EQ(form->ModalResult(), TfrmBase::mrOk);
    ASSERT_EQ(committed.size(), 1);
    EXPECT_EQ(committed[0].TempUnit, TTempUnit::Fahrenheit);
    EXPECT_EQ(committed[0].LowTempAlarm, 392.0);
    EXPECT_EQ(committed[0].CompanyName, QStringLiteral("Changed"));
    // Edited() returns the same values that were handed to the commit.
    EXPECT_EQ(form->Edited(), committed[0]);
    form.reset();
    EXPECT_EQ(Option()->Value(), before);
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(readBytes(FEnv.ConfigFile()), file);
}

TEST_F(ConfigDialogTest, CancelAndARefusedSaveLeaveTheModelAndConfigIniAsTheyWere)
{
    Option()->Save();
    const QByteArray file = readBytes(FEnv.ConfigFile());
    const TOptionValues before = Option()->Value();
    QSignalSpy announced(Option()->Model(), &TOptionsModel::changed);
    // The same three edits are made before the Cancel and before the failed save.
    const auto edit = [this](TfrmConfig* form) {
        Child<QRadioButton>(form, "rbtnTempUnit1")->click();
        Child<QCheckBox>(form, "chkDontAta")->click();
        SetText(form, "edtCompanyName", QStringLiteral("Changed"));
    };

    auto form = Open();
    edit(form.get());
    Child<QPushButton>(form.get(), "btnCancel")->click();
    form.reset();
    EXPECT_EQ(Option()->Value(), before);
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(readBytes(FEnv.ConfigFile()), file);

    form = Open();
    edit(form.get());
    const QString blocker = FEnv.LanguageDir() + QStringLiteral("/blocker");
    FEnv.WriteFile(blocker, "not a folder");
    // The folder in this path is a regular file, so the save fails and one box is shown.
    AppPaths::SetConfigFileOverride(blocker + QStringLiteral("/Config.ini"));
    ClickOk(form.get());
    EXPECT_NE(form->ModalResult(), TfrmBase::mrOk);
    EXPECT_EQ(FMessages.size(), 1);
    // The path is restored before Cancel, so the final byte comparison reads the real Config.ini.
    AppPaths::SetConfigFileOverride(FEnv.ConfigFile());
    Child<QPushButton>(form.get(), "btnCancel")->click();
    form.reset();
    EXPECT_EQ(Option()->Value(), before);
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(readBytes(FEnv.ConfigFile()), file);
}

} // namespace
