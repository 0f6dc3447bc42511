// The parts of the thermometer protocol that read or store the shared options.

#include "device/ThermoProtocol.h"

#include "settings/Option.h"

namespace {

// The options object lives until the process ends. The protocol keeps it for the whole run
// instead of taking and releasing it per reply: every release writes Config.ini, and an "ATA"
// reply arrives once a second while measuring. The settings reach the file with the next
// release by any other user (a form closing, the configuration dialog's OK).
TOption& SharedOption()
{
    static TOption* option = TOption::Create();
    return *option;
}

} // namespace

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

void ParseAta(const QString& segment)
{
    ApplyThermoSettings(ParseAtaSettings(segment), SharedOption());
}

TFormattedReading FormatReading(int raw)
{
    return FormatReading(raw, SharedOption().TempUnit());
}
