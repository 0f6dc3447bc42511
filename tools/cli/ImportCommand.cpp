#include "CliCommand.h"
#include "DeviceCommon.h"
#include "common/Temperature.h"
#include "data/core/ReadingJournal.h"
#include "device/core/ComPortMap.h"
#include "device/core/ImportSession.h"
#include "device/core/SerialPortAccess.h"
#include "settings/core/Option.h"

#include <QEventLoop>
#include <QTimer>

namespace {

const char* const Command = "import";

// One download of the stored readings, driven as the import form drives it: "ATP" out, the
// link's text into the session, a single-shot timer for the session's next look. The block
// comes complete or not at all; when it stops half way (the line lost, the thermometer silent,
// Ctrl+C) the complete records that did arrive go to the file all the same.
class TImporter
{
public:
    TImporter(int port, const QString& output, int tempUnit, QTextStream& err)
        : FPort(port),
          FOutput(output),
          FTempUnit(tempUnit),
          FErr(err)
    {
        FLookTimer.setSingleShot(true);
        QObject::connect(&FLookTimer, &QTimer::timeout, &FContext, [this] { FSession.LookAgain(); });

        FSession.OnSend = [this](const QString& command) { FLink.Send(command); };
        FSession.OnReading = [this](const ThermoProtocol::TAtrReading& reading, const QDateTime& at) {
            Append(reading, at);
        };
        FSession.OnFinished = [this] {
            FLookTimer.stop();
            FLink.SetConnected(false);
            Finish(FWriteFailed ? CliExit::Failed : CliExit::Ok);
        };
        FSession.OnLookAgain = [this](int ms) { FLookTimer.start(ms); };
        // The form waits on a silent thermometer for the user; here nobody waits: give up.
        FSession.OnSilenceChanged = [this](bool silent) {
            if (silent)
                QTimer::singleShot(0, &FContext, [this] {
                    GiveUp(QStringLiteral("no answer from the thermometer on %1").arg(Where()), true);
                });
        };

        FLink.OnAfterCommReceiveEvent = TNotifyEvent(&FContext, [this](QObject*) {
            const QString text = FLink.Receive();
            FLink.ClearReceive();
            FSession.Receive(text);
        });
        FLink.OnAfterCommEvent = TNotifyEvent(&FContext, [this](QObject*) {
            if (FLink.CommEvent() == TSerialPortAccess::comEvDeviceLost)
                GiveUp(QStringLiteral("the connection to the thermometer on %1 was lost (%2)")
                           .arg(Where(), FLink.LastError()),
                       false);
        });
    }

    int Run()
    {
        if (!DeviceCommon::OutputIsFree(FOutput, Command, FErr))
            return CliExit::Failed;
        if (!DeviceCommon::OpenLine(FLink, FPort, Command, FErr))
            return CliExit::Failed;
        if (!DeviceCommon::CreateOutput(FOut, FOutput, Command, FErr)) {
            FLink.SetConnected(false);
            return CliExit::Failed;
        }
        const DeviceCommon::TStopSignals stopSignals([this](int) { GiveUp(QStringLiteral("interrupted"), true); });
        FSession.Start();
        return FLoop.exec();
    }

private:
    QString Where() const { return QStringLiteral("%1 (%2)").arg(TComPortMap::ComName(FPort), FLink.PortDevice()); }

    void Append(const ThermoProtocol::TAtrReading& reading, const QDateTime& at)
    {
        if (FWriteFailed || !FOut.IsOpen())
            return;
        if (!FOut.Append(DeviceCommon::MakeRecord(reading, FTempUnit, at, FOut.Count() + 1))) {
            FWriteFailed = true;
            FErr << "irthermo-cli import: cannot write " << FOutput << ": " << FOut.ErrorText() << "\n";
        }
    }

    // The block will not be completed: keeps the complete records that arrived, ends the
    // session (the line, if still there, is closed) and fails.
    void GiveUp(const QString& why, bool closeLine)
    {
        if (FDone || !FSession.Importing())
            return;
        FLookTimer.stop();
        const QString received = FSession.Buffer();
        const qsizetype start = TImportSession::BlockStart(received);
        const QString block = start < 0 ? QString() : received.mid(start, TImportSession::BlockLength);
        FSession.Stop();
        if (closeLine)
            FLink.SetConnected(false);
        const QDateTime now = QDateTime::currentDateTime();
        const QList<ThermoProtocol::TAtrReading> partial = ThermoProtocol::ParseStoredRecords(block);
        for (const ThermoProtocol::TAtrReading& reading : partial)
            Append(reading, now);
        FErr << "irthermo-cli import: " << why << "; " << partial.size() << " of " << TImportSession::BlockPairs
             << " stored readings arrived";
        if (FOut.Count() > 0)
            FErr << ", they are in " << FOutput;
        FErr << "\n";
        Finish(CliExit::Failed);
    }

    void Finish(int result)
    {
        if (FDone)
            return;
        FDone = true;
        if (result == CliExit::Ok && !FOut.Sync()) {
            FErr << "irthermo-cli import: cannot write " << FOutput << ": " << FOut.ErrorText() << "\n";
            result = CliExit::Failed;
        }
        if (result == CliExit::Ok)
            FOut.Close();
        else
            DeviceCommon::CloseOutput(FOut, Command, FErr);
        FErr.flush();
        FLoop.exit(result);
    }

    int FPort;
    QString FOutput;
    int FTempUnit;
    QTextStream& FErr;
    QObject FContext; // receives the timer's and the link's events; outlives the link
    QEventLoop FLoop;
    QTimer FLookTimer;
    TSerialPortAccess FLink;
    TImportSession FSession;
    TLabAppender FOut;
    bool FDone = false;
    bool FWriteFailed = false;
};

} // namespace

// irthermo-cli import [--port N] -o OUT.lab
// Downloads the thermometer's stored readings into OUT.lab, as the import form does.
int RunImport(const QStringList& arguments, QTextStream& /*out*/, QTextStream& err)
{
    QMap<QString, QString> values;
    if (!DeviceCommon::ParseOptions(Command, arguments, {"--port", "-o", "--output"}, values, err))
        return CliExit::Usage;
    // Read only: the command line never writes Config.ini.
    const TOption* option = TOption::Create();
    const QString output = values.value("-o", values.value("--output"));
    if (output.isEmpty()) {
        err << "irthermo-cli import: no output file (-o OUT.lab)\n";
        return CliExit::Usage;
    }
    const int port = values.contains("--port") ? DeviceCommon::ParsePort(values.value("--port")) : option->SerialPort();
    if (port <= 0) {
        err << "irthermo-cli import: --port needs a port number, e.g. 20 or COM20\n";
        return CliExit::Usage;
    }
    const int unit = option->TempUnit() == Temperature::Fahrenheit ? Temperature::Fahrenheit : Temperature::Celsius;
    TImporter importer(port, output, unit, err);
    return importer.Run();
}
