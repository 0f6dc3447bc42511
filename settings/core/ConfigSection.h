#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

// On/off choices a form keeps for itself in section "Config" of Config.ini ("Key=1" on,
// "Key=0" off). fileName empty: the program's Config.ini.
namespace ConfigSection {

// The flag `key`; off when the file or the key is missing, or the value is not a whole number.
bool ReadFlag(const QString& key, const QString& fileName = QString());

// Writes the flags (key, on) in one save, keeping the rest of the file; false (and a queued
// error report) when the file cannot be written.
bool WriteFlags(std::initializer_list<std::pair<QString, bool>> flags, const QString& fileName = QString());

} // namespace ConfigSection
