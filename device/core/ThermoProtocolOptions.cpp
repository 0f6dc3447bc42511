// The parts of the thermometer protocol that store into the options. They take the options
// object from their caller (a form that holds the shared one) and never look it up.

#include "device/core/ThermoProtocol.h"
#include "settings/core/Option.h"

namespace ThermoProtocol {

void ApplyThermoSettings(const TThermoSettings& settings, TOption& option)
{
    option.SetMachineMode(settings.MachineMode);
    option.SetMachineMeasureMode(settings.MachineMeasureMode);
    if (settings.MachineHighTempAlarm)
        option.SetMachineHighTempAlarm(*settings.MachineHighTempAlarm);
    if (settings.MachineLowTempAlarm)
        option.SetMachineLowTempAlarm(*settings.MachineLowTempAlarm);
    if (settings.MachineEmissivity)
        option.SetMachineEmissivity(*settings.MachineEmissivity);
}

void ParseAta(const QString& segment, TOption& option)
{
    ApplyThermoSettings(ParseAtaSettings(segment), option);
}

} // namespace ThermoProtocol
