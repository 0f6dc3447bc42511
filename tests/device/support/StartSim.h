#pragma once

#include "support/SimulatorProcess.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace DeviceTests {

// A running simulator with COM<port> mapped to its link; null (and the test marked failed)
// when it does not start.
inline std::unique_ptr<TSimulatorProcess> StartSimOn(int port, const QStringList& options = {})
{
    auto sim = std::make_unique<TSimulatorProcess>(options);
    if (!sim->Start()) {
        ADD_FAILURE() << sim->Error().toStdString();
        return nullptr;
    }
    sim->MapComPort(port);
    return sim;
}

} // namespace DeviceTests
