/*
 * Checks the shared TOption object: its defaults when no Config.ini exists, how section "Pyrmo" is
 * read, how a save keeps foreign content and texts it could not read, what a refused or
 * interrupted save leaves behind, and the helpers for section "Config". The fixture points
 * AppPaths at a Config.ini in a temporary folder for each test and sets "." as the decimal mark.
 * Releasing the object saves it, so Forget first redirects that last save to a throwaway file, and
 * Reload then builds a new object from the current path. Most tests follow the same pattern: write
 * bytes, Reload, read or change values, Release to save, then read the file back.
 */
#include "settings/core/Option.h"

#include "common/AppPaths.h"
#include "common/Notation.h"
#include "common/Temperature.h"
#include "settings/core/IniFile.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The 21 keys, in the order a save writes them into a file that held none of them; FontSize is not
// among them, so it is never written.
const QStringList kPyrmoKeys = {"CompanyName",
                                "SerialPort",
                                "BaudRate",
                                "DataBit",
                                "StopBit",
                                "ParityBit",
                                "LowTempAlarm",
                                "LowTempColor",
                                "HighTempAlarm",
                                "HighTempColor",
                                "TempUnit",
                                "AlarmSound",
                                "MachineMode",
                                "MachineMeasureMode",
                                "MachineEmissivity",
                                "MachineLowTempAlarm",
                                "MachineHighTempAlarm",
                                "SampleInterval",
                                "DontAta",
                                "KeepInterval",
                                "IdleTimes"};

// Every test gets its own Config.ini path, a fresh options object and "." as decimal separator.
class OptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Kept so that TearDown can restore the separators, because several tests switch to ","
        // for the decimal mark.
        FDec = Notation::Decimal();
        FThou = Notation::Thousand();
        Notation::SetSeparators(".", ",");
        // An object left by another test saves once more when it goes: keep that out of the way.
        Path = Dir.filePath("Config.ini");
        // The override must name this test's file before Forget runs, because Forget restores
        // whatever path was current when it started.
        AppPaths::SetConfigFileOverride(Path);
        Forget();
        AppPaths::SetConfigFileOverride(Path);
    }
    void TearDown() override
    {
        // Runs while the override still points into Dir, so the final save lands on left-over.ini,
        // which Forget deletes; only after that is the override cleared.
        Forget();
        AppPaths::SetConfigFileOverride(QString());
        Notation::SetSeparators(FDec, FThou);
    }
    // Drops the object without letting its last save touch the file under test.
    void Forget()
    {
        // Remembered before the redirect, so the caller's path comes back even though the release
        // in between saves to another file.
        const QString current = AppPaths::ConfigFile();
        AppPaths::SetConfigFileOverride(Dir.filePath("left-over.ini"));
        // Releasing saves, and the save goes to left-over.ini rather than the file a test is
        // checking.
        TSingletonObject::ReleaseInstance<TOption>();
        QFile::remove(Dir.filePath("left-over.ini"));
        AppPaths::SetConfigFileOverride(current);
    }
    // A fresh object loaded from the current file.
    TOption* Reload()
    {
        // Without this, Create would hand back the live instance (as the first test shows) and
        // nothing would be read from the file.
        Forget();
        return TOption::Create();
    }

    QTemporaryDir Dir;
    QString Path;
    QString FDec, FThou;
};

} // namespace

