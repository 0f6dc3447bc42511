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

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Options in a Config.ini of a fresh folder FDir, Celsius, "." as decimal point. Message boxes
// do not show: their texts and flags are kept in FMessages and FFlags, and they answer FAnswer.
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
        TPublicHelper::SetMessageBoxAnswerer([this](const QString& text, const QString&, int flags) {
            FMessages << text;
            FFlags << flags;
            return FAnswer;
        });
    }

    void TearDown() override
    {
        TPublicHelper::SetMessageBoxAnswerer({});
        TfrmDataView::SetFileChooser({});
        TPublicHelper::SetNumberSeparators(".", ",");
        if (FOption)
            FOption->Release();
        AppPaths::SetConfigFileOverride(QString());
    }

    QTemporaryDir FDir;
    TOption* FOption = nullptr;
    QStringList FMessages;
    QList<int> FFlags;
    int FAnswer = TPublicHelper::IDOK;
};
