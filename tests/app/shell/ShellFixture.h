#pragma once

#include "app/shell/frmMain.h"
#include "common/AppPaths.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"

#include <QAction>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// What the main window's tests share: Config.ini and an empty language folder in a temporary
// folder, an English system, message boxes answered OK and kept in FMessages, the file dialog
// answering FChosenFile (none unless a test chooses one), the options in Celsius, and the main
// window made on first use. A test class that sets more up undoes its own part in its TearDown
// before it calls this one.
class TShellFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FConfig = FDir.filePath(QStringLiteral("Config.ini"));
        AppPaths::SetConfigFileOverride(FConfig);
        QDir(FDir.path()).mkdir(QStringLiteral("language"));
        AppPaths::SetLanguageDirsOverride({FDir.filePath(QStringLiteral("language"))});
        LanguageState::DoneLanguageState();
        TPublicHelper::SetSystemLocaleName(QStringLiteral("en_US"));
        TPublicHelper::SetMessageBoxAnswerer([this](const QString& text, const QString&, int) {
            FMessages << text;
            return int(TPublicHelper::IDOK);
        });
        TfrmMain::SetFileDialog([this](QWidget*, bool, const QString&, const QString&) { return FChosenFile; });
        FOption = TOption::Create();
        FOption->SetTempUnit(TTempUnit::Celsius);
    }

    void TearDown() override
    {
        FMain.reset();
        TfrmMain::SetFileDialog({});
        TPublicHelper::SetMessageBoxAnswerer({});
        TPublicHelper::SetSystemLocaleName(QString());
        if (FOption) {
            FOption->SetTempUnit(TTempUnit::Celsius);
            FOption->Release();
            FOption = nullptr;
        }
        LanguageState::DoneLanguageState();
        AppPaths::SetLanguageDirsOverride({});
        AppPaths::SetConfigFileOverride(QString());
    }

    TfrmMain& Main()
    {
        if (!FMain)
            FMain.reset(TfrmBase::Create<TfrmMain>(nullptr));
        return *FMain;
    }

    void Run(const char* action) { Main().Action(QString::fromLatin1(action))->trigger(); }

    QTemporaryDir FDir;
    QString FConfig;
    QString FChosenFile;
    TOption* FOption = nullptr;
    QStringList FMessages;
    std::unique_ptr<TfrmMain> FMain;
};
