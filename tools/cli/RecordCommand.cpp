/*
 * Runs the record command. RunRecord checks the command line against the defaults from Config.ini,
 * builds one TRecordPort per --port and a single TRecordOptions shared by all ports, and gives
 * each port its output path: the given file, or one file per port in a folder. TRecordJob owns one
 * TPortRecorder per port. It checks every output, opens each line and makes each file, starts the
 * ports that managed both, and then spins a QEventLoop. Each port's OnEnded calls PortEnded; the
 * last one exits the loop with the combined exit code. Ctrl+C or SIGTERM, caught while the job
 * runs, interrupts every port that has not ended.
 */
#include "CliCommand.h"
#include "DeviceCommon.h"
#include "PortRecorder.h"
#include "PublishOptions.h"
#include "device/core/ComPortMap.h"
#include "device/core/MeasureSession.h"
#include "publish/core/PublishSecret.h"
#include "settings/core/Option.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMultiMap>
#include <QProcessEnvironment>

#include <algorithm>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

extern const char* const RecordHelp =
    "Measures as \"Real Time Measure\" does (the same commands to the thermometer, cadence and\n"
    "alarms) and appends each reading to OUT.lab the moment it arrives: a killed run keeps every\n"
    "reading it had taken. Alarms are lines on standard error (\"ALARM high: ...\"); a running\n"
    "count shows there when it is a terminal. Ends after K readings, after T, or on Ctrl+C or\n"
    "SIGTERM, telling the thermometer so (\"ATU\"); a run that took no reading fails and keeps\n"
    "no file. Port, interval, unit and alarm thresholds come from Config.ini unless given.\n"
    "\n"
    "Several thermometers at once: give --port once for each, and a folder as the output. Each\n"
    "port gets its own file there, named by its COM number and its label (COM3-Oven.lab, or\n"
    "COM3.lab without a label), written reading by reading as above; alarm lines end with the\n"
    "port (\"... on COM3 Oven\"). A .lab file holds the readings of one thermometer (the format\n"
    "has no field for the group), so several ports never share one file. K counts the readings\n"
    "of each port (a silent one keeps the record going until T or Ctrl+C). A port that fails (it\n"
    "does not open, takes no reading, its line is lost, its file cannot be written) says so and\n"
    "the others go on.\n"
    "\n"
    "options:\n"
    "  --port N[:LABEL]   the thermometer's COM number (irthermo-cli ports lists them), with a\n"
    "                     label for its file name and its lines (letters, digits, spaces and\n"
    "                     - _ . + ( ), up to 40); repeat it for several thermometers\n"
    "  --interval S       seconds between readings, 2 to 9999\n"
    "  --count K          stop after K readings\n"
    "  --duration T       stop after T: seconds (90, 90s), minutes (5m) or hours (2h)\n"
    "  --resume           a line that dies (the thermometer unplugged) is waited for and the\n"
    "                     readings go on once it is back, into the same file\n"
    "  -o, --output OUT   the new .lab file (required; an existing file is never written over),\n"
    "                     or a pipe or a device such as /dev/stdout, which is written into;\n"
    "                     or a folder (DIR/, made when missing) for a file per port\n"
    "\n"
    "With several ports the exit code is 0 when every port recorded to its end, 1 when none\n"
    "did, 3 when some failed and the readings of the others are in their files.\n"
    "\n"
    "publishing each reading to an MQTT broker as it is taken (topics PREFIX/STATION/LABEL/reading,\n"
    "status, alarm): readings the broker has not acknowledged wait in an outbox file beside OUT\n"
    "(irthermo-STATION-LABEL.outbox) and follow in order when it is back, also after a new start;\n"
    "the measurement never waits for the broker. With several ports each publishes on its own,\n"
    "under its label (COM<N> without one), with its own outbox in the folder; --label is then\n"
    "refused (give each port its label with --port N:LABEL).\n"
    "  --publish URL      mqtt://host[:port]/prefix, or mqtts://host[:port]/prefix for TLS\n"
    "  --station NAME     this computer's name in the topics (default: its host name)\n"
    "  --label TEXT       the thermometer's name in the topics (default: the port's label, else\n"
    "                     the port, COM<N>); one port only\n"
    "  --ca FILE          the certificate authorities to trust (PEM; default: the system's)\n"
    "  --cert FILE, --key FILE\n"
    "                     the client certificate and its key, when the broker asks for one\n"
    "  --user NAME        the user name at the broker\n"
    "  --password-file FILE\n"
    "                     the password, in a file only you may read (chmod 600); else the\n"
    "                     environment variable IRTHERMO_MQTT_PASSWORD. Never on the command line.\n";

