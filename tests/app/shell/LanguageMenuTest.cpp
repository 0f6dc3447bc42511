/*
 * Tests the language menu, with a fixture that writes language files into a temporary folder and
 * builds a menu holding one default entry in an exclusive group. Each test writes `.ini` files,
 * sets the language in force through LanguageState, and calls Build before looking up any entry.
 * It then checks the entries' order, captions and ticks, what triggering and Choose do, how system
 * language numbers map to names and entries, and when SaveLanguage rewrites the config file.
 */
#include "app/shell/LanguageMenu.h"

#include "common/AppPaths.h"
#include "localization/core/LanguageResource.h"
#include "support/TestHelpers.h"
#include "tests/app/shell/ShellFixture.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The language menu alone: a folder of language files in the fixture's temporary folder, and
// a menu with its default entry as the window makes them.
class LanguageMenuTest : public TShellFixture
{
protected:
    void SetUp() override
    {
        TShellFixture::SetUp();
        // A fatal failure in the fixture's own set-up stops here; gtest then skips the test body,
        // so the null members are never used.
        if (HasFatalFailure())
            return;
        FMenu = new QMenu(&FOwner);
        FDefault = new QAction(QStringLiteral("English"), &FOwner);
        FDefault->setObjectName(QStringLiteral("actDefaultLanguage"));
        FDefault->setCheckable(true);
        FDefault->setChecked(true);
        // The group is exclusive, so ticking a language entry unticks the default, as the first
        // test checks after Build.
        FGroup = new QActionGroup(&FOwner);
        FGroup->setExclusive(true);
        FGroup->addAction(FDefault);
        FMenu->addAction(FDefault);
        FLanguageMenu = new TLanguageMenu(&FOwner, FMenu, FDefault, FGroup);
    }

    void WriteLanguages(std::initializer_list<const char*> names)
    {
        // Every file has the same content; only the file name names the language.
        for (const char* name : names)
            writeBytes(FDir.filePath(QStringLiteral("language/%1.ini").arg(QString::fromUtf8(name))),
                       "[TfrmMain]\r\nCaption=x\r\n");
    }

    QAction* Entry(int index) const
    {
        // Entries are found under the owner by object name, numbered from 0 in the order Build
        // gives them: for example, a&b, chinese, japanese, taiwan in the first test.
        return FOwner.findChild<QAction*>(QStringLiteral("__mni_language_%1").arg(index));
    }

    QWidget FOwner;
    QMenu* FMenu = nullptr;
    QAction* FDefault = nullptr;
    QActionGroup* FGroup = nullptr;
    TLanguageMenu* FLanguageMenu = nullptr;
};

TEST_F(LanguageMenuTest, OneEntryPerFileInTheOrderOfTheNamesAfterASeparator)
{
    WriteLanguages({"taiwan", "japanese", "a&b", "chinese"});
    // Not an `.ini` file, so it gives no entry: four files plus the default and the separator make
    // six actions.
    writeBytes(FDir.filePath(QStringLiteral("language/notes.txt")), "not a language");
    LanguageState::SetCurrentLanguage(QStringLiteral("japanese"));
    FLanguageMenu->Build();

    const QList<QAction*> entries = FMenu->actions();
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries.at(0), FDefault);
    EXPECT_TRUE(entries.at(1)->isSeparator());
    EXPECT_EQ(entries.at(1)->objectName(), QStringLiteral("mniLanguageSeparator"));
    QStringList names, captions, languages;
    for (int i = 2; i < 6; ++i) {
        names << entries.at(i)->objectName();
        captions << entries.at(i)->text();
        languages << FLanguageMenu->LanguageOfItem(entries.at(i));
        EXPECT_EQ(entries.at(i)->parent(), &FOwner) << "the window holds its entries";
        EXPECT_EQ(entries.at(i)->actionGroup(), FGroup);
    }
    EXPECT_EQ(names, QStringList({"__mni_language_0", "__mni_language_1", "__mni_language_2", "__mni_language_3"}));
    // The `&` is doubled so the menu shows it instead of taking it as a shortcut mark; chinese and
    // taiwan get display captions, while other names show as they stand.
    EXPECT_EQ(captions, QStringList({QStringLiteral("a&&b"), QStringLiteral("简体中文 Simplified Chinese"),
                                     QStringLiteral("japanese"), QStringLiteral("繁體中文 Traditional Chinese")}));
    EXPECT_EQ(languages, QStringList({"a&b", "chinese", "japanese", "taiwan"}));
    EXPECT_EQ(FLanguageMenu->LanguageOfItem(FDefault), QString());
    // Entry 4 is japanese, the language in force, so Build ticks it, and the group unticks the
    // default.
    EXPECT_TRUE(entries.at(4)->isChecked());
    EXPECT_FALSE(FDefault->isChecked());
    EXPECT_TRUE(FDefault->isEnabled());

    // Made anew: the old entries go, none twice.
    const QPointer<QAction> old = entries.at(2);
    FLanguageMenu->Build();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(FMenu->actions().size(), 6);
}

