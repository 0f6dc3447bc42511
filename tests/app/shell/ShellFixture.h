#pragma once

#include "app/shell/frmMain.h"
#include "common/AppPaths.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"
#include "support/FakeDialogs.h"

#include <QAction>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

// What the main window's tests share: Config.ini and an empty language folder in a temporary
// folder, an English system, the options in Celsius, and the main window made on first use
// with the fake dialogs FDialogs: message boxes answered OK and kept in FMessages, the file
// dialog answering FChosenFile (none unless a test chooses one). A test class that sets more up undoes its own part in its TearDown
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
        FDialogs->OnMessage = [this](const QString& text, const QString&, int) {
            FMessages << text;
            return int(TPublicHelper::IDOK);
        };
        SetFileDialog([this](QWidget*, bool, const QString&, const QString&) { return FChosenFile; });
        FOption = TOption::Create();
        FOption->SetTempUnit(TTempUnit::Celsius);
    }

    void TearDown() override
    {
        FMain.reset();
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
        if (!FMain) {
            FMain.reset(TfrmBase::Create<TfrmMain>(nullptr, nullptr, FDialogs));
            for (const auto& [name, formClass] : FFormClasses)
                FMain->SetFormClass(name, formClass);
        }
        return *FMain;
    }

    // The window's form class of name, now or once it is made.
    void SetFormClass(const QString& name, const TfrmBase::TFormClass& formClass)
    {
        FFormClasses[name] = formClass;
        if (FMain)
            FMain->SetFormClass(name, formClass);
    }

    // The file dialog's answer from its kind (save or open), filter and starting folder.
    void SetFileDialog(const std::function<QString(QWidget*, bool, const QString&, const QString&)>& answer)
    {
        FDialogs->OnFile = [answer](QWidget* parent, const TUserDialogs::TFileRequest& request) {
            return answer(parent, request.Save, request.Filter, request.Folder);
        };
    }

    void Run(const char* action) { Main().Action(QString::fromLatin1(action))->trigger(); }

    std::shared_ptr<TFakeDialogs> FDialogs = TFakeDialogs::Make();
    std::map<QString, TfrmBase::TFormClass> FFormClasses;
    QTemporaryDir FDir;
    QString FConfig;
    QString FChosenFile;
    TOption* FOption = nullptr;
    QStringList FMessages;
    std::unique_ptr<TfrmMain> FMain;
};

// What the child program of a kill test sets up before its window: the journal folder and
// Config.ini its parent named in the environment variables journalVariable and configVariable,
// an empty language folder, message boxes written to standard error and answered OK, and the
// options of a measurement on port: every 2 s, polling on, no sound, Celsius.
struct TKilledChildSetup
{
    TKilledChildSetup(const char* journalVariable, const char* configVariable, int port)
    {
        AppPaths::SetJournalDirOverride(qEnvironmentVariable(journalVariable));
        AppPaths::SetConfigFileOverride(qEnvironmentVariable(configVariable));
        AppPaths::SetLanguageDirsOverride({Languages.path()});
        // Made once the paths are set: the options are read from the parent's Config.ini.
        Option = TOption::Create();
        Dialogs->OnMessage = [](const QString& text, const QString&, int) {
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
            return int(TPublicHelper::IDOK);
        };
        Option->SetSerialPort(port);
        Option->SetSampleInterval(2000);
        Option->SetDontAta(false);
        Option->SetAlarmSound(false);
        Option->SetTempUnit(TTempUnit::Celsius);
    }

    QTemporaryDir Languages;
    std::shared_ptr<TFakeDialogs> Dialogs = TFakeDialogs::Make();
    TOption* Option = nullptr;
};