namespace {

// Names the command in every message and is passed to the option parser and to the output check.
const char* const RecordName = "record";

// The longest label of a port.
constexpr int MaxLabel = 40;

// A label names a file: letters, digits, spaces and a few marks, not starting with a dot or a
// blank.
bool IsLabel(const QString& label)
{
    // Between 1 and 40 characters, with no leading dot and no blank at either end; "Oven 2"
    // passes, while " Oven", ".x" and a 41-character label fail.
    if (label.isEmpty() || label.size() > MaxLabel || label.front() == QLatin1Char('.') || label.front().isSpace()
        || label.back().isSpace())
        return false;
    // The only characters besides letters and digits; there is no slash or colon, so a label
    // cannot add a folder to the file name. isLetterOrNumber accepts letters of any script.
    static const QString marks = QStringLiteral(" -_.+()");
    return std::all_of(label.begin(), label.end(), [](QChar c) { return c.isLetterOrNumber() || marks.contains(c); });
}

// Whether the output names a folder (a file per port): it ends with a slash or is one.
bool IsFolder(const QString& output)
{
    // "out/" counts as a folder even before it exists; "out" counts only if it already is a
    // directory, otherwise it is taken as a file name.
    return output.endsWith(QLatin1Char('/')) || QFileInfo(output).isDir();
}

// The ports of a record, each its live run and its file, started together. The run ends when
// the last port has ended; Ctrl+C or SIGTERM stop them all.
class TRecordJob
{
public:
    // ports and outputs are parallel lists: outputs[i] is the file of ports[i], and RunRecord
    // builds both with the same length.
    TRecordJob(const QList<TRecordPort>& ports, const TRecordOptions& options, const QStringList& outputs,
               QTextStream& err)
        : FErr(err),
          FConsole(err, DeviceCommon::StderrIsTerminal()),
          FSeveral(ports.size() > 1)
    {
        for (qsizetype i = 0; i < ports.size(); ++i) {
            auto port = std::make_unique<TPortRecorder>(ports[i], options, outputs[i], FConsole, err, FSeveral);
            // The callbacks capture this; the recorders live in FPorts and are destroyed with the
            // job, so they cannot call back into a job that is gone.
            port->OnEnded = [this](int) { PortEnded(); };
            port->OnProgress = [this] { ShowProgress(); };
            FPorts.push_back(std::move(port));
        }
    }

    // Every output is checked before any thermometer hears anything; then each line opens and
    // its file is made, and the ports that have both start. The exit code.
    int Run()
    {
        // A single output that is taken refuses the whole record before any line is opened.
        for (const auto& port : FPorts)
            if (!DeviceCommon::OutputIsFree(port->Output(), RecordName, FErr))
                return CliExit::Failed;
        bool any = false;
        // Every port is tried, even after earlier ones fail; CreateOutput runs only for a port
        // whose line opened, and one port with both is enough to go on.
        for (const auto& port : FPorts)
            if (port->Open() && port->CreateOutput())
                any = true;
        if (!any) {
            // Flushed so the reasons written by the failing ports reach standard error before the
            // command returns.
            FErr.flush();
            return CliExit::Failed;
        }
        // The stop handler exists only for the rest of Run, so a signal before the lines were
        // opened is not routed to the ports.
        const DeviceCommon::TStopSignals stopSignals([this](int) {
            for (const auto& port : FPorts)
                if (!port->Ended())
                    port->Interrupt();
        });
        // Ports that already ended are not started.
        for (const auto& port : FPorts)
            if (!port->Ended())
                port->Start();
        // If every port ended during Start, PortEnded has already tried to exit a loop that was
        // not running, so the result is returned here instead of entering exec.
        if (AllEnded())
            return Result();
        // exec returns the code PortEnded passes to FLoop.exit.
        return FLoop.exec();
    }

private:
    bool AllEnded() const
    {
        // RunRecord always supplies at least one port, so this is never true merely because the
        // list is empty.
        return std::all_of(FPorts.begin(), FPorts.end(), [](const auto& port) { return port->Ended(); });
    }

