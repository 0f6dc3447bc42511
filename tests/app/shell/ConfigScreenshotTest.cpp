#include "app/shell/frmConfig.h"
#include "common/AppPaths.h"
#include "localization/core/LanguageResource.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Renders every page of the configuration dialog for a person to look at. Runs only when
// IRT_SCREENSHOT_DIR names a folder; IRT_SCREENSHOT_LANGUAGE picks a language file of the
// source tree's "language" folder (English without it).
TEST(ConfigScreenshot, EveryPage)
{
    const QString dir = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set IRT_SCREENSHOT_DIR to write the screenshots";
    QDir().mkpath(dir);
    const QString language = qEnvironmentVariable("IRT_SCREENSHOT_LANGUAGE");
    QTemporaryDir config; // the options are written to a Config.ini of the run
    AppPaths::SetConfigFileOverride(config.filePath(QStringLiteral("Config.ini")));
    AppPaths::SetLanguageDirsOverride({QStringLiteral(IRT_SOURCE_DIR "/language")});
    LanguageState::DoneLanguageState();
    LanguageState::SetCurrentLanguage(language);

    std::unique_ptr<TfrmConfig> form(TfrmBase::Create<TfrmConfig>(nullptr));
    form->show();
    auto* pages = form->findChild<QTabWidget*>(QStringLiteral("pcOption"));
    ASSERT_NE(pages, nullptr);
    const QString suffix = language.isEmpty() ? QStringLiteral("english") : language;
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        for (int k = 0; k < 10; ++k)
            QApplication::processEvents();
        const QPixmap shot = form->grab();
        ASSERT_TRUE(shot.save(dir + QStringLiteral("/config-%1-%2.png").arg(suffix).arg(i)));
    }
    form.reset();
    LanguageState::DoneLanguageState();
    AppPaths::SetLanguageDirsOverride({});
    AppPaths::SetConfigFileOverride(QString());
}
