/*
 * Keeps two copies of the port mapping: FOriginal, as read or as last marked saved, and FMapping,
 * which Assign and Unassign edit. ApplyTo compares them number by number and rewrites only the
 * lines of differing numbers in an ini held in memory, and Save wraps that in reading and writing
 * the file. Reversed swaps the two copies, so saving it restores what a save of this one changed.
 */
#include "device/core/ComPortAssignments.h"

#include "settings/core/IniFile.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

TComPortAssignments::TComPortAssignments(const TComPortMap::TMapping& mapping) : FOriginal(mapping), FMapping(mapping)
{
}

TComPortAssignments TComPortAssignments::FromFile(const QString& iniFile)
{
    return TComPortAssignments(TComPortMap::ReadMapping(TIniFile(iniFile)));
}

int TComPortAssignments::NumberOf(const QString& device) const
{
    if (device.isEmpty())
        return 0;
    // A path that does not exist gives an empty canonical path, and then only an exact string
    // match counts.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    for (auto it = FMapping.constBegin(); it != FMapping.constEnd(); ++it)
        if (it.value() == device || (!canonical.isEmpty() && QFileInfo(it.value()).canonicalFilePath() == canonical))
            return it.key();
    return 0;
}

bool TComPortAssignments::Assign(int number, const QString& path)
{
    // The file keeps no blanks around a value.
    const QString device = path.trimmed();
    if (number <= 0 || device.isEmpty() || device.contains(QChar(0)) || device.contains(QLatin1Char('\n'))
        || device.contains(QLatin1Char('\r')))
        return false;
    // Each pass removes the first other number that still holds the device. E.g. with COM9 and
    // COM20 both on one link, Assign(5, link) drops 9, then 20, then maps 5.
    for (int other = NumberOf(device); other != 0 && other != number; other = NumberOf(device))
        FMapping.remove(other);
    FMapping.insert(number, device);
    return true;
}

TComPortAssignments TComPortAssignments::Reversed() const
{
    TComPortAssignments reversed(FMapping);
    reversed.FMapping = FOriginal;
    return reversed;
}

void TComPortAssignments::Unassign(int number)
{
    FMapping.remove(number);
}

void TComPortAssignments::ApplyTo(TIniFile& ini) const
{
    // value() gives an empty string for a missing number, so the first loop catches removed
    // numbers and the second catches added ones; both catch a changed device.
    QSet<int> changed;
    for (auto it = FOriginal.constBegin(); it != FOriginal.constEnd(); ++it)
        if (FMapping.value(it.key()) != it.value())
            changed.insert(it.key());
    for (auto it = FMapping.constBegin(); it != FMapping.constEnd(); ++it)
        if (FOriginal.value(it.key()) != it.value())
            changed.insert(it.key());
    if (changed.isEmpty())
        return;
    // Every spelling of a changed number's key goes ("COM9", "com9", "COM09"), then its new line.
    for (const auto& [key, value] : ini.ReadSectionValues(TComPortMap::MappingSection()))
        if (changed.contains(TComPortMap::ComNumber(key)))
            ini.DeleteKey(TComPortMap::MappingSection(), key);
    // QSet has no order, so sorting writes the new lines in number order.
    QList<int> numbers(changed.cbegin(), changed.cend());
    std::sort(numbers.begin(), numbers.end());
    for (int number : numbers)
        if (FMapping.contains(number))
            ini.WriteString(TComPortMap::MappingSection(), TComPortMap::ComName(number), FMapping.value(number));
}

void TComPortAssignments::Save(const QString& iniFile) const
{
    if (!Changed())
        return;
    TIniFile ini(iniFile);
    ApplyTo(ini);
    // ApplyTo may find only lines already as they should be, and then the file is not rewritten.
    if (ini.Modified())
        ini.UpdateFile();
}
