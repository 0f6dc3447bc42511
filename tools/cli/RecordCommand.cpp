#include "CliCommand.h"
#include "DeviceCommon.h"
#include "PublishOptions.h"
#include "common/Temperature.h"
#include "device/core/ComPortMap.h"
#include "device/core/MeasureSession.h"
#include "device/core/ReadingAlarms.h"
#include "live/core/MeasureRun.h"
#include "publish/core/MqttLayout.h"
#include "publish/core/PublishSecret.h"
#include "publish/core/ReadingPublisher.h"
#include "settings/core/Option.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTimer>

#include <memory>

extern const char* const RecordHelp =
    "Measures as \"Real Time Measure\" does (the same commands to the thermometer, cadence and\n"
    "alarms) and appends each reading to OUT.lab the moment it arrives: a killed run keeps every\n"
    "reading it had taken. Alarms are lines on standard error (\"ALARM high: ...\"); a running\n"
    "count shows there when it is a terminal. Ends after K readings, after T, or on Ctrl+C or\n"
    "SIGTERM, telling the thermometer so (\"ATU\"); a run that took no reading fails and keeps\n"
    "no file. Port, interval, unit and alarm thresholds come from Config.ini unless given.\n"
    "\n"
    "options:\n"
    "  --port N           the thermometer's COM number (irthermo-cli ports lists them)\n"
    "  --interval S       seconds between readings, 2 to 9999\n"
    "  --count K          stop after K readings\n"
    "  --duration T       stop after T: seconds (90, 90s), minutes (5m) or hours (2h)\n"
    "  -o, --output OUT   the new .lab file (required; an existing file is never written over),\n"
    "                     or a pipe or a device such as /dev/stdout, which is written into\n"
    "\n"
    "publishing each reading to an MQTT broker as it is taken (topics PREFIX/STATION/LABEL/reading,\n"
    "status, alarm): readings the broker has not acknowledged wait in an outbox file beside OUT\n"
    "(irthermo-STATION-LABEL.outbox) and follow in order when it is back, also after a new start;\n"
    "the measurement never waits for the broker.\n"
    "  --publish URL      mqtt://host[:port]/prefix, or mqtts://host[:port]/prefix for TLS\n"
    "  --station NAME     this computer's name in the topics (default: its host name)\n"
    "  --label TEXT       the thermometer's name in the topics (default: the port, COM<N>)\n"
    "  --ca FILE          the certificate authorities to trust (PEM; default: the system's)\n"
    "  --cert FILE, --key FILE\n"
    "                     the client certificate and its key, when the broker asks for one\n"
    "  --user NAME        the user name at the broker\n"
    "  --password-file FILE\n"
    "                     the password, in a file only you may read (chmod 600); else the\n"
    "                     environment variable IRTHERMO_MQTT_PASSWORD. Never on the command line.\n";

namespace {

const char* const Command = "record";

struct TRecordArgs
{
    int Port = 0;
    int Interval = 0;    // seconds
    int Count = 0;       // readings; 0: no limit
    qint64 Duration = 0; // seconds; 0: no limit
    QString Output;
};

// The settings of Config.ini a measurement uses, as the live form reads them.
struct TRecordSettings
{
    TTempUnit TempUnit = TTempUnit::Celsius;
    bool DontAta = true;
    bool Alarms = true;
    double HighAlarm = 0;
    double LowAlarm = 0;
};

// The live run of a record: the port, interval, unit and polling given; no journal, the
// output file is written as the readings come.
TLiveSettings RunSettings(const TRecordArgs& args, const TRecordSettings& settings)
{
    TLiveSettings run;
    run.Port = args.Port;
    run.Unit = settings.TempUnit;
    run.SampleInterval = args.Interval;
    run.DontAta = settings.DontAta;
    run.Journal = false;
    return run;
}

// One measurement, the live form's run (TMeasureRun): a tick a second, the session's commands out
// through the link, the link's text back into it. Each reading goes to the output file the moment
// the run gives it.
class TRecorder : public DeviceCommon::TDeviceRun
{
public:
    TRecorder(const TRecordArgs& args, const TRecordSettings& settings, const PublishOptions::TPublishArgs& publish,
              QTextStream& err)
        : TDeviceRun(Command, args.Output, err),
          FArgs(args),
          FSettings(settings),
          FPublish(publish),
          FRun(RunSettings(args, settings))
    {
        Attach(FRun);
        QObject::connect(&FRun, &TMeasureRun::readingTaken, &FContext,
                         [this](const TLiveReading& reading) { Reading(reading); });
        QObject::connect(&FRun, &TMeasureRun::silenceChanged, &FContext, [this](bool silent) { Silence(silent); });
        QObject::connect(&FRun, &TMeasureRun::ticked, &FContext, [this] { Ticked(); });
        QObject::connect(&FRun, &TMeasureRun::lineLost, &FContext, [this] { LineLost(); });
    }

private:
    void Begin() override
    {
        if (FPublish.Enabled)
            StartPublishing();
        FRun.Start();
        FElapsed.start();
    }

