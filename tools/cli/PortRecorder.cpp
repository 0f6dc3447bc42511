#include "PortRecorder.h"

#include "CliCommand.h"
#include "common/ReadingAlarms.h"
#include "common/Temperature.h"
#include "device/core/ComPortMap.h"
#include "device/core/MeasureSession.h"
#include "publish/core/MqttLayout.h"
#include "publish/core/ReadingPublisher.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimer>

#include <memory>

namespace {

const char* const RecorderName = "record";

// The live run of a record: the port, interval, unit and polling given; no journal, the
// output file is written as the readings come.
TLiveSettings RunSettings(const TRecordPort& port, const TRecordOptions& options)
{
    TLiveSettings run;
    run.Port = port.Port;
    run.Unit = options.TempUnit;
    run.SampleInterval = options.Interval;
    run.DontAta = options.DontAta;
    run.ResumeAfterUnplug = options.Resume;
    run.Journal = false;
    return run;
}

// A QTimer whose every interval is scaled by tickMs / 1000.
class TScaledTimer : public TQtLiveTimer
{
public:
    explicit TScaledTimer(int tickMs) : FTickMs(tickMs) {}
    void SetInterval(int ms) override
    {
        FInterval = ms;
        TQtLiveTimer::SetInterval(std::max(1, int(qint64(ms) * FTickMs / 1000)));
    }
    int Interval() const override { return FInterval; }

private:
    int FTickMs;
    int FInterval = 0;
};

} // namespace

TLiveTimerFactory RecordTimers(int tickMs)
{
    if (tickMs == 1000)
        return {};
    return [tickMs] { return std::make_unique<TScaledTimer>(tickMs); };
}

QString TRecordPort::Title() const
{
    const QString com = TComPortMap::ComName(Port);
    return Label.isEmpty() ? com : QStringLiteral("%1 %2").arg(com, Label);
}

QString TRecordPort::FileName() const
{
    const QString com = TComPortMap::ComName(Port);
    return (Label.isEmpty() ? com : QStringLiteral("%1-%2").arg(com, Label)) + QStringLiteral(".lab");
}

QString PublishLabel(const TRecordPort& port, const TRecordOptions& options)
{
    if (!options.Publish.Label.isEmpty())
        return options.Publish.Label;
    return port.Label.isEmpty() ? TComPortMap::ComName(port.Port) : port.Label;
}

QString OutboxName(const TRecordOptions& options, const QString& label)
{
    const TPublishSettings& settings = options.Publish.Settings;
    const QString station = settings.Station.isEmpty() ? QSysInfo::machineHostName() : settings.Station;
    QString name = QStringLiteral("irthermo-%1-%2.outbox").arg(MqttLayout::Level(station), MqttLayout::Level(label));
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return name;
}

TPortRecorder::TPortRecorder(const TRecordPort& port, const TRecordOptions& options, const QString& output,
                             DeviceCommon::TConsole& console, QTextStream& err, bool several)
    : FPort(port),
      FOptions(options),
      FOutput(output),
      FConsole(console),
      FErr(err),
      FSeveral(several),
      FRun(RunSettings(port, options), RecordTimers(options.TickMs))
{
    if (options.TickMs != 1000) {
        // The run's time passes as fast as its timers: the readings' times, the silence and the
        // end of a --duration are in the run's seconds.
        auto since = std::make_shared<QElapsedTimer>();
        since->start();
        const QDateTime start = QDateTime::currentDateTime();
        const int tickMs = options.TickMs;
        FRun.SetClock([since, start, tickMs] { return start.addMSecs(since->elapsed() * 1000 / tickMs); });
    }
    QObject::connect(&FRun, &TMeasureRun::readingTaken, &FContext,
                     [this](const TLiveReading& reading) { Reading(reading); });
    QObject::connect(&FRun, &TMeasureRun::silenceChanged, &FContext, [this](bool silent) { Silence(silent); });
    QObject::connect(&FRun, &TMeasureRun::ticked, &FContext, [this] { Ticked(); });
    QObject::connect(&FRun, &TMeasureRun::lineLost, &FContext, [this] { LineLost(); });
    QObject::connect(&FRun, &TMeasureRun::waitingForResume, &FContext, [this] {
        Say(QStringLiteral("the connection to the thermometer on %1 was lost; waiting for it to come back")
                .arg(Where()));
    });
    QObject::connect(&FRun, &TMeasureRun::resumed, &FContext,
                     [this] { Say(QStringLiteral("the thermometer on %1 is back; the readings go on").arg(Where())); });
}

TPortRecorder::~TPortRecorder() = default;

bool TPortRecorder::Open()
{
    if (DeviceCommon::OpenLine(FRun, RecorderName, FErr))
        return true;
    FDone = true;
    FEnded = true;
    FResult = CliExit::Failed;
    return false;
}

