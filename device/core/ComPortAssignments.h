#pragma once

#include "device/core/ComPortMap.h"

#include <QString>

class TIniFile;

// The user's own COM numbers (section "SerialPorts" of Config.ini, see TComPortMap) as the port
// set-up edits them: a copy in memory that Assign and Unassign change, and Save writes back.
//
// Save writes only what changed since the copy was made: the lines of a number that was
// unassigned or given another device go, a number assigned gets one line "COM<n>=<device>", and
// every other line of the file stays as it is (also lines the mapping ignores). Exactly what
// TComPortMap::ReadMapping reads back.
class TComPortAssignments
{
public:
    explicit TComPortAssignments(const TComPortMap::TMapping& mapping = {});
    // The mapping of section "SerialPorts" of iniFile.
    static TComPortAssignments FromFile(const QString& iniFile);

    const TComPortMap::TMapping& Mapping() const { return FMapping; }
    // The number mapped to device (the same path, or the same device once links are resolved);
    // 0 when none.
    int NumberOf(const QString& device) const;
    // The device mapped to number; empty when none.
    QString DeviceOf(int number) const { return FMapping.value(number); }

    // COM<number> becomes device: a device it had goes, and so does another number of the same
    // device (one device, one number). False, changing nothing, for a number below 1 or a device
    // that is empty or holds a NUL character or a line break.
    bool Assign(int number, const QString& device);
    // COM<number> has no device of its own any more.
    void Unassign(int number);
    // True when the mapping differs from the one it was made with.
    bool Changed() const { return FMapping != FOriginal; }
    // The mapping as saved: Changed() is false until the next edit.
    void MarkSaved() { FOriginal = FMapping; }
    // The edits the other way round: saving them undoes a Save of these.
    TComPortAssignments Reversed() const;

    // The changes into section "SerialPorts" of ini (in memory).
    void ApplyTo(TIniFile& ini) const;
    // The changes into iniFile, which is written only when there are any. Throws
    // EIniFileException when it cannot be written (the file then stays as it was).
    void Save(const QString& iniFile) const;

private:
    TComPortMap::TMapping FOriginal;
    TComPortMap::TMapping FMapping;
};