    // The outbox of a station's thermometer beside the output (in the temporary folder for a
    // pipe or a device): what an earlier record into the same folder left goes first.
    QString OutboxFile() const
    {
        const QString station = FPublish.Settings.Station.isEmpty() ? QSysInfo::machineHostName()
                                                                    : FPublish.Settings.Station;
        QString name =
            QStringLiteral("irthermo-%1-%2.outbox").arg(MqttLayout::Level(station), MqttLayout::Level(FPublish.Label));
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        const QString folder = FOut.IsDevice() ? QDir::tempPath() : QFileInfo(FOutput).absolutePath();
        return QDir(folder).filePath(name);
    }

    void StartPublishing()
    {
        TReadingPublisher::TOptions options;
        options.Settings = FPublish.Settings;
        options.Password = FPublish.Password;
        options.Label = FPublish.Label;
        options.OutboxFile = OutboxFile();
        options.Alarms = FSettings.Alarms;
        options.HighAlarm = FSettings.HighAlarm;
        options.LowAlarm = FSettings.LowAlarm;
        FPublisher = std::make_unique<TReadingPublisher>(FRun, options);
        QObject::connect(FPublisher.get(), &TReadingPublisher::errorText, &FContext, [this](const QString& text) {
            // Each reason once, not at every try.
            if (text == FPublishError)
                return;
            FPublishError = text;
            Say(QStringLiteral("publishing to %1: %2; the readings wait in %3 until the broker takes them")
                    .arg(PublishOptions::Address(FPublish.Settings), text, Outbox()));
        });
        QObject::connect(&FPublisher->Client(), &TMqttClient::connected, &FContext, [this] {
            if (!FPublishError.isEmpty())
                Say(QStringLiteral("publishing to %1 again").arg(PublishOptions::Address(FPublish.Settings)));
            FPublishError.clear();
        });
        if (!FPublisher->Start())
            Say(QStringLiteral("publishing: %1").arg(FPublisher->OutboxError()));
    }

    QString Outbox() const
    {
        return FPublisher && FPublisher->OutboxError().isEmpty() ? OutboxFile() : QStringLiteral("memory");
    }

    // The broker gets a moment for the last readings; what it has not acknowledged stays in the
    // outbox for the next record.
    void EndPublishing()
    {
        if (!FPublisher)
            return;
        if (!FPublisher->Drain(EndDrainMs) && FPublisher->WaitingReadings() > 0)
            Say(QStringLiteral("publishing: %1 readings the broker has not acknowledged wait in %2")
                    .arg(FPublisher->WaitingReadings())
                    .arg(Outbox()));
    }

    void Interrupted() override { StopSoon(CliExit::Ok); }
    void AfterWriteFailed() override { StopSoon(CliExit::Failed); }

    void Ticked()
    {
        if (FDone)
            return;
        if (!FOut.SyncIfDue()) {
            WriteFailed();
            return;
        }
        // The tick nearest to the end: a timer tick a few milliseconds early does not add a reading.
        if (FArgs.Duration > 0 && FElapsed.elapsed() >= FArgs.Duration * 1000 - TMeasureSession::TickIntervalMs / 2)
            Stop(CliExit::Ok);
    }

    void Reading(const TLiveReading& reading)
    {
        // Past the count the stop is on its way; a reading the stop still frames is not asked for.
        if (FArgs.Count > 0 && FOut.Count() >= FArgs.Count)
            return;
        if (!Append(reading))
            return;
        const ThermoProtocol::TFormattedReading shown = reading.Formatted();
        const QString unit = Temperature::Symbol(reading.Unit);
        FConsole.Progress(
            QStringLiteral("%1 %2, last %3 %4")
                .arg(FOut.Count())
                .arg(FOut.Count() == 1 ? QStringLiteral("reading") : QStringLiteral("readings"), shown.Text, unit));
        if (FSettings.Alarms) {
            const ReadingAlarms::TAlarms alarms = ReadingAlarms::Check(shown.Value, FSettings.HighAlarm,
                                                                       FSettings.LowAlarm);
            const QString time = reading.TimeText();
            if (alarms.High)
                FConsole.Line(QStringLiteral("ALARM high: %1 %2 > %3 %2 at %4")
                                  .arg(shown.Text, unit, QString::number(FSettings.HighAlarm, 'f', 1), time));
            if (alarms.Low)
                FConsole.Line(QStringLiteral("ALARM low: %1 %2 < %3 %2 at %4")
                                  .arg(shown.Text, unit, QString::number(FSettings.LowAlarm, 'f', 1), time));
        }
        if (FArgs.Count > 0 && FOut.Count() >= FArgs.Count)
            StopSoon(CliExit::Ok);
    }

