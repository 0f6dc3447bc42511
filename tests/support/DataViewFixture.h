#pragma once

// The set-up the data view tests share. Header only and for GUI tests: the core tests'
// support library never compiles it.
#ifndef IRT_TEST_GUI
#error "DataViewFixture.h is for the GUI tests"
#endif

#include "common/AppPaths.h"
#include "data/ui/frmDataView.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"
#include "support/FakeDialogs.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Options in a Config.ini of a fresh folder FDir, Celsius, "." as decimal point. The views
// under test get the fake dialogs FDialogs (MakeForm): message boxes do not show, their texts
// and flags are kept in FMessages and FFlags, and they answer FAnswer.
class TDataViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        AppPaths::SetConfigFileOverride(FDir.filePath("Config.ini"));
        FOption = TOption::Create();
        FOption->SetTempUnit(TTempUnit::Celsius);
        TPublicHelper::SetNumberSeparators(".", ",");
        FDialogs->OnMessage = [this](const QString& text, const QString&, int flags) {
            FMessages << text;
            FFlags << flags;
            return FAnswer;
        };
    }

    void TearDown() override
    {
        TPublicHelper::SetNumberSeparators(".", ",");
        if (FOption)
            FOption->Release();
        AppPaths::SetConfigFileOverride(QString());
    }

    // A form of class T that asks FDialogs.
    template <class T = TfrmDataView>
    T* MakeForm(QWidget* owner = nullptr, QWidget* dockParent = nullptr)
    {
        return TfrmBase::Create<T>(owner, dockParent, FDialogs);
    }

    QTemporaryDir FDir;
    std::shared_ptr<TFakeDialogs> FDialogs = TFakeDialogs::Make();
    TOption* FOption = nullptr;
    QStringList FMessages;
    QList<int> FFlags;
    int FAnswer = TPublicHelper::IDOK;
};
