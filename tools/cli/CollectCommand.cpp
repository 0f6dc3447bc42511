/*
 * Implements the "collect" command. It parses the command line into TMqttCollector::TOptions,
 * makes the output folder, and then runs a TMqttCollector inside a local QEventLoop until the
 * collector emits stopped. The collector's line signal goes to standard output, while problem and
 * failed go to standard error through a TConsole; failed also sets the exit code to Failed without
 * ending the loop. Ctrl+C and SIGTERM reach the collector through TStopSignals as a call to Stop.
 * After the loop ends, a summary of the written, duplicate and skipped counts is printed.
 */
#include "CliCommand.h"
#include "CliCommon.h"
#include "DeviceCommon.h"
#include "publish/core/MqttCollector.h"
#include "publish/core/PublishSecret.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSysInfo>

// The extern gives this const array external linkage, which a namespace-scope const would
// otherwise lack, so it can be named from another file.
extern const char* const CollectHelp =
    "Subscribes to what the program's stations publish to an MQTT broker and writes every reading\n"
    "into a .lab file the program opens, one per station, port label, day and unit:\n"
    "  DIR/<station>/<label>/<yyyy-MM-dd>_C.lab     (_F.lab for readings in Fahrenheit)\n"
    "the day and time being the station's own. Each line is handed to the system the moment the\n"
    "reading arrives: a killed collector keeps every reading it wrote. Each reading is written\n"
    "once: beside each file, <file>.seen names the readings it holds, and a reading that arrives\n"
    "again (a resend, a restart) is dropped. The subscription is QoS 1 in a persistent session\n"
    "under a fixed client id, so what is published while the collector is away waits in the\n"
    "broker. Status changes, alarms and notes are lines on standard output; a message that is no\n"
    "reading, status, alarm or note of the layout, or a topic outside it, is a line on standard\n"
    "error and is skipped. A broker that goes away is connected to again. Runs until Ctrl+C or\n"
    "SIGTERM.\n"
    "\n"
    "The broker: mqtt://HOST[:PORT]/TOPICS, or mqtts://... for TLS (port 1883, 8883 with TLS);\n"
    "TOPICS is a subscription such as irthermo/# (none: #).\n"
    "\n"
    "options:\n"
    "  -o, --output DIR       the folder of the files (made when missing; required)\n"
    "  --ca FILE              the certificate authorities to trust (PEM; default: the system's)\n"
    "  --cert FILE            the collector's own certificate, when the broker asks for one\n"
    "  --key FILE             the key of that certificate\n"
    "  --user NAME            the user name at the broker\n"
    "  --password-file FILE   the broker's password, the first line of a file only you can read\n"
    "                         (else the environment variable IRTHERMO_MQTT_PASSWORD, if set)\n"
    "  --client-id ID         the session's name at the broker (default: irthermo-collect-, the\n"
    "                         computer's name and a code of DIR, the same on every start)\n"
    "  --verbose              a line on standard output for every reading written: when it was\n"
    "                         written, station/label, run, number, when it was taken and when\n"
    "                         the collector received it\n"
    "\n"
    "The collector ends with 0 after Ctrl+C or SIGTERM, once what the broker had handed over is\n"
    "written; with 1 when a file cannot be written or the broker refuses the user, the password\n"
    "or the TLS set-up; with 2 for a wrong command line.\n";