TEST_F(OptionTest, DefaultsWithoutFileAndEveryReleaseSaves)
{
    TOption* option = TOption::Create();
    EXPECT_EQ(option->FreeAction(), faNone);
    EXPECT_EQ(option->CompanyName(), "");
    EXPECT_EQ(option->SerialPort(), 1);
    EXPECT_EQ(option->BaudRate(), 19200);
    EXPECT_EQ(option->DataBit(), 8);
    EXPECT_EQ(option->StopBit(), 0);
    EXPECT_EQ(option->ParityBit(), 1);
    EXPECT_EQ(option->LowTempAlarm(), 200.0);
    EXPECT_EQ(option->LowTempColor(), 32768);
    EXPECT_EQ(option->HighTempAlarm(), 1800.0);
    EXPECT_EQ(option->HighTempColor(), 255);
    EXPECT_EQ(option->TempUnit(), TTempUnit::Celsius);
    EXPECT_TRUE(option->AlarmSound());
    EXPECT_EQ(option->MachineEmissivity(), 10);
    EXPECT_EQ(option->SampleInterval(), 5000);
    EXPECT_TRUE(option->DontAta());
    EXPECT_EQ(option->FontSize(), 9);
    EXPECT_EQ(option->KeepInterval(), 1000);
    EXPECT_EQ(option->IdleTimes(), 3);
    EXPECT_EQ(option->LowTempColor(), 0x008000);  // green 128, as 0x00BBGGRR
    EXPECT_EQ(option->HighTempColor(), 0x0000FF); // red 255
    // Create only loads; nothing is written until a release.
    EXPECT_FALSE(QFile::exists(Path));

    // The first release writes all 21 keys into a single section. Whole numbers are written
    // without a fraction ("200") and true as "1".
    option->Release();
    ASSERT_TRUE(QFile::exists(Path));
    const TIniFile written(Path);
    EXPECT_EQ(written.ReadSections(), QStringList({"Pyrmo"}));
    EXPECT_EQ(written.ReadSection("Pyrmo"), kPyrmoKeys);
    EXPECT_EQ(written.ReadString("Pyrmo", "LowTempAlarm", ""), "200");
    EXPECT_EQ(written.ReadString("Pyrmo", "HighTempAlarm", ""), "1800");
    EXPECT_EQ(written.ReadString("Pyrmo", "AlarmSound", ""), "1");
    EXPECT_FALSE(written.ValueExists("Pyrmo", "FontSize"));

    // The object lives on with a counter below one, and the next release saves again.
    EXPECT_EQ(TOption::Create(), option);
    // Create counts up on the same object, so after the first release this is 1 again.
    EXPECT_EQ(option->Counter(), 1);
    option->SetSampleInterval(2000);
    option->SetFontSize(14);
    option->Release();
    option->Release();
    // Two releases from 1 take the counter to -1; the object is not freed, and each release still
    // saves.
    EXPECT_EQ(option->Counter(), -1);
    EXPECT_EQ(TIniFile(Path).ReadInteger("Pyrmo", "SampleInterval", 0), 2000);
    // FontSize 14 was never written, so a fresh load falls back to 9.
    EXPECT_EQ(Reload()->FontSize(), 9);

    // Nobody can make the options die on release, not even through GetInstance.
    Forget();
    // Even when faFree is asked for, FreeAction stays faNone and the instance survives its
    // release.
    option = TSingletonObject::GetInstance<TOption>(faFree);
    EXPECT_EQ(option->FreeAction(), faNone);
    option->Release();
    EXPECT_TRUE(TSingletonObject::HasInstance<TOption>());
}