    // One port: its own result. Several: 0 when every port recorded, 1 when none did,
    // 3 otherwise.
    int Result() const
    {
        // Three ports with one failure: failed is 1, neither 0 nor 3, so the result is SomeFailed.
        const auto failed = std::count_if(FPorts.begin(), FPorts.end(),
                                          [](const auto& port) { return port->Result() != CliExit::Ok; });
        // With a single port its own code is passed through as it is, e.g. Usage or Failed.
        if (!FSeveral)
            return FPorts.front()->Result();
        return failed == 0 ? CliExit::Ok : failed == qsizetype(FPorts.size()) ? CliExit::Failed : CliExit::SomeFailed;
    }

    void PortEnded()
    {
        // Every port's end calls this; only the call from the last port to end acts.
        if (!AllEnded())
            return;
        if (FSeveral) {
            // Finish comes before the summary so that the summary lines follow the progress line.
            FConsole.Finish();
            // What each port left.
            for (const auto& port : FPorts)
                if (port->Count() == 0)
                    FConsole.Line(QStringLiteral("irthermo-cli %1: %2: no reading")
                                      .arg(QLatin1String(RecordName), port->Port().Title()));
                else
                    FConsole.Line(QStringLiteral("irthermo-cli %1: %2: %3 %4 in %5")
                                      .arg(QLatin1String(RecordName), port->Port().Title())
                                      .arg(port->Count())
                                      .arg(port->Count() == 1 ? QStringLiteral("reading") : QStringLiteral("readings"),
                                           port->Output()));
            // Flushed before the loop exits, so the summary is written before the exit code is
            // returned.
            FErr.flush();
        }
        // Leaves the exec in Run with the combined code.
        FLoop.exit(Result());
    }

    // "COM3 Oven 12: 23.5 ℃ | COM4 11: 20.1 ℃" (a terminal only), cut to the terminal's width so
    // that it stays one line the next progress can write over.
    void ShowProgress()
    {
        // Progress goes only to a terminal; redirected standard error gets only the other lines.
        if (!FConsole.Terminal())
            return;
        QStringList parts;
        for (const auto& port : FPorts)
            if (!port->LastText().isEmpty())
                parts << QStringLiteral("%1 %2: %3").arg(port->Port().Title()).arg(port->Count()).arg(port->LastText());
        QString line = parts.join(QStringLiteral(" | "));
        const int width = DeviceCommon::StderrColumns();
        // Width 80 with a 95-character line keeps 78 characters plus the ellipsis, 79 in all, so
        // the line does not wrap; a width of 1 or less leaves the line uncut.
        if (width > 1 && line.size() >= width)
            line = line.left(width - 2) + QChar(0x2026);
        FConsole.Progress(line);
    }

    QTextStream& FErr;
    DeviceCommon::TConsole FConsole;
    const bool FSeveral;
    QEventLoop FLoop;
    std::vector<std::unique_ptr<TPortRecorder>> FPorts;
};

// Writes the refusal on standard error and gives the usage exit code that the checks return.
int UsageError(QTextStream& err, const QString& text)
{
    err << "irthermo-cli " << RecordName << ": " << text << "\n";
    return CliExit::Usage;
}

} // namespace