TEST_F(LanguageMenuTest, WithoutFilesOnlyTheDefaultEntryIsLeftAndDisabled)
{
    FLanguageMenu->Build();
    ASSERT_EQ(FMenu->actions().size(), 1);
    EXPECT_FALSE(FDefault->isEnabled());
    EXPECT_TRUE(FDefault->isChecked());
}

TEST_F(LanguageMenuTest, ChoosingAnEntryPutsItsLanguageInForceAndTicksIt)
{
    WriteLanguages({"chinese", "japanese", "taiwan"});
    LanguageState::SetCurrentLanguage(QStringLiteral("japanese"));
    FLanguageMenu->Build();
    QList<QAction*> clicked;
    QObject::connect(FLanguageMenu, &TLanguageMenu::itemClicked, [&clicked](QAction* item) { clicked << item; });

    Entry(2)->trigger();
    ASSERT_EQ(clicked, QList<QAction*>({Entry(2)}));
    // Triggering only emits itemClicked and leaves the language alone; Choose puts it in force and
    // returns true because the language changed.
    EXPECT_TRUE(FLanguageMenu->Choose(Entry(2)));
    EXPECT_EQ(LanguageState::CurrentLanguage(), QStringLiteral("taiwan"));
    EXPECT_TRUE(Entry(2)->isChecked());
    EXPECT_FALSE(Entry(1)->isChecked());

    EXPECT_FALSE(FLanguageMenu->Choose(Entry(2))) << "the language in force is no switch";
    EXPECT_TRUE(Entry(2)->isChecked());

    // The caption stands for its language.
    EXPECT_TRUE(FLanguageMenu->Choose(Entry(0)));
    EXPECT_EQ(LanguageState::CurrentLanguage(), QStringLiteral("chinese"));
    EXPECT_TRUE(Entry(0)->isChecked());
    EXPECT_FALSE(FDefault->isChecked());
}

TEST_F(LanguageMenuTest, TheSystemsLanguageFindsItsEntry)
{
    // The capital C matters: ItemOfLanguage("chinese") still finds entry 0, so the match ignores
    // case here.
    WriteLanguages({"Chinese", "japanese", "taiwan"});
    FLanguageMenu->Build();
    struct Case
    {
        int system;
        const char* language;
        int entry; // -1: none
    };
    // System numbers 0 and 3 give no name and no entry; 1 gives chinese, and 2 gives taiwan.
    const Case cases[] = {{0, "", -1}, {1, "chinese", 0}, {2, "taiwan", 2}, {3, "", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        const QString name = TLanguageMenu::SystemLanguageName(c.system);
        EXPECT_EQ(name, QString::fromLatin1(c.language));
        EXPECT_EQ(FLanguageMenu->ItemOfLanguage(name), c.entry < 0 ? nullptr : Entry(c.entry));
    }
    EXPECT_EQ(FLanguageMenu->ItemOfLanguage(QStringLiteral("korean")), nullptr);
}

TEST_F(LanguageMenuTest, TheLanguageInForceIsStoredOnlyWhenItChanged)
{
    WriteLanguages({"taiwan"});
    writeBytes(FConfig, "[Config]\r\nlanguage=taiwan\r\nShowTabSheet=1\r\n");
    LanguageState::SetCurrentLanguage(QStringLiteral("taiwan"));
    const QByteArray before = readBytes(FConfig);
    // The language in force equals the stored one, so the file stays the same byte for byte.
    TLanguageMenu::SaveLanguage();
    EXPECT_EQ(readBytes(FConfig), before);

    LanguageState::SetCurrentLanguage(QString());
    TLanguageMenu::SaveLanguage();
    // An empty language is written as an empty value, and the other keys and line endings are
    // kept.
    EXPECT_EQ(readBytes(FConfig), QByteArray("[Config]\r\nlanguage=\r\nShowTabSheet=1\r\n"));
}

} // namespace
