#pragma once

#include "settings/core/PublishSettings.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

// The options of `irthermo-cli record` that publish its readings to an MQTT broker:
//   --publish mqtt://host[:port]/prefix (mqtts:// for TLS)  --station NAME  --label TEXT
//   --ca FILE  --cert FILE  --key FILE  --user NAME  --password-file FILE
// The password never comes from the command line: from --password-file (a file only its owner
// may read) or the environment (IRTHERMO_MQTT_PASSWORD).
namespace PublishOptions {

// What the command line asked for; Enabled is false without --publish.
struct TPublishArgs
{
    bool Enabled = false;
    TPublishSettings Settings;
    QString Password;
    QString Label;
};

// The names of the options above, each taking a value.
QStringList Names();

// False, with a line on err that does not repeat it, when an argument tries to give a password
// ("--password", "--password=…", "--pass…").
bool RefusePasswordArguments(const char* command, const QStringList& args, QTextStream& err);

// Reads the options from values (see DeviceCommon::ParseOptions). defaultLabel names the port
// ("COM3"), environmentPassword is the variable's value. False, with a line on err, when they do
// not make sense (exit code in exitCode: CliExit::Usage for the command line, CliExit::Failed for
// a password file that is refused).
bool Parse(const char* command, const QMap<QString, QString>& values, const QString& defaultLabel,
           const QString& environmentPassword, TPublishArgs& publish, int& exitCode, QTextStream& err);

// "mqtt://host:port/prefix" of the settings, for what the command says (never a password).
QString Address(const TPublishSettings& settings);

} // namespace PublishOptions
