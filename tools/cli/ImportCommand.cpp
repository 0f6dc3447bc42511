#include "CliCommand.h"
#include "DeviceCommon.h"
#include "common/Temperature.h"
#include "device/core/ImportSession.h"
#include "settings/core/Option.h"

#include <QTimer>

extern const char* const ImportHelp =
    "Downloads the readings stored in the thermometer, as \"Import\" does, into OUT.lab. When the\n"
    "download is cut short (the line lost, no answer, Ctrl+C) the complete readings that arrived\n"
    "are kept and the exit code is 1.\n"
    "\n"
    "options:\n"
    "  --port N           the thermometer's COM number (irthermo-cli ports lists them)\n"
    "  -o, --output OUT   the new .lab file (required; an existing file is never written over),\n"
    "                     or a pipe or a device such as /dev/stdout, which is written into\n";

namespace {

const char* const Command = "import";

// One download of the stored readings, driven as the import form drives it: "ATP" out, the
// link's text into the session, a single-shot timer for the session's next look. The block
// comes complete or not at all; when it stops half way (the line lost, the thermometer silent,
// Ctrl+C) the complete records that did arrive go to the file all the same.
class TImporter : public DeviceCommon::TDeviceRun
{
public:
    TImporter(int port, const QString& output, TTempUnit tempUnit, QTextStream& err)
        : TDeviceRun(Command, port, output, tempUnit, err)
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
            if (Ending())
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
    }

private:
    void Begin() override { FSession.Start(); }
    void Received(const QString& text) override { FSession.Receive(text); }

    void LineLost() override
    {
        GiveUp(QStringLiteral("the connection to the thermometer on %1 was lost (%2)").arg(Where(), FLink.LastError()),
               false);
    }

    void Interrupted() override { GiveUp(QStringLiteral("interrupted"), true); }

    // The block will not be completed: keeps the complete records that arrived, ends the
    // session (the line, if still there, is closed) and fails.
    void GiveUp(const QString& why, bool closeLine)
    {
        if (!FSession.Importing() || !Ending())
            return;
        FLookTimer.stop();
        const QList<ThermoProtocol::TAtrReading> partial = FSession.CompleteReadings();
        FSession.Stop();
        if (closeLine)
            FLink.SetConnected(false);
        const QDateTime now = QDateTime::currentDateTime();
        for (const ThermoProtocol::TAtrReading& reading : partial)
            Append(reading, now);
        QString said = QStringLiteral("%1; %2 of %3 stored readings arrived")
                           .arg(why)
                           .arg(partial.size())
                           .arg(TImportSession::BlockPairs);
        if (FOut.Count() > 0)
            said += QStringLiteral(", they are in %1").arg(FOutput);
        Say(said);
        Finish(CliExit::Failed);
    }

    QTimer FLookTimer;
    TImportSession FSession;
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
    QString output;
    int port = 0;
    if (!DeviceCommon::OutputAndPort(Command, values, option->SerialPort(), output, port, err))
        return CliExit::Usage;
    const TTempUnit unit = option->TempUnit();
    TImporter importer(port, output, unit, err);
    return importer.Run();
}