TEST_F(OptionTest, LoadFollowsTheReadingRules)
{
    struct Case
    {
        const char* pyrmo; // lines of section "Pyrmo"
        const char* decimal;
        std::function<void(const TOption&)> check;
    };
    const Case cases[] = {
        {"TempUnit=1\n", ".",
         [](const TOption& o) {
             EXPECT_EQ(o.TempUnit(), TTempUnit::Fahrenheit);
             EXPECT_EQ(o.SerialPort(), 1);
             EXPECT_EQ(o.BaudRate(), 19200);
             EXPECT_EQ(o.LowTempAlarm(), 200.0);
             EXPECT_EQ(o.SampleInterval(), 5000);
         }},
        {"SerialPort=COM3\nBaudRate=\n", ".",
         [](const TOption& o) {
             // "COM3" is not a number and an empty BaudRate holds nothing, so both keep their
             // defaults.
             EXPECT_EQ(o.SerialPort(), 1);
             EXPECT_EQ(o.BaudRate(), 19200);
         }},
        // Either decimal mark, whatever the user's: a file written under another locale.
        {"LowTempAlarm=71.6\nHighTempAlarm=1500,5\n", ",",
         [](const TOption& o) {
             EXPECT_EQ(o.LowTempAlarm(), 71.6);
             EXPECT_EQ(o.HighTempAlarm(), 1500.5);
         }},
        {"LowTempAlarm=71.6\nHighTempAlarm=1500,5\n", ".",
         [](const TOption& o) {
             EXPECT_EQ(o.LowTempAlarm(), 71.6);
             EXPECT_EQ(o.HighTempAlarm(), 1500.5);
         }},
        {"LowTempAlarm=1,000.5\nHighTempAlarm=7.1.6\n", ",",
         [](const TOption& o) {
             // A value with two marks ("1,000.5") or two dots ("7.1.6") is unreadable, so both
             // fall back to the defaults.
             EXPECT_EQ(o.LowTempAlarm(), 200.0);
             EXPECT_EQ(o.HighTempAlarm(), 1800.0);
         }},
        {"LowTempAlarm=\nHighTempAlarm=-12.25\n", ".",
         [](const TOption& o) {
             // An empty value falls back to the default, while a negative number with a fraction
             // is accepted.
             EXPECT_EQ(o.LowTempAlarm(), 200.0);
             EXPECT_EQ(o.HighTempAlarm(), -12.25);
         }},
        {"AlarmSound=2\nDontAta=0\n", ".",
         [](const TOption& o) {
             // Any nonzero number is true, so 2 gives true and only 0 gives false.
             EXPECT_TRUE(o.AlarmSound());
             EXPECT_FALSE(o.DontAta());
         }},
        {"AlarmSound=no\nDontAta=yes\n", ".",
         [](const TOption& o) {
             // Words are unreadable: "no" leaves AlarmSound at its default true, and "yes" yields
             // true only because that is DontAta's default.
             EXPECT_TRUE(o.AlarmSound());
             EXPECT_TRUE(o.DontAta());
         }},
        {"TempUnit=257\n", ".", [](const TOption& o) { EXPECT_EQ(o.TempUnit(), TTempUnit::Fahrenheit); }},
        {"SerialPort=$A\nLowTempColor=0xFF00\nHighTempColor=0X0000FF\nIdleTimes=-0x2\n", ".",
         [](const TOption& o) {
             // Both "$" and "0x"/"0X" prefixes mean hex, and a sign may come before the prefix: $A
             // is 10, 0xFF00 is 65280, -0x2 is -2.
             EXPECT_EQ(o.SerialPort(), 10);
             EXPECT_EQ(o.LowTempColor(), 0xFF00);
             EXPECT_EQ(o.HighTempColor(), 255);
             EXPECT_EQ(o.IdleTimes(), -2);
         }},
        {"companyname = \"Acme Instruments\" \nSAMPLEINTERVAL=1000\nKeepInterval=500\nMachineEmissivity=95\n", ".",
         [](const TOption& o) {
             // Key names match regardless of case, and the value is trimmed of spaces and then of
             // its surrounding quotes.
             EXPECT_EQ(o.CompanyName(), "Acme Instruments");
             EXPECT_EQ(o.SampleInterval(), 1000);
             EXPECT_EQ(o.KeepInterval(), 500);
             EXPECT_EQ(o.MachineEmissivity(), 95);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pyrmo);
        // Each case overwrites the whole file, so no earlier case's keys carry over.
        writeBytes(Path, QByteArray("[Pyrmo]\n") + c.pyrmo);
        Notation::SetSeparators(c.decimal, QString(c.decimal) == "," ? "." : ",");
        c.check(*Reload());
    }
}

// A TempUnit code that names no unit reads as Celsius, and goes back to Config.ini as it was
// read until the unit is set.
TEST_F(OptionTest, AnUnknownUnitCodeIsCelsiusAndStaysUntilAnotherUnitIsSet)
{
    writeBytes(Path, "[Pyrmo]\r\nTempUnit=7\r\n");
    TOption* option = Reload();
    // Code 7 names no unit, so it reads as Celsius.
    EXPECT_EQ(option->TempUnit(), TTempUnit::Celsius);
    option->Release();
    // The option still holds the fallback, so the text read from the file goes back unchanged.
    EXPECT_EQ(TIniFile(Path).ReadInteger("Pyrmo", "TempUnit", -1), 7);

    // Like every value that could not be read: kept while the option holds what it fell back to.
    option = Reload();
    // Setting the very unit it fell back to is not treated as a change, and 7 stays in the file.
    option->SetTempUnit(TTempUnit::Celsius);
    option->Release();
    EXPECT_EQ(TIniFile(Path).ReadInteger("Pyrmo", "TempUnit", -1), 7);
    option = Reload();
    option->SetTempUnit(TTempUnit::Fahrenheit);
    option->Release();
    // A different unit replaces the kept text with the unit's code.
    EXPECT_EQ(TIniFile(Path).ReadInteger("Pyrmo", "TempUnit", -1), 1);
}

TEST_F(OptionTest, SaveKeepsForeignContentAndWritesLocaleNumbers)
{
    ASSERT_TRUE(QFile::copy(IRT_TEST_DATA_DIR "/settings/config_foreign.ini", Path));
    // Gives the copy owner write access, because QFile::copy carries over the permissions of the
    // fixture.
    QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner);
    // With "," as the mark, the changed LowTempAlarm is written as "36,5".
    Notation::SetSeparators(",", ".");
    TOption* option = Reload();
    EXPECT_EQ(option->SerialPort(), 4);
    EXPECT_EQ(option->LowTempAlarm(), 100.0);
    option->SetSerialPort(7);
    option->SetLowTempAlarm(36.5);
    option->SetTempUnit(TTempUnit::Fahrenheit);
    option->Release();
    // Keys that were already present keep their place and spelling (lowercase "lowtempalarm"), the
    // unknown key and the comment stay, and the missing keys are appended after them in table
    // order. Other sections are left as they were, and every line ends in CRLF.
    const QByteArray expected = "; settings kept by hand\r\n"
                                "[Config]\r\n"
                                "language=chinese\r\n"
                                "ShowTabSheet=0\r\n"
                                "\r\n"
                                "[Pyrmo]\r\n"
                                "SerialPort=7\r\n"
                                "Extra=keep me\r\n"
                                "; a note inside the section\r\n"
                                "lowtempalarm=36,5\r\n"
                                "CompanyName=\r\n"
                                "BaudRate=19200\r\n"
                                "DataBit=8\r\n"
                                "StopBit=0\r\n"
                                "ParityBit=1\r\n"
                                "LowTempColor=32768\r\n"
                                "HighTempAlarm=1800\r\n"
                                "HighTempColor=255\r\n"
                                "TempUnit=1\r\n"
                                "AlarmSound=1\r\n"
                                "MachineMode=0\r\n"
                                "MachineMeasureMode=0\r\n"
                                "MachineEmissivity=10\r\n"
                                "MachineLowTempAlarm=0\r\n"
                                "MachineHighTempAlarm=0\r\n"
                                "SampleInterval=5000\r\n"
                                "DontAta=1\r\n"
                                "KeepInterval=1000\r\n"
                                "IdleTimes=3\r\n"
                                "\r\n"
                                "[Window]\r\n"
                                "Left=10\r\n"
                                "Top=20\r\n";
    EXPECT_EQ(readBytes(Path), expected);
    // "36,5" reads back as 36.5, since either decimal mark is accepted.
    EXPECT_EQ(Reload()->LowTempAlarm(), 36.5);
}

