/*
 * Tests TLanguageHelper, which writes the texts of one section of a language file onto a form's
 * components, and the form lookup GetLanguages. Each test first builds a TLanguageTestEnv, which
 * points the language folder and Config.ini at a temporary folder and resets the language state.
 * It then selects a language through LanguageState and creates a TfrmLangTest. Creating the form
 * applies the language, so the checks read texts, tooltips, tab texts and fonts straight back from
 * the widgets.
 */
#include "localization/ui/LanguageHelper.h"

#include "localization/ui/LanguageTestEnv.h"
#include "localization/ui/LanguageTestForm.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The form is created without an owner, so the unique_ptr is its only owner and deletes it at the
// end of each test or loop pass.
std::unique_ptr<TfrmLangTest> MakeForm()
{
    return std::unique_ptr<TfrmLangTest>(TfrmBase::Create<TfrmLangTest>(nullptr));
}

TEST(LanguageApplyTest, WritesEveryComponentTextAndSkipsWhatIsNotOne)
{
    TLanguageTestEnv env;
    LanguageState::SetCurrentLanguage(QStringLiteral("testlang"));
    auto form = MakeForm(); // creation runs LoadLanguage
    TfrmLangTest* f = form.get();
    ASSERT_TRUE(f->GetLanguageHelper()->Applied());

    struct Case
    {
        const char* what;
        std::function<QString()> actual;
        QString expected;
    };
    // Each lambda reads its text when the row is checked. It captures the raw form pointer, which
    // stays valid while form holds the object.
    const Case cases[] = {
        {"form Caption", [f] { return f->windowTitle(); }, "Test Window"},
        {"button Caption", [f] { return f->btnSave->text(); }, "Save it"},
        {"names in other letter case", [f] { return f->btnCancel->text(); }, "Cancel it"},
        {"label Caption", [f] { return f->lblName->text(); }, "Name:"},
        {"label Hint", [f] { return f->lblName->toolTip(); }, "The name"},
        {"action Caption", [f] { return f->actClose->text(); }, "Close it"},
        {"action Hint", [f] { return f->actClose->toolTip(); }, "Closes the form"},
        {"tab page Caption", [f] { return f->pcOption->tabText(1); }, "Alarms"},
        {"path through the tab control", [f] { return f->pcOption->tabText(0); }, "General page"},
        {"group box Caption", [f] { return f->grpPort->title(); }, "Port group"},
        {"check box Caption", [f] { return f->chkSound->text(); }, "Sound on"},
        {"menu Caption", [f] { return f->mniFile->title(); }, "File menu"},
        {"edit Text", [f] { return f->edtCompany->text(); }, "ACME"},
        {"\"=\" inside the value", [f] { return f->lblEquals->text(); }, "a=b"},
        {"trimmed and unquoted", [f] { return f->lblTrim->text(); }, "Trimmed"},
        {"empty value skipped", [f] { return f->lblNote->text(); }, "Note"},
        {"Message./MESSAGE. keys never applied", [f] { return f->lblMessage->text(); }, "A label named Message"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual(), c.expected) << c.what;
    // Only text properties are written. Boolean and font entries must not change Enabled or the
    // font family, and the label named Message gets no window title from a Message. key.
    EXPECT_TRUE(f->btnSave->isEnabled()) << "a Boolean property is not text";
    EXPECT_NE(f->lblName->font().family(), QStringLiteral("Arial")) << "a font property is not text";
    EXPECT_EQ(f->lblMessage->windowTitle(), QString());
}

// Each row writes at most one language file, "other", into an empty folder. Apply must return
// false and leave Applied false. The built-in caption and the font must stay as they were.
TEST(LanguageApplyTest, NothingToApplyLeavesTheFormAlone)
{
    struct Case
    {
        const char* what;
        const char* language; // written as the file "other"; nullptr: no language selected
    };
    const Case cases[] = {
        {"no language selected", nullptr},
        {"no section for the form", "[PUBLIC]\nMessage.MessageBoxTitle=T\n"},
        {"section name in other letter case", "[tfrmlangtest]\nCaption=lower\n"},
        {"empty section", "[TfrmLangTest]\n[PUBLIC]\nx=y\n"},
    };
    for (const Case& c : cases) {
        // A fresh environment per row resets the language state when it is built and destroyed, so
        // one row's selection cannot leak into the next.
        TLanguageTestEnv env({}, false);
        if (c.language) {
            env.WriteLanguage(QStringLiteral("other"), c.language);
            LanguageState::SetCurrentLanguage(QStringLiteral("other"));
            ASSERT_EQ(LanguageState::CurrentLanguage(), QStringLiteral("other"));
        }
        auto form = MakeForm();
        const QFont before = form->font();
        EXPECT_FALSE(form->GetLanguageHelper()->Apply()) << c.what;
        EXPECT_FALSE(form->GetLanguageHelper()->Applied()) << c.what;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Built-in caption")) << c.what;
        EXPECT_EQ(form->font(), before) << c.what;
    }
}

// LanguageFont maps a language name to a charset and a face. The three CJK languages have their
// own, while "testlang" gets charset 1 and the face "system". Applying the language sets that face
// on the form at 9 points, and the form's controls inherit it.
TEST(LanguageApplyTest, FontFollowsTheLanguage)
{
    struct Case
    {
        const char* language;
        int charset;
        QString face;
    };
    const Case cases[] = {
        {"chinese", 134, QStringLiteral("宋体")},
        {"taiwan", 136, QStringLiteral("新细明体")},
        {"japan", 128, QStringLiteral("ＭＳ ゴシック")},
        {"testlang", 1, QStringLiteral("system")},
    };
    TLanguageTestEnv env;
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.language);
        EXPECT_EQ(TLanguageHelper::LanguageFont(name).Charset, c.charset) << c.language;
        EXPECT_EQ(TLanguageHelper::LanguageFont(name).Face, c.face) << c.language;
        LanguageState::SetCurrentLanguage(name);
        auto form = MakeForm();
        EXPECT_TRUE(form->GetLanguageHelper()->Applied()) << c.language;
        EXPECT_EQ(form->font().family(), c.face) << c.language;
        EXPECT_EQ(form->font().pointSize(), 9) << c.language;
        EXPECT_EQ(form->btnSave->font().pointSize(), 9) << "controls follow the form's font";
    }
    // Names are looked up exactly: "japanese" gives the same charset as "japan", while "Chinese"
    // with a capital letter gets the fallback charset.
    EXPECT_EQ(TLanguageHelper::LanguageFont(QStringLiteral("japanese")).Charset, 128);
    EXPECT_EQ(TLanguageHelper::LanguageFont(QStringLiteral("Chinese")).Charset, 1); // names compare exactly
}

