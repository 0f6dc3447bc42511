#pragma once

// What the tests of the thermometer forms share: a Config.ini of their own, the options set to
// known values, forms made with fake dialogs (MakeForm) whose message boxes are answered and
// recorded, a recording alarm player and simulators
// on COM42.

#include "common/AppPaths.h"
#include "device/support/StartSim.h"
#include "device/ui/support/RecordingAlarmSoundPlayer.h"
#include "forms/frmBase.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/IniFile.h"
#include "settings/core/Option.h"
#include "support/FakeDialogs.h"
#include "support/SimulatorProcess.h"

#include <QFile>
#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class TLiveFormsFixture : public ::testing::Test
{
protected:
    static constexpr int SimPort = 42;
    // The measuring timer of most tests: the cadence of a second, ten times as fast.
    static constexpr int FastTickMs = 100;

    void SetUp() override
    {
        FOption = TOption::Create();
        FOption->SetSerialPort(SimPort);
        FOption->SetSampleInterval(3000);
        FOption->SetDontAta(false);
        FOption->SetAlarmSound(false);
        FOption->SetTempUnit(TTempUnit::Celsius);
        FOption->SetLowTempAlarm(-100);
        FOption->SetHighTempAlarm(1000);
        TPublicHelper::SetNumberSeparators(QStringLiteral("."), QStringLiteral(","));
        FDialogs->OnMessage = [this](const QString& text, const QString&, int flags) {
            FMessages << text;
            FFlags << flags;
            return FAnswer;
        };
    }

    void TearDown() override
    {
        if (!FOption)
            return; // skipped before SetUp
        FOption->Release();
    }

    // A running simulator on COM42.
    std::unique_ptr<TSimulatorProcess> StartSim(const QStringList& options = {})
    {
        return DeviceTests::StartSimOn(SimPort, options);
    }

    void MapPort(int number, const QString& device)
    {
        TIniFile ini(AppPaths::ConfigFile());
        ini.WriteString(QStringLiteral("SerialPorts"), QStringLiteral("COM%1").arg(number), device);
        ini.UpdateFile();
    }

    QString WriteText(const QString& name, const QByteArray& bytes)
    {
        QString path = FConfig.Dir() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    TTemporaryConfig FConfig;
    TOption* FOption = nullptr;
    TRecordingAlarmSoundPlayer FPlayer;
    // A form of class T that asks FDialogs.
    template <class T>
    T* MakeForm()
    {
        return TfrmBase::Create<T>(nullptr, nullptr, FDialogs);
    }

    std::shared_ptr<TFakeDialogs> FDialogs = TFakeDialogs::Make();
    QStringList FMessages;
    QList<int> FFlags;
    int FAnswer = TPublicHelper::IDOK;
};