namespace {

const char* const CollectName = "collect";

// The default session name: fixed for one computer and one folder, so a restart finds its
// session and what waited in it.
QString DefaultClientId(const QString& folder)
{
    const QByteArray where = QFileInfo(folder).absoluteFilePath().toUtf8();
    // The id uses the SHA-1 of the absolute folder path, cut to its first 8 hex digits, so the
    // same folder on the same computer gives the same id on every start. A relative -o is resolved
    // against the working directory first.
    const QByteArray code = QCryptographicHash::hash(where, QCryptographicHash::Sha1).toHex().left(8);
    QString host = QSysInfo::machineHostName();
    // An empty host name falls back to a fixed word so the id keeps its three-part shape.
    if (host.isEmpty())
        host = QStringLiteral("host");
    return QStringLiteral("irthermo-collect-%1-%2").arg(host, QString::fromLatin1(code));
}

// A time as the messages carry it: ISO 8601 with milliseconds and the zone's offset.
QString Stamp(const QDateTime& at)
{
    // Converting to a fixed-offset time at the same offset makes the ISO text carry that offset,
    // such as "+01:00".
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

} // namespace

// irthermo-cli collect mqtt://HOST[:PORT]/TOPICS -o DIR [--ca F] [--cert F --key F] [--user U]
// [--password-file F] [--client-id ID] [--verbose]
int RunCollect(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    // --verbose is taken out first so the broker scan below does not see it; TakeFlag leaves
    // anything after "--" in place.
    const bool verbose = CliCommon::TakeFlag(args, QStringLiteral("--verbose"));
    const QStringList withValue{"-o",     "--output",        "--ca",       "--cert", "--key",
                                "--user", "--password-file", "--client-id"};
    // The broker's address: the one argument that is neither an option nor its value.
    QString url;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (withValue.contains(args[i])) {
            ++i;
        } else if (!args[i].startsWith(QLatin1Char('-'))) {
            if (!url.isEmpty()) {
                err << "irthermo-cli collect: one broker only (\"" << url << "\", \"" << args[i] << "\")\n";
                return CliExit::Usage;
            }
            // takeAt shifts the next argument into i, so i is stepped back to examine it.
            url = args.takeAt(i);
            --i;
        }
    }
    QMap<QString, QString> values;
    // Everything left must be a known option, so an unknown option is reported before a missing
    // broker.
    if (!DeviceCommon::ParseOptions(CollectName, args, withValue, values, err))
        return CliExit::Usage;
    if (url.isEmpty()) {
        err << "irthermo-cli collect: no broker (mqtt://HOST[:PORT]/TOPICS)\n";
        return CliExit::Usage;
    }
    TMqttCollector::TOptions options;
    QString error;
    if (!ParseCollectSource(url, options.Source, error)) {
        err << "irthermo-cli collect: " << error << "\n";
        return CliExit::Usage;
    }
    // When both -o and --output are given, -o wins.
    options.Folder = values.value("-o", values.value("--output"));
    if (options.Folder.isEmpty()) {
        err << "irthermo-cli collect: no output folder (-o DIR)\n";
        return CliExit::Usage;
    }
    TPublishSettings& broker = options.Source.Broker;
    broker.CaFile = values.value("--ca");
    broker.CertFile = values.value("--cert");
    broker.KeyFile = values.value("--key");
    broker.User = values.value("--user");
    if (!broker.Tls && (!broker.CaFile.isEmpty() || !broker.CertFile.isEmpty() || !broker.KeyFile.isEmpty())) {
        err << "irthermo-cli collect: --ca, --cert and --key go with a TLS broker (mqtts://...)\n";
        return CliExit::Usage;
    }
    // Giving exactly one of --cert and --key is an error; giving both or neither passes.
    if (broker.CertFile.isEmpty() != broker.KeyFile.isEmpty()) {
        err << "irthermo-cli collect: --cert and --key go together\n";
        return CliExit::Usage;
    }
    // A failure here returns Failed, not Usage, because the command line itself was valid.
    if (!PublishSecret::CommandLinePassword(values.value("--password-file"),
                                            qEnvironmentVariable(PublishSecret::PasswordVariable), options.Password,
                                            error)) {
        err << "irthermo-cli collect: " << error << "\n";
        return CliExit::Failed;
    }
    options.ClientId = values.value("--client-id");
    // A --client-id that is given but blank is refused; a name with blanks around it is kept as
    // written.
    if (values.contains("--client-id") && options.ClientId.trimmed().isEmpty()) {
        err << "irthermo-cli collect: --client-id needs a name\n";
        return CliExit::Usage;
    }
    if (options.ClientId.isEmpty())
        options.ClientId = DefaultClientId(options.Folder);
    // isDir confirms that the path is a folder once mkpath has run.
    if (!QDir().mkpath(options.Folder) || !QFileInfo(options.Folder).isDir()) {
        err << "irthermo-cli collect: cannot make the folder \"" << QDir::toNativeSeparators(options.Folder) << "\"\n";
        return CliExit::Failed;
    }

    DeviceCommon::TConsole console(err, DeviceCommon::StderrIsTerminal());
    const auto say = [&console](const QString& text) { console.Line(QStringLiteral("irthermo-cli collect: ") + text); };
    TMqttCollector collector(options);
    QEventLoop loop;
    int result = CliExit::Ok;
    // Each line is flushed at once so a program reading the pipe sees it without waiting for the
    // buffer to fill.
    QObject::connect(&collector, &TMqttCollector::line, &loop, [&out](const QString& text) {
        out << text << "\n";
        out.flush();
    });
    QObject::connect(&collector, &TMqttCollector::problem, &loop, say);
    // A failure sets the exit code only; the loop keeps running until the collector emits stopped.
    QObject::connect(&collector, &TMqttCollector::failed, &loop, [&](const QString& text) {
        say(text);
        result = CliExit::Failed;
    });
    if (verbose) {
        // The file argument is not used. Each line gives the write time, station/label, run,
        // sequence number, the time taken and the time received.
        QObject::connect(&collector, &TMqttCollector::readingWritten, &loop,
                         [&out](const QString& station, const QString& label,
                                const MqttLayout::TReadingMessage& reading, const QString& /*file*/,
                                const QDateTime& received) {
                             out << Stamp(QDateTime::currentDateTime()) << " reading " << station << "/" << label
                                 << " run " << reading.Run << " #" << reading.Seq << " taken " << Stamp(reading.At)
                                 << " received " << Stamp(received) << "\n";
                             out.flush();
                         });
    }
    QObject::connect(&collector, &TMqttCollector::stopped, &loop, &QEventLoop::quit);
    // The handlers are installed before Start so a signal at any later time reaches
    // collector.Stop. Its destructor restores the old handlers when RunCollect returns.
    const DeviceCommon::TStopSignals stopSignals([&collector](int) { collector.Stop(); });
    // The chained arg calls fill %1 to %5 in order: filter, host, port, folder and session.
    say(QStringLiteral("collecting %1 from %2:%3 into %4 (session %5); Ctrl+C ends")
            .arg(options.Source.Filter, broker.Host)
            .arg(broker.Port)
            .arg(QDir::toNativeSeparators(options.Folder), options.ClientId));
    collector.Start();
    // Blocks here, with the collector's signals handled in this loop, until stopped quits it.
    loop.exec();
    // The counts are read after the loop, so they include everything handled before stopping.
    say(QStringLiteral("%1 reading(s) written, %2 dropped as written before, %3 message(s) skipped")
            .arg(collector.Written())
            .arg(collector.Duplicates())
            .arg(collector.Skipped()));
    // Ends a pending progress line, if there is one, before returning.
    console.Finish();
    return result;
}