// A helper driven by hand onto a plain QWidget still writes the section's caption. The font is
// changed only on business forms, so the plain widget keeps its font.
TEST(LanguageApplyTest, OnlyBusinessFormsGetTheLanguageFont)
{
    TLanguageTestEnv env;
    LanguageState::SetCurrentLanguage(QStringLiteral("chinese"));
    QWidget plain;
    plain.setWindowTitle(QStringLiteral("plain"));
    const QFont before = plain.font();
    TLanguageHelper helper;
    helper.SetResource(&LanguageState::GetLanguageResource());
    helper.SetComponent(&plain);
    helper.SetSectionName(QStringLiteral("TfrmLangTest"));
    EXPECT_TRUE(helper.Apply());
    EXPECT_EQ(plain.windowTitle(), QStringLiteral("测试窗口"));
    EXPECT_EQ(plain.font(), before);
}

// Section() is looked up again on each call. It is null without a resource or a selected language.
// It follows a language change made without telling the helper and a new section name, and it
// becomes null once the language is cleared.
TEST(LanguageApplyTest, SectionFollowsReloadsAndComponentChanges)
{
    TLanguageTestEnv env;
    TLanguageHelper helper;
    EXPECT_EQ(helper.Section(), nullptr); // no resource
    helper.SetResource(&LanguageState::GetLanguageResource());
    QWidget component;
    helper.SetComponent(&component);
    EXPECT_EQ(helper.SectionName(), QStringLiteral("QWidget"));
    helper.SetSectionName(QStringLiteral("TfrmLangTest"));
    EXPECT_EQ(helper.Section(), nullptr); // no language yet

    LanguageState::SetCurrentLanguage(QStringLiteral("chinese"));
    ASSERT_NE(helper.Section(), nullptr);
    EXPECT_EQ(helper.Section()->Value(QStringLiteral("Caption")), QStringLiteral("测试窗口"));
    LanguageState::SetCurrentLanguage(QStringLiteral("taiwan")); // nothing is said to the helper
    ASSERT_NE(helper.Section(), nullptr);
    EXPECT_EQ(helper.Section()->Value(QStringLiteral("Caption")), QStringLiteral("測試視窗"));
    helper.SetSectionName(QStringLiteral("PUBLIC"));
    ASSERT_NE(helper.Section(), nullptr);
    EXPECT_EQ(helper.Section()->Count(), 0);
    LanguageState::SetCurrentLanguage(QString());
    EXPECT_EQ(helper.Section(), nullptr);
}

// GetLanguages returns the value under the key in the form's section, or the default. With no
// language selected it returns the default even for a translated key. The written file also holds
// a line with an empty key ("=orphan"); the empty-key row shows that value is never returned.
TEST(LanguageLookupTest, GetLanguagesFallsBackToTheDefault)
{
    TLanguageTestEnv env({}, false);
    env.WriteLanguage(QStringLiteral("lookup"), "[TfrmLangTest]\nString.Title=Translated\nMessage.Empty=\n=orphan\n");
    auto english = MakeForm();
    EXPECT_EQ(english->GetLanguages(QStringLiteral("String.Title"), QStringLiteral("Title")), QStringLiteral("Title"));
    LanguageState::SetCurrentLanguage(QStringLiteral("lookup"));
    auto form = MakeForm();
    struct Case
    {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"String.Title", "Translated"},
        {"string.title", "Default"}, // keys compare exactly
        {"Missing", "Default"},
        {"Message.Empty", ""}, // present with an empty value
        {"", "Default"},       // an empty key always gives the default
    };
    for (const Case& c : cases)
        EXPECT_EQ(form->GetLanguages(QString::fromLatin1(c.key), QStringLiteral("Default")),
                  QString::fromLatin1(c.expected))
            << c.key;
}

} // namespace