// A value the program cannot read falls back to its default and stays in the file as the user
// wrote it, save after save, until the option is given another value; a number that did not
// change keeps its decimal mark.
TEST_F(OptionTest, AValueThatCannotBeReadIsNeverWrittenOver)
{
    Notation::SetSeparators(",", ".");
    writeBytes(Path, "[Pyrmo]\r\nLowTempAlarm=71.6\r\nHighTempAlarm=hot\r\nSerialPort=COM3\r\nAlarmSound=yes\r\n"
                     "IdleTimes=\r\n");
    TOption* option = Reload();
    // "71.6" is read even though the user's mark is ",".
    EXPECT_EQ(option->LowTempAlarm(), 71.6);
    EXPECT_EQ(option->HighTempAlarm(), 1800.0);
    EXPECT_EQ(option->SerialPort(), 1);
    option->Release();
    const auto stored = [&](const char* key) { return TIniFile(Path).ReadString("Pyrmo", key, "(missing)"); };
    // An unchanged number keeps the decimal mark it was written with, rather than being
    // reformatted under ",".
    EXPECT_EQ(stored("LowTempAlarm"), "71.6");
    EXPECT_EQ(stored("HighTempAlarm"), "hot");
    EXPECT_EQ(stored("SerialPort"), "COM3");
    EXPECT_EQ(stored("AlarmSound"), "yes");
    // IdleTimes was empty, so the default is what gets written.
    EXPECT_EQ(stored("IdleTimes"), "3"); // an empty value holds nothing to keep
    EXPECT_EQ(stored("BaudRate"), "19200");

    // Returns the same object that was just released, and it still remembers the kept texts.
    option = TOption::Create();
    option->SetSerialPort(4);
    option->SetHighTempAlarm(90.5);
    option->Release();
    EXPECT_EQ(stored("SerialPort"), "4");
    // A value that changed is written with the user's mark.
    EXPECT_EQ(stored("HighTempAlarm"), "90,5");
    EXPECT_EQ(stored("AlarmSound"), "yes");
    option = TOption::Create();
    // Setting 4 already replaced the kept "COM3", so nothing is left to preserve and 1 is written
    // like any other value.
    option->SetSerialPort(1); // the value it once fell back to: written now all the same
    option->Release();
    EXPECT_EQ(stored("SerialPort"), "1");
}

