// The options as a value with one load/save table, the model that announces their changes, and
// the commit of an edited copy.

#include "settings/core/OptionsModel.h"

#include "common/AppPaths.h"
#include "common/ErrorReports.h"
#include "common/Notation.h"
#include "settings/core/IniFile.h"
#include "settings/core/Option.h"
#include "settings/core/OptionsDraft.h"
#include "support/TestHelpers.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Lets QSignalSpy arguments be turned back into TOptionValues with value<TOptionValues>().
Q_DECLARE_METATYPE(TOptionValues)

namespace {

// Loads one "Pyrmo" section into default values; the temporary folder is removed only on return,
// after Load has read the file.
TOptionValues ReadPyrmo(const QByteArray& pyrmo, OptionsTable::TKeptTexts& kept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Config.ini"));
    writeBytes(path, "[Pyrmo]\n" + pyrmo);
    TOptionValues value;
    OptionsTable::Load(TIniFile(path), value, kept);
    return value;
}

} // namespace

TEST(OptionsModelTest, AnnouncesAChangeOnceWithTheValueBeforeAndAfter)
{
    TOptionsModel model;
    QSignalSpy spy(&model, &TOptionsModel::changed);
    TOptionValues edited = model.Value();
    // Setting an equal value must emit nothing.
    model.SetValue(edited);
    EXPECT_EQ(spy.count(), 0) << "the same value announces nothing";

    edited.TempUnit = TTempUnit::Fahrenheit;
    edited.CompanyName = QStringLiteral("Acme");
    model.SetValue(edited);
    ASSERT_EQ(spy.count(), 1);
    // The value before the change is the default TOptionValues, because a new model starts from
    // the defaults.
    EXPECT_EQ(spy.at(0).at(0).value<TOptionValues>(), TOptionValues());
    EXPECT_EQ(spy.at(0).at(1).value<TOptionValues>(), edited);
    EXPECT_EQ(model.Value(), edited);
}

