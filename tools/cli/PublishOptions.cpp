/*
 * Turns the publishing options of a command line into a TPublishArgs. RefusePasswordArguments runs
 * on the raw arguments, before any option parsing, so that an attempt to give a password on the
 * command line meets its own refusal. Parse then checks the options against each other, fills the
 * broker settings from the --publish URL and the other options, and gets the password from a file
 * or from the environment value it is handed. Names lists every option Parse reads; callers accept
 * exactly these, and Parse refuses any of them given without --publish.
 */
#include "PublishOptions.h"

#include "CliCommand.h"
#include "publish/core/MqttLayout.h"
#include "publish/core/PublishSecret.h"

#include <QUrl>

namespace PublishOptions {

QStringList Names()
{
    // RunRecord declares these as value options and copies only these into the map it hands to
    // Parse, so a new publishing option must be listed here too.
    return {"--publish", "--station", "--label", "--ca", "--cert", "--key", "--user", "--password-file"};
}

bool RefusePasswordArguments(const char* command, const QStringList& args, QTextStream& err)
{
    for (const QString& arg : args) {
        // The part before '=' is the option's name, so "--password=x", "--password x" and
        // "--passphrase" are all refused; an argument without '=' is compared whole. The message
        // never echoes the argument.
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        if (name.startsWith(QLatin1String("--pass")) && name != QLatin1String("--password-file")) {
            err << "irthermo-cli " << command << ": a password is never given on the command line; put it in a file "
                << "only you may read (--password-file FILE) or in " << PublishSecret::PasswordVariable << "\n";
            return false;
        }
    }
    return true;
}

QString Address(const TPublishSettings& settings)
{
    return QStringLiteral("%1://%2:%3/%4")
        .arg(settings.Tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), settings.Host)
        .arg(settings.Port)
        .arg(settings.Prefix);
}

bool Parse(const char* command, const QMap<QString, QString>& values, const QString& defaultLabel,
           const QString& environmentPassword, TPublishArgs& publish, int& exitCode, QTextStream& err)
{
    // Every refusal below returns with Usage; only the password step switches to Failed, and only
    // success sets Ok.
    exitCode = CliExit::Usage;
    const auto refuse = [&](const QString& text) {
        err << "irthermo-cli " << command << ": " << text << "\n";
        return false;
    };
    // Reset first so nothing from an earlier call survives; without --publish, Enabled stays
    // false.
    publish = TPublishArgs{};
    if (!values.contains(QStringLiteral("--publish"))) {
        // Names() also holds --publish, but it is absent here, so only the other options can
        // match.
        for (const QString& name : Names())
            if (values.contains(name))
                return refuse(QStringLiteral("%1 needs --publish mqtt://host/prefix").arg(name));
        return true;
    }
    // StrictMode makes a malformed address fail isValid() below instead of being repaired.
    const QUrl url(values.value(QStringLiteral("--publish")), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Checked before validity so that an address carrying a password gets this message and not the
    // generic one.
    if (!url.password().isEmpty())
        return refuse(QStringLiteral("--publish: the address holds a password; put it in a file only you may read "
                                     "(--password-file FILE) or in %1")
                          .arg(QLatin1String(PublishSecret::PasswordVariable)));
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")) || url.host().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return refuse(QStringLiteral("--publish needs an address such as mqtt://broker.local/irthermo or "
                                     "mqtts://broker.local:8883/site/bakery"));
    TPublishSettings& s = publish.Settings;
    s.Host = url.host();
    s.Tls = scheme == QLatin1String("mqtts");
    // The URL's own port wins; otherwise 8883 for mqtts and 1883 for mqtt.
    s.Port = url.port(s.Tls ? 8883 : 1883);
    const QString prefix = MqttLayout::CleanPrefix(url.path());
    // A path that cleans to nothing keeps the prefix TPublishSettings starts with.
    if (!prefix.isEmpty())
        s.Prefix = prefix;
    s.Station = values.value(QStringLiteral("--station")).trimmed();
    // --user wins over the user name in the address.
    s.User = values.value(QStringLiteral("--user"), url.userName());
    s.CaFile = values.value(QStringLiteral("--ca"));
    s.CertFile = values.value(QStringLiteral("--cert"));
    s.KeyFile = values.value(QStringLiteral("--key"));
    if (!s.Tls && (!s.CaFile.isEmpty() || !s.CertFile.isEmpty() || !s.KeyFile.isEmpty()))
        return refuse(QStringLiteral("--ca, --cert and --key need an mqtts:// address"));
    if (s.CertFile.isEmpty() != s.KeyFile.isEmpty())
        return refuse(QStringLiteral("--cert and --key go together"));
    // A --label that is empty or only blanks is refused; a missing one falls back to defaultLabel,
    // which RunRecord passes empty so that each port's label is chosen later.
    if (values.contains(QStringLiteral("--label")) && values.value(QStringLiteral("--label")).trimmed().isEmpty())
        return refuse(QStringLiteral("--label needs a text"));
    publish.Label = values.value(QStringLiteral("--label"), defaultLabel).trimmed();
    const QString passwordFile = values.value(QStringLiteral("--password-file"));
    if (!passwordFile.isEmpty() && s.User.isEmpty())
        return refuse(QStringLiteral("--password-file needs --user"));
    QString error;
    // The environment password is used only when there is a user; without one an empty string is
    // passed.
    if (!PublishSecret::CommandLinePassword(passwordFile, s.User.isEmpty() ? QString() : environmentPassword,
                                            publish.Password, error)) {
        // A refused password file is a failure of the file, not of the command line, hence Failed
        // instead of Usage.
        exitCode = CliExit::Failed;
        return refuse(error);
    }
    publish.Enabled = true;
    exitCode = CliExit::Ok;
    return true;
}

} // namespace PublishOptions
