// The parts of the thermometer protocol that read or store the shared options.

#include "device/core/ThermoProtocol.h"

#include "settings/core/Option.h"

namespace {

// The protocol does not take and release the options per reply: every release writes
// Config.ini, and an "ATA" reply arrives once a second while measuring. It looks the live
// object up instead (made when there is none), so it never holds on to one that the registry
// has destroyed and made anew. The settings reach the file with the next release by any other
// user (a form closing, the configuration dialog's OK).
TOption& SharedOption()
{
    return *TSingletonObject::GetInstance<TOption>(faNone);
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
