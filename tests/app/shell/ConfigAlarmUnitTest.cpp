// The configuration dialog's alarm thresholds name their unit, which follows the unit chosen.

#include "app/shell/frmConfig.h"
#include "common/AppPaths.h"
#include "common/ErrorReports.h"
#include "localization/core/LanguageOptionAccess.h"
#include "localization/ui/LanguageTestEnv.h"
#include "settings/core/Option.h"
#include "support/FakeDialogs.h"
#include "support/TestHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Each test starts from default options and an empty error list, and the dialog is handed the fake
// dialogs for any box it raises.
class ConfigAlarmUnitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The acquire/release pair resets the shared options before any dialog reads them.
        TOption* option = LanguageOptionAccess::Acquire();
        option->SetDefaults();
        LanguageOptionAccess::Release(option);
        ErrorReports::TakeAll();
    }

    void TearDown() override
    {
        // Points Config.ini back at the environment's file, so a path chosen during one test never
        // reaches the next.
        AppPaths::SetConfigFileOverride(FEnv.ConfigFile());
        ErrorReports::TakeAll();
    }

    std::unique_ptr<TfrmConfig> Open()
    {
        return std::unique_ptr<TfrmConfig>(TfrmBase::Create<TfrmConfig>(nullptr, nullptr, FDialogs));
    }

    // Reads both unit labels, low then high; a missing label becomes "(none)", so the comparison
    // fails with a readable value.
    static QStringList Units(TfrmConfig& form)
    {
        QStringList units;
        for (const char* name : {"lblLowTempUnit", "lblHighTempUnit"}) {
            auto* label = form.findChild<QLabel*>(QLatin1String(name));
            units << (label ? label->text() : QStringLiteral("(none)"));
        }
        return units;
    }

    TLanguageTestEnv FEnv{{}, false};
    std::shared_ptr<TFakeDialogs> FDialogs = TFakeDialogs::Make();
};

} // namespace

TEST_F(ConfigAlarmUnitTest, TheThresholdsShowTheUnitChosenInTheDialog)
{
    // c is the sign expected for the default unit; f is the sign expected after rbtnTempUnit1 or a
    // stored Fahrenheit unit.
    const QString c = QStringLiteral("\u2103");
    const QString f = QStringLiteral("\u2109");
    auto form = Open();
    EXPECT_EQ(Units(*form), QStringList({c, c}));
    // Beside their fields, on the thresholds' page.
    auto* pages = form->findChild<QTabWidget*>(QStringLiteral("pcOption"));
    ASSERT_NE(pages, nullptr);
    pages->setCurrentWidget(form->findChild<QWidget*>(QStringLiteral("tabPCSoftware")));
    // The form is shown on the thresholds' page, so that isVisible and the laid-out geometry mean
    // something.
    form->show();
    auto* edit = form->findChild<QLineEdit*>(QStringLiteral("edtLowTempAlarm"));
    auto* unit = form->findChild<QLabel*>(QStringLiteral("lblLowTempUnit"));
    ASSERT_TRUE(edit && unit);
    EXPECT_TRUE(unit->isVisible());
    // The label starts right of the field, and the two centres are less than one field height
    // apart, so the label sits on the field's row.
    EXPECT_GE(unit->geometry().left(), edit->geometry().right());
    EXPECT_LT(std::abs(unit->geometry().center().y() - edit->geometry().center().y()), edit->height());

    form->findChild<QRadioButton*>(QStringLiteral("rbtnTempUnit1"))->click();
    EXPECT_EQ(Units(*form), QStringList({f, f}));
    form->findChild<QRadioButton*>(QStringLiteral("rbtnTempUnit0"))->click();
    EXPECT_EQ(Units(*form), QStringList({c, c}));
    // The first dialog is destroyed, so the second one reads the stored unit afresh.
    form.reset();

    // Stored in Fahrenheit: it opens so.
    // The shared object lives for the process; taken without a release, as the dialog's tests do.
    TOption::Create()->SetTempUnit(TTempUnit::Fahrenheit);
    auto again = Open();
    EXPECT_EQ(Units(*again), QStringList({f, f}));
}