bool TPortRecorder::CreateOutput()
{
    if (DeviceCommon::CreateOutput(FOut, FOutput, RecorderName, FErr))
        return true;
    FRun.Close();
    FDone = true;
    FEnded = true;
    FResult = CliExit::Failed;
    return false;
}

void TPortRecorder::Start()
{
    if (FOptions.Publish.Enabled)
        StartPublishing();
    FRun.Start();
    FElapsed.start();
}

void TPortRecorder::Interrupt()
{
    StopSoon(CliExit::Ok);
}

qint64 TPortRecorder::ElapsedMs() const
{
    return FElapsed.elapsed() * 1000 / FOptions.TickMs;
}

void TPortRecorder::Ticked()
{
    if (FDone)
        return;
    if (!FOut.SyncIfDue()) {
        if (FOut.FailOnce())
            SayWriteFailed();
        return;
    }
    // The tick nearest to the end: a timer tick a few milliseconds early does not add a reading.
    if (FOptions.Duration > 0 && ElapsedMs() >= FOptions.Duration * 1000 - TMeasureSession::TickIntervalMs / 2)
        Stop(CliExit::Ok);
}

void TPortRecorder::Reading(const TLiveReading& reading)
{
    // Past the count the stop is on its way; a reading the stop still frames is not asked for.
    if (FOptions.Count > 0 && FOut.Count() >= FOptions.Count)
        return;
    if (!Append(reading))
        return;
    const ThermoProtocol::TFormattedReading shown = reading.Formatted();
    const QString unit = Temperature::Symbol(reading.Unit);
    FLast = shown.Text + QLatin1Char(' ') + unit;
    FProgress = QStringLiteral("%1 %2, last %3 %4")
                    .arg(FOut.Count())
                    .arg(FOut.Count() == 1 ? QStringLiteral("reading") : QStringLiteral("readings"), shown.Text, unit);
    if (FSeveral) {
        if (OnProgress)
            OnProgress();
    } else {
        FConsole.Progress(FProgress);
    }
    if (FOptions.Alarms) {
        const ReadingAlarms::TAlarms alarms = ReadingAlarms::Check(shown.Value, FOptions.HighAlarm, FOptions.LowAlarm);
        const QString time = reading.TimeText();
        // With several thermometers the line says which one.
        const QString on = FSeveral ? QStringLiteral(" on ") + FPort.Title() : QString();
        if (alarms.High)
            FConsole.Line(QStringLiteral("ALARM high: %1 %2 > %3 %2 at %4%5")
                              .arg(shown.Text, unit, QString::number(FOptions.HighAlarm, 'f', 1), time, on));
        if (alarms.Low)
            FConsole.Line(QStringLiteral("ALARM low: %1 %2 < %3 %2 at %4%5")
                              .arg(shown.Text, unit, QString::number(FOptions.LowAlarm, 'f', 1), time, on));
    }
    if (FOptions.Count > 0 && FOut.Count() >= FOptions.Count)
        StopSoon(CliExit::Ok);
}

void TPortRecorder::Silence(bool silent)
{
    if (silent)
        Say(QStringLiteral("no answer from the thermometer on %1").arg(Where()));
    else
        Say(QStringLiteral("the thermometer on %1 answers again").arg(Where()));
}

// Stops from the event loop: the run's signals may not stop the run themselves.
void TPortRecorder::StopSoon(int result)
{
    QTimer::singleShot(0, &FContext, [this, result] { Stop(result); });
}

// As the form's Stop: the run frames what is waiting and sends "ATU", the link writes it out
// and closes.
void TPortRecorder::Stop(int result)
{
    if (!Ending())
        return;
    FRun.Stop();
    // However it ended (its time up, Ctrl+C, SIGTERM), a record without a reading is no
    // success: it fails, and its empty output goes, as after a failure before any reading.
    if (result == CliExit::Ok && FOut.Count() == 0) {
        Say(FSeveral ? QStringLiteral("no reading was taken on %1").arg(Where())
                     : QStringLiteral("no reading was taken"));
        result = CliExit::Failed;
    }
    EndPublishing();
    Finish(result);
}

// The run has kept every reading that arrived complete; nothing can be sent any more.
void TPortRecorder::LineLost()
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

bool TPortRecorder::Append(const TLiveReading& reading)
{
    const DeviceCommon::TReadingsOutput::TAppended appended = FOut.AppendReading(reading);
    if (appended == DeviceCommon::TReadingsOutput::TAppended::FirstFailure)
        SayWriteFailed();
    return appended == DeviceCommon::TReadingsOutput::TAppended::Written;
}