    void Silence(bool silent)
    {
        if (silent)
            Say(QStringLiteral("no answer from the thermometer on %1").arg(Where()));
        else
            Say(QStringLiteral("the thermometer on %1 answers again").arg(Where()));
    }

    // Stops from the event loop: the run's signals may not stop the run themselves.
    void StopSoon(int result)
    {
        QTimer::singleShot(0, &FContext, [this, result] { Stop(result); });
    }

    // As the form's Stop: the run frames what is waiting and sends "ATU", the link writes it out
    // and closes.
    void Stop(int result)
    {
        if (!Ending())
            return;
        FRun.Stop();
        // However it ended (its time up, Ctrl+C, SIGTERM), a record without a reading is no
        // success: it fails, and its empty output goes, as after a failure before any reading.
        if (result == CliExit::Ok && FOut.Count() == 0) {
            Say(QStringLiteral("no reading was taken"));
            result = CliExit::Failed;
        }
        EndPublishing();
        Finish(result);
    }

    // The run has kept every reading that arrived complete; nothing can be sent any more.
    void LineLost()
    {
        if (!Ending())
            return;
        Say(QStringLiteral("the connection to the thermometer on %1 was lost (%2); the %3 readings taken so far are "
                           "in %4")
                .arg(Where(), FRun.Link().LastError())
                .arg(FOut.Count())
                .arg(FOutput));
        EndPublishing();
        Finish(CliExit::Failed);
    }

    static constexpr int EndDrainMs = 3000;

    TRecordArgs FArgs;
    TRecordSettings FSettings;
    PublishOptions::TPublishArgs FPublish;
    QElapsedTimer FElapsed;
    TMeasureRun FRun;
    std::unique_ptr<TReadingPublisher> FPublisher; // goes before the run
    QString FPublishError;
};

} // namespace

// irthermo-cli record [--port N] [--interval S] [--count K | --duration T] -o OUT.lab
// Measures as the live form does (the same session, cadence and alarms) and appends each
// reading to OUT.lab the moment it arrives. Ends after K readings, after T, or on Ctrl+C /
// SIGTERM with "ATU" to the thermometer.
int RunRecord(const QStringList& arguments, QTextStream& /*out*/, QTextStream& err)
{
    QMap<QString, QString> values;
    if (!PublishOptions::RefusePasswordArguments(Command, arguments, err))
        return CliExit::Usage;
    if (!DeviceCommon::ParseOptions(Command, arguments,
                                    QStringList{"--port", "--interval", "--count", "--duration", "-o", "--output"}
                                        + PublishOptions::Names(),
                                    values, err))
        return CliExit::Usage;
    // Read only: the command line never writes Config.ini.
    const TOption* option = TOption::Create();
    TRecordArgs args;
    if (!DeviceCommon::OutputAndPort(Command, values, option->SerialPort(), args.Output, args.Port, err))
        return CliExit::Usage;
    args.Interval = TMeasureSession::SampleIntervalFromOption(option->SampleInterval());
    if (values.contains("--interval")) {
        args.Interval = DeviceCommon::ParsePositive(values.value("--interval"));
        if (args.Interval < TMeasureSession::MinSampleInterval || args.Interval > TMeasureSession::MaxSampleInterval) {
            err << "irthermo-cli record: --interval needs whole seconds from " << TMeasureSession::MinSampleInterval
                << " to " << TMeasureSession::MaxSampleInterval << "\n";
            return CliExit::Usage;
        }
    }
    if (values.contains("--count") && values.contains("--duration")) {
        err << "irthermo-cli record: give either --count or --duration, not both\n";
        return CliExit::Usage;
    }
    if (values.contains("--count")) {
        args.Count = DeviceCommon::ParsePositive(values.value("--count"));
        if (args.Count <= 0) {
            err << "irthermo-cli record: --count needs a number of readings above 0\n";
            return CliExit::Usage;
        }
    }
    if (values.contains("--duration")) {
        args.Duration = DeviceCommon::ParseDuration(values.value("--duration"));
        if (args.Duration <= 0) {
            err << "irthermo-cli record: --duration needs a time such as 90, 90s, 5m or 2h\n";
            return CliExit::Usage;
        }
    }
    PublishOptions::TPublishArgs publish;
    int publishExit = CliExit::Ok;
    if (!PublishOptions::Parse(
            Command, values, TComPortMap::ComName(args.Port),
            QProcessEnvironment::systemEnvironment().value(QLatin1String(PublishSecret::PasswordVariable)), publish,
            publishExit, err))
        return publishExit;
    TRecordSettings settings;
    settings.TempUnit = option->TempUnit();
    settings.DontAta = option->DontAta();
    settings.Alarms = option->AlarmSound();
    settings.HighAlarm = option->HighTempAlarm();
    settings.LowAlarm = option->LowTempAlarm();
    TRecorder recorder(args, settings, publish, err);
    return recorder.Run();
}
