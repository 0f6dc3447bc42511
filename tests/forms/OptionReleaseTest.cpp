// Forms and helpers give the options back from destructors, where a refused save of
// Config.ini cannot be thrown: it must reach the general error handler instead.

#include "FormTestForms.h"
#include "common/AppPaths.h"
#include "common/ErrorReports.h"
#include "localization/core/LanguageOptionAccess.h"
#include "localization/ui/LanguageHelper.h"
#include "localization/ui/LanguageTestEnv.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

TEST(OptionRelease, ARefusedSaveOnReleaseIsQueuedForTheErrorHandler)
{
    struct TCase
    {
        const char* Name;
        // Takes the options, points Config.ini at an unwritable place, then gives them back.
        std::function<void(const std::function<void()>& blockConfig)> Run;
    };
    const TCase cases[] = {
        {"the data view's destroy handler",
         [](const std::function<void()>& blockConfig) {
             std::unique_ptr<TfrmProbe> view(TfrmBase::Create<TfrmProbe>(nullptr));
             ASSERT_NE(view->GetSharedOption(), nullptr);
             blockConfig();
             EXPECT_NO_THROW(view.reset());
         }},
        {"the language helper",
         [](const std::function<void()>& blockConfig) {
             auto helper = std::make_unique<TLanguageHelper>();
             ASSERT_NE(helper->Option(), nullptr);
             blockConfig();
             EXPECT_NO_THROW(helper.reset());
         }},
        {"a release on its own",
         [](const std::function<void()>& blockConfig) {
             TOption* option = LanguageOptionAccess::Acquire();
             blockConfig();
             EXPECT_NO_THROW(LanguageOptionAccess::Release(option));
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLanguageTestEnv env({}, false);
        // Unwritable: the folder of Config.ini is a regular file.
        const QString blocker = env.LanguageDir() + QStringLiteral("/blocker");
        env.WriteFile(blocker, "not a folder");
        const QString unwritable = blocker + QStringLiteral("/Config.ini");
        ErrorReports::TakeAll();
        c.Run([&] { AppPaths::SetConfigFileOverride(unwritable); });
        EXPECT_EQ(ErrorReports::TakeAll(), QStringList{"Unable to write to " + unwritable});
    }
}