// Says that the output cannot be written and how many readings are in it; the port stops.
void TPortRecorder::SayWriteFailed()
{
    Say(FOut.FailureText(FOutput));
    StopSoon(CliExit::Failed);
}

bool TPortRecorder::Ending()
{
    if (FDone)
        return false;
    FDone = true;
    return true;
}

// A good end syncs and closes the output, a failed one closes it and removes it when it got no
// reading.
void TPortRecorder::Finish(int result)
{
    if (result == CliExit::Ok && !FOut.Sync()) {
        Say(QStringLiteral("cannot write %1: %2").arg(FOutput, FOut.ErrorText()));
        result = CliExit::Failed;
    }
    if (!FSeveral)
        FConsole.Finish();
    if (result == CliExit::Ok) {
        FOut.Close();
    } else if (FSeveral) {
        // Through the console: the progress line of the other ports stays whole.
        QString said;
        QTextStream text(&said);
        DeviceCommon::CloseOutput(FOut, RecorderName, text);
        text.flush();
        if (!said.isEmpty())
            FConsole.Line(said.trimmed());
    } else {
        DeviceCommon::CloseOutput(FOut, RecorderName, FErr);
    }
    FErr.flush();
    FResult = result;
    FEnded = true;
    if (OnEnded)
        OnEnded(result);
}

// "COM20 (/dev/ttyUSB0)", with the label: "COM20 Oven (/dev/ttyUSB0)".
QString TPortRecorder::Where() const
{
    return QStringLiteral("%1 (%2)").arg(FPort.Title(), FRun.Link().PortDevice());
}

void TPortRecorder::Say(const QString& text)
{
    FConsole.Line(QStringLiteral("irthermo-cli %1: %2").arg(QLatin1String(RecorderName), text));
}

// The outbox beside the output (in the temporary folder for a pipe or a device): what an
// earlier record into the same folder left goes first.
QString TPortRecorder::OutboxFile() const
{
    const QString folder = FOut.IsDevice() ? QDir::tempPath() : QFileInfo(FOutput).absolutePath();
    return QDir(folder).filePath(OutboxName(FOptions, PublishLabel(FPort, FOptions)));
}

// "publishing to mqtt://host:1883/prefix", with several ports "publishing COM3 Oven to ...".
QString TPortRecorder::PublishingTo() const
{
    const QString address = PublishOptions::Address(FOptions.Publish.Settings);
    return FSeveral ? QStringLiteral("publishing %1 to %2").arg(FPort.Title(), address)
                    : QStringLiteral("publishing to %1").arg(address);
}

void TPortRecorder::StartPublishing()
{
    TReadingPublisher::TOptions options;
    options.Settings = FOptions.Publish.Settings;
    options.Password = FOptions.Publish.Password;
    options.Label = PublishLabel(FPort, FOptions);
    options.OutboxFile = OutboxFile();
    options.Alarms = FOptions.Alarms;
    options.HighAlarm = FOptions.HighAlarm;
    options.LowAlarm = FOptions.LowAlarm;
    FPublisher = std::make_unique<TReadingPublisher>(FRun, options);
    QObject::connect(FPublisher.get(), &TReadingPublisher::errorText, &FContext, [this](const QString& text) {
        // Each reason once, not at every try.
        if (text == FPublishError)
            return;
        FPublishError = text;
        Say(QStringLiteral("%1: %2; the readings wait in %3 until the broker takes them")
                .arg(PublishingTo(), text, Outbox()));
    });
    QObject::connect(&FPublisher->Client(), &TMqttClient::connected, &FContext, [this] {
        if (!FPublishError.isEmpty())
            Say(QStringLiteral("%1 again").arg(PublishingTo()));
        FPublishError.clear();
    });
    if (!FPublisher->Start())
        Say(FSeveral ? QStringLiteral("publishing %1: %2").arg(FPort.Title(), FPublisher->OutboxError())
                     : QStringLiteral("publishing: %1").arg(FPublisher->OutboxError()));
}

QString TPortRecorder::Outbox() const
{
    return FPublisher && FPublisher->OutboxError().isEmpty() ? OutboxFile() : QStringLiteral("memory");
}

// The broker gets a moment for the last readings; what it has not acknowledged stays in the
// outbox for the next record. The other ports go on meanwhile.
void TPortRecorder::EndPublishing()
{
    if (!FPublisher)
        return;
    if (!FPublisher->Drain(EndDrainMs) && FPublisher->WaitingReadings() > 0)
        Say(QStringLiteral("publishing%1: %2 readings the broker has not acknowledged wait in %3")
                .arg(FSeveral ? QLatin1Char(' ') + FPort.Title() : QString())
                .arg(FPublisher->WaitingReadings())
                .arg(Outbox()));
}