// A Config.ini written in another code page (here Latin-1, not valid UTF-8): what the save
// does not change keeps its bytes, the unknown section and the unchanged company name included.
TEST_F(OptionTest, SaveKeepsTheBytesOfAForeignCodePage)
{
    // Bytes above 0x7F, so this text is not valid UTF-8.
    const QByteArray notes = "[Notes]\r\nAuthor=Jos\xE9 M\xFCller\r\n; r\xE9sum\xE9 \xA9 2009\r\n\r\n";
    writeBytes(Path, notes + "[Pyrmo]\r\nCompanyName=Caf\xE9 K\xF6ln\r\nSerialPort=2\r\n");
    TOption* option = Reload();
    option->SetSerialPort(7);
    option->Release();
    const QByteArray saved = readBytes(Path);
    // Only the SerialPort line differs; the Latin-1 bytes elsewhere come back unchanged.
    EXPECT_TRUE(saved.startsWith(notes + "[Pyrmo]\r\nCompanyName=Caf\xE9 K\xF6ln\r\nSerialPort=7\r\n"))
        << saved.toHex().constData();
    EXPECT_EQ(Reload()->SerialPort(), 7);
    // The comment line is not a value, so "Notes" holds just Author.
    EXPECT_EQ(TIniFile(Path).ReadSectionValues("Notes").size(), 1);
}

TEST_F(OptionTest, RefusedSaveThrowsAndKeepsTheOldFile)
{
    // Unwritable: the folder of Config.ini is a regular file.
    const QString blocker = Dir.filePath("blocker");
    // A regular file standing where a folder is needed makes any write below it fail.
    writeBytes(blocker, "not a folder");
    const QString unwritable = blocker + "/Config.ini";
    AppPaths::SetConfigFileOverride(unwritable);
    TOption* option = Reload();
    try {
        // The save inside Release throws EIniFileException, carrying the path in its message.
        option->Release();
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + unwritable);
    }
    // A failed save leaves the instance registered.
    EXPECT_TRUE(TSingletonObject::HasInstance<TOption>());
    EXPECT_EQ(readBytes(blocker), "not a folder");

    // A save cut off before the new file replaces the old one.
    AppPaths::SetConfigFileOverride(Path);
    const QByteArray old = "[Pyrmo]\r\nSerialPort=2\r\n";
    writeBytes(Path, old);
    option = Reload();
    option->SetSerialPort(5);
    // The hook runs after the new content is ready but before it replaces Config.ini, so throwing
    // here stands in for a save that is cut off.
    option->SetBeforeCommitHook([](const QString&) { throw std::runtime_error("killed"); });
    EXPECT_THROW(option->Release(), std::runtime_error);
    option->SetBeforeCommitHook(nullptr);
    // The interrupted save leaves the old bytes in place.
    EXPECT_EQ(readBytes(Path), old);
    // No temporary file is left beside Config.ini.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList({"blocker", "Config.ini"}));
}

TEST_F(OptionTest, ConfigSectionRules)
{
    using namespace ConfigSection;
    struct Case
    {
        // A null file means Config.ini is removed, so the case covers a missing file.
        const char* file; // nullptr: no Config.ini
        // nullopt when the language key is absent, which is different from a key that is present
        // but empty ("").
        std::optional<QString> language;
        bool showTabSheet;
        int tabSheetPos;
        TTabSheetPos position;
    };
    const Case cases[] = {
        {nullptr, std::nullopt, true, 3, tpBottom},
        {"[Pyrmo]\nTempUnit=1\n", std::nullopt, true, 3, tpBottom},
        {"[Config]\nlanguage=\nShowTabSheet=0\nTabSheetPos=0\n", QString(""), false, 0, tpTop},
        {"[config]\nLANGUAGE=chinese\nShowTabSheet=2\nTabSheetPos=1\n", QString("chinese"), true, 1, tpLeft},
        {"[Config]\nShowTabSheet=x\nTabSheetPos=2\n", std::nullopt, true, 2, tpRight},
        {"[Config]\nTabSheetPos=7\n", std::nullopt, true, 7, tpBottom},
        {"[Config]\nTabSheetPos=abc\n", std::nullopt, true, 3, tpBottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        // Removed first, so a case with no file does not see the previous case's file.
        QFile::remove(Path);
        if (c.file)
            writeBytes(Path, c.file);
        EXPECT_EQ(ReadLanguage(), c.language);
        EXPECT_EQ(ReadShowTabSheet(), c.showTabSheet);
        EXPECT_EQ(ReadTabSheetPos(), c.tabSheetPos);
        EXPECT_EQ(TabSheetPosition(ReadTabSheetPos()), c.position);
    }

    // Writing "language" keeps the options, and an empty name is stored as present but empty.
    writeBytes(Path, "[Pyrmo]\r\nSerialPort=6\r\n");
    // Writes section "Config" directly, without the options object, and section "Pyrmo" is kept.
    WriteLanguage("taiwan");
    EXPECT_EQ(ReadLanguage(), QString("taiwan"));
    WriteLanguage("");
    EXPECT_EQ(ReadLanguage(), QString(""));
    EXPECT_EQ(Reload()->SerialPort(), 6);
}