TEST(OptionsModelTest, TheTableReadsEveryKindAndKeepsWhatItCannotRead)
{
    const QString decimal = Notation::Decimal();
    const QString thousand = Notation::Thousand();
    Notation::SetSeparators(QStringLiteral("."), QStringLiteral(","));
    struct TCase
    {
        const char* Pyrmo;
        std::function<void(TOptionValues&)> Expect; // applied to the defaults
        // For each key it could not read, the table records the text of the value it fell back to;
        // an empty text adds no entry.
        OptionsTable::TKeptTexts Kept;
    };
    const TCase cases[] = {
        {"CompanyName= Acme \nSerialPort=$A\nHighTempAlarm=1500,5\nDontAta=0\nTempUnit=1\n",
         [](TOptionValues& v) {
             v.CompanyName = QStringLiteral("Acme");
             v.SerialPort = 10;
             v.HighTempAlarm = 1500.5;
             v.DontAta = false;
             v.TempUnit = TTempUnit::Fahrenheit;
         },
         {}},
        {"SerialPort=COM3\nLowTempAlarm=hot\nAlarmSound=yes\nBaudRate=\n",
         [](TOptionValues&) {},
         {{"SerialPort", "1"}, {"LowTempAlarm", "200"}, {"AlarmSound", "1"}}},
        // Only the low byte of the unit's code counts; a code of no unit reads as Celsius and is kept.
        {"TempUnit=257\n", [](TOptionValues& v) { v.TempUnit = TTempUnit::Fahrenheit; }, {}},
        {"TempUnit=2\n", [](TOptionValues&) {}, {{"TempUnit", "0"}}},
        {"TempUnit=F\n", [](TOptionValues&) {}, {{"TempUnit", "0"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pyrmo);
        OptionsTable::TKeptTexts kept;
        TOptionValues expected;
        c.Expect(expected);
        EXPECT_EQ(ReadPyrmo(c.Pyrmo, kept), expected);
        EXPECT_EQ(kept, c.Kept);
    }
    Notation::SetSeparators(decimal, thousand);
}

TEST(OptionsModelTest, TheSharedOptionsForwardOntoTheModelAndACommitSavesBeforeItAnnounces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Config.ini"));
    // Any instance left from before is released while the path points at first.ini, so its save
    // leaves Config.ini alone.
    AppPaths::SetConfigFileOverride(dir.filePath(QStringLiteral("first.ini")));
    TSingletonObject::ReleaseInstance<TOption>();
    AppPaths::SetConfigFileOverride(path);
    TOption* option = TOption::Shared();
    // Shared and Create return the same object.
    EXPECT_EQ(TOption::Create(), option);
    QSignalSpy spy(option->Model(), &TOptionsModel::changed);
    // Setters go through the model, so a single change emits exactly one changed signal.
    option->SetSerialPort(4);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(option->Value().SerialPort, 4);

    // Config.ini refuses the write: nothing changes and nothing is announced.
    writeBytes(dir.filePath(QStringLiteral("blocker")), "not a folder");
    AppPaths::SetConfigFileOverride(dir.filePath(QStringLiteral("blocker/Config.ini")));
    TOptionValues edited = option->Value();
    edited.TempUnit = TTempUnit::Fahrenheit;
    // When the save fails, Commit throws before the value is replaced, so TempUnit stays Celsius
    // and no second signal is emitted.
    EXPECT_THROW(option->Commit(edited), EIniFileException);
    EXPECT_EQ(option->TempUnit(), TTempUnit::Celsius);
    EXPECT_EQ(spy.count(), 1);

    // Written, then announced: a receiver finds the file written already.
    AppPaths::SetConfigFileOverride(path);
    QByteArray atAnnouncement;
    // Reads the file at the moment the signal arrives, which shows whether the save came first.
    QObject::connect(option->Model(), &TOptionsModel::changed, [&] { atAnnouncement = readBytes(path); });
    option->Commit(edited);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(option->TempUnit(), TTempUnit::Fahrenheit);
    // The new unit is already on disk when receivers hear of it.
    EXPECT_TRUE(atAnnouncement.contains("TempUnit=1\r\n")) << atAnnouncement.constData();
    EXPECT_TRUE(atAnnouncement.contains("SerialPort=4\r\n"));

    // The final release saves to last.ini and not to the file that was checked.
    AppPaths::SetConfigFileOverride(dir.filePath(QStringLiteral("last.ini")));
    TSingletonObject::ReleaseInstance<TOption>();
    AppPaths::SetConfigFileOverride(QString());
}

TEST(OptionsModelTest, AViewsChoiceIsTakenAtOnceAndKeptInConfigIni)
{
    TOptionsModel bare;
    TViewChoices view;
    view.FollowMinutes = 5;
    // A model with no options object behind it only holds the choice, and still returns true.
    EXPECT_TRUE(bare.ChooseView(view)) << "without a keeper the choice is only held";
    EXPECT_EQ(bare.Value().View.FollowMinutes, 5);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Config.ini"));
    AppPaths::SetConfigFileOverride(dir.filePath(QStringLiteral("first.ini")));
    TSingletonObject::ReleaseInstance<TOption>();
    AppPaths::SetConfigFileOverride(path);
    TOption* option = TOption::Shared();
    QSignalSpy spy(option->Model(), &TOptionsModel::changed);
    view = option->Value().View;
    view.LimitLines = false;
    EXPECT_TRUE(option->Model()->ChooseView(view));
    EXPECT_EQ(spy.count(), 1);
    // The choice is written to section "Config" at once, with no release or commit.
    EXPECT_TRUE(readBytes(path).contains("[Config]\r\nLimitLines=0\r\n")) << readBytes(path).constData();

    // A file that cannot be written: the choice holds for the session and the write is reported.
    writeBytes(dir.filePath(QStringLiteral("blocker")), "not a folder");
    AppPaths::SetConfigFileOverride(dir.filePath(QStringLiteral("blocker/Config.ini")));
    view.ReportSummary = true;
    // A failed write returns false but keeps the choice for the session, and the error goes to
    // ErrorReports.
    EXPECT_FALSE(option->Model()->ChooseView(view));
    EXPECT_TRUE(option->Value().View.ReportSummary);
    EXPECT_FALSE(ErrorReports::TakeAll().isEmpty());

    AppPaths::SetConfigFileOverride(dir.filePath(QStringLiteral("last.ini")));
    TSingletonObject::ReleaseInstance<TOption>();
    AppPaths::SetConfigFileOverride(QString());
}

TEST(OptionsModelTest, ADraftCommitsOnlyThroughItsCommit)
{
    TOptionValues current;
    current.CompanyName = QStringLiteral("Acme");
    QList<TOptionValues> committed;
    bool allow = false;
    // Records every edited value it is handed and returns allow, which lets the test accept or
    // refuse a commit.
    const TOptionsDraft draft(current, [&](const TOptionValues& edited) {
        committed << edited;
        return allow;
    });
    TOptionValues edited = draft.Current();
    EXPECT_EQ(edited, current);
    // UnitChanged compares the edited unit with the unit the draft was opened with.
    EXPECT_FALSE(draft.UnitChanged(edited));
    edited.TempUnit = TTempUnit::Fahrenheit;
    EXPECT_TRUE(draft.UnitChanged(edited));
    // A refused commit returns false, yet the callback has still been called.
    EXPECT_FALSE(draft.Commit(edited));
    allow = true;
    EXPECT_TRUE(draft.Commit(edited));
    EXPECT_EQ(committed, (QList<TOptionValues>{edited, edited}));
    // Neither commit alters the value the draft was opened with.
    EXPECT_EQ(draft.Current(), current) << "the draft keeps what it opened with";
}