// irthermo-cli record [--port N[:LABEL]]... [--interval S] [--count K | --duration T] [--resume]
// [--publish URL [--station NAME] [--label TEXT] ...] -o OUT.lab|DIR/
// Measures as the live form does (the same session, cadence and alarms), on one thermometer
// or several at once, and appends each reading to its file the moment it arrives; with
// --publish each port also publishes its readings to the broker under its own label. Ends after
// K readings, after T, or on Ctrl+C / SIGTERM with "ATU" to the thermometer.
int RunRecord(const QStringList& arguments, QTextStream& /*out*/, QTextStream& err)
{
    // A multimap, so that every repeated --port is kept.
    QMultiMap<QString, QString> values;
    // Runs on the raw arguments, before the parser, so a password option gets its own message
    // rather than being reported as unknown.
    if (!PublishOptions::RefusePasswordArguments(RecordName, arguments, err))
        return CliExit::Usage;
    // --tick-ms is accepted here but left out of the help; --resume is the only option without a
    // value.
    if (!DeviceCommon::ParseOptions(
            RecordName, arguments,
            QStringList{"--port", "--interval", "--count", "--duration", "-o", "--output", "--tick-ms"}
                + PublishOptions::Names(),
            {"--resume"}, values, err))
        return CliExit::Usage;
    // Read only: the command line never writes Config.ini.
    const TOption* option = TOption::Create();
    // When both -o and --output are given, -o wins.
    const QString output = values.value("-o", values.value("--output"));
    if (output.isEmpty())
        return UsageError(err, QStringLiteral("no output file (-o OUT.lab)"));
    QList<TRecordPort> ports;
    // QMultiMap::values lists the most recently inserted values first; reversing them restores the
    // order of the command line, which is the order of the ports, outputs and summary.
    QStringList given = values.values("--port");
    std::reverse(given.begin(), given.end());
    // Without --port, the port from Config.ini is used, with no label.
    if (given.isEmpty())
        given << QString::number(option->SerialPort());
    for (const QString& text : given) {
        TRecordPort port;
        // Split at the first colon: "20:Oven" gives port text "20" and label "Oven"; "COM20" has
        // no colon and is parsed whole. A second colon ends up in the label, and IsLabel refuses
        // it.
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        port.Port = DeviceCommon::ParsePort(colon < 0 ? text : text.left(colon));
        // A port number of zero or below means the text was not a port.
        if (port.Port <= 0)
            return UsageError(err, QStringLiteral("--port needs a port number, e.g. 20 or COM20"));
        if (colon >= 0) {
            port.Label = text.mid(colon + 1);
            if (!IsLabel(port.Label))
                return UsageError(err,
                                  QStringLiteral("--port %1: a label holds letters, digits, spaces and - _ . + ( ), "
                                                 "up to %2, and starts with neither a dot nor a blank")
                                      .arg(text)
                                      .arg(MaxLabel));
        }
        // The same COM number twice is refused, even with different labels.
        for (const TRecordPort& earlier : ports)
            if (earlier.Port == port.Port)
                return UsageError(err, QStringLiteral("%1 is given twice").arg(TComPortMap::ComName(port.Port)));
        ports << port;
    }
    const bool folder = IsFolder(output);
    // A single port may still write into a folder, as COM<N>.lab or COM<N>-LABEL.lab there.
    if (ports.size() > 1 && !folder)
        return UsageError(err, QStringLiteral("several ports need a folder as the output (-o DIR/), a file for each: a "
                                              ".lab file holds the readings of one thermometer"));
    TRecordOptions options;
    // The default comes from Config.ini; --interval replaces it.
    options.Interval = TMeasureSession::SampleIntervalFromOption(option->SampleInterval());
    if (values.contains("--interval")) {
        // A value that cannot be parsed falls below MinSampleInterval and is refused by the same
        // check.
        options.Interval = DeviceCommon::ParsePositive(values.value("--interval"));
        if (options.Interval < TMeasureSession::MinSampleInterval
            || options.Interval > TMeasureSession::MaxSampleInterval)
            return UsageError(err, QStringLiteral("--interval needs whole seconds from %1 to %2")
                                       .arg(TMeasureSession::MinSampleInterval)
                                       .arg(TMeasureSession::MaxSampleInterval));
    }
    // --count and --duration are two different ends to a run, so only one may be given.
    if (values.contains("--count") && values.contains("--duration"))
        return UsageError(err, QStringLiteral("give either --count or --duration, not both"));
    if (values.contains("--count")) {
        options.Count = DeviceCommon::ParsePositive(values.value("--count"));
        if (options.Count <= 0)
            return UsageError(err, QStringLiteral("--count needs a number of readings above 0"));
    }
    if (values.contains("--duration")) {
        options.Duration = DeviceCommon::ParseDuration(values.value("--duration"));
        if (options.Duration <= 0)
            return UsageError(err, QStringLiteral("--duration needs a time such as 90, 90s, 5m or 2h"));
    }
    // Not in the help: the benchmarks pass the run's seconds faster.
    if (values.contains("--tick-ms")) {
        // 1000 is a real second; smaller values make the whole run faster by the same factor.
        options.TickMs = DeviceCommon::ParsePositive(values.value("--tick-ms"));
        if (options.TickMs <= 0 || options.TickMs > 1000)
            return UsageError(err, QStringLiteral("--tick-ms needs milliseconds from 1 to 1000"));
    }
    options.Resume = values.contains("--resume");
    // The unit, the ATA setting and the alarm settings always come from Config.ini; the command
    // line has no option for them.
    options.TempUnit = option->TempUnit();
    options.DontAta = option->DontAta();
    options.Alarms = option->AlarmSound();
    options.HighAlarm = option->HighTempAlarm();
    options.LowAlarm = option->LowTempAlarm();
    // Checked before Parse, which would otherwise apply the one --label to every port.
    if (ports.size() > 1 && values.contains("--label"))
        return UsageError(err, QStringLiteral("--label names the one port; with several, give each its label with "
                                              "--port N:LABEL"));
    // The last of a repeated option counts, as for the other commands.
    QMap<QString, QString> publishValues;
    // values.value gives the value inserted last, which is the one given last on the command line.
    for (const QString& name : PublishOptions::Names())
        if (values.contains(name))
            publishValues.insert(name, values.value(name));
    int publishExit = CliExit::Ok;
    // The default label is empty, so without --label Label stays empty and PublishLabel picks each
    // port's own label, or its COM name.
    if (!PublishOptions::Parse(
            RecordName, publishValues, QString(),
            QProcessEnvironment::systemEnvironment().value(QLatin1String(PublishSecret::PasswordVariable)),
            options.Publish, publishExit, err))
        return publishExit;
    // Compared without regard to case: port 3 without a label and port 4 labelled "COM3" both
    // publish as COM3, and "Oven" and "oven" would share one outbox; either pair is refused.
    if (options.Publish.Enabled) {
        // Each port its own topics and its own outbox: two that would meet are refused.
        for (qsizetype i = 0; i < ports.size(); ++i)
            for (qsizetype j = 0; j < i; ++j)
                if (OutboxName(options, PublishLabel(ports[i], options))
                        .compare(OutboxName(options, PublishLabel(ports[j], options)), Qt::CaseInsensitive)
                    == 0)
                    return UsageError(err, QStringLiteral("%1 and %2 would publish under the same label; give each "
                                                          "port a label of its own (--port N:LABEL)")
                                               .arg(ports[j].Title(), ports[i].Title()));
    }

    QStringList outputs;
    if (folder) {
        // mkpath also succeeds when the folder already exists; it fails only when the folder
        // cannot be made.
        if (!QDir().mkpath(output)) {
            err << "irthermo-cli " << RecordName << ": cannot make the folder " << output << "\n";
            return CliExit::Failed;
        }
        // Output "out/" and port 3 labelled Oven give out/COM3-Oven.lab.
        for (const TRecordPort& port : ports)
            outputs << QDir(output).filePath(port.FileName());
    } else {
        // A single port writes to the path exactly as given, which may also be a pipe or a device.
        outputs << output;
    }
    // The job and its recorders live until Run returns, so every file is closed before the exit
    // code is returned.
    TRecordJob job(ports, options, outputs, err);
    return job.Run();
}
