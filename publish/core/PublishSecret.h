#pragma once

#include <QString>

// The broker's password for the command line, which never takes it as an argument: from a file
// only its owner may read, or from the environment.
namespace PublishSecret {

// The environment variable that may hold the password.
inline const char* const PasswordVariable = "IRTHERMO_MQTT_PASSWORD";

// The password in the first line of `path` (its line end dropped). False, with a message that
// names the file and never its content, when the file cannot be read, is not a plain file, is
// empty, or may be read by the group or by others (the message says how to fix it).
bool ReadPasswordFile(const QString& path, QString& password, QString& error);

// The command line's password: from `file` when one is given, else from `environment` (the
// value of PasswordVariable, empty when unset). False, with error, when the file is refused.
bool CommandLinePassword(const QString& file, const QString& environment, QString& password, QString& error);

} // namespace PublishSecret
