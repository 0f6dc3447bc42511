#include "CliCommand.h"
#include "DeviceCommon.h"
#include "common/Temperature.h"
#include "device/core/ImportSession.h"
#include "live/core/ImportRun.h"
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

const char* const ImportName = "import";

// The live run of an import: the port and unit given; no journal, the output file is written as
// the readings come.
TLiveSettings RunSettings(int port, TTempUnit tempUnit)
{
    TLiveSettings run;
    run.Port = port;
    run.Unit = tempUnit;
    run.Journal = false;
    return run;
}

// One download of the stored readings, the import form's run (TImportRun): "ATP" out, the
// link's text into the session, a single-shot timer for the session's next look. The block
// comes complete or not at all; when it stops half way (the line lost, the thermometer silent,
// Ctrl+C) the complete records that did arrive go to the file all the same.
class TImporter : public DeviceCommon::TDeviceRun
{
public:
    TImporter(int port, const QString& output, TTempUnit tempUnit, QTextStream& err)
        : TDeviceRun(ImportName, output, err),
          FRun(RunSettings(port, tempUnit))
    {
        Attach(FRun);
        QObject::connect(&FRun, &TImportRun::readingTaken, &FContext,
                         [this](const TLiveReading& reading) { Append(reading); });
        QObject::connect(&FRun, &TImportRun::finished, &FContext, [this] {
            if (Ending())
                Finish(FOut.WriteFailed() ? CliExit::Failed : CliExit::Ok);
        });
        // The form waits on a silent thermometer for the user; here nobody waits: give up.
        QObject::connect(&FRun, &TImportRun::silenceChanged, &FContext, [this](bool silent) {
            if (silent)
                QTimer::singleShot(0, &FContext, [this] {
                    GiveUp(QStringLiteral("no answer from the thermometer on %1").arg(Where()));
                });
        });
        QObject::connect(&FRun, &TImportRun::lineLost, &FContext, [this] {
            FWhy = QStringLiteral("the connection to the thermometer on %1 was lost (%2)")
                       .arg(Where(), FRun.Link().LastError());
        });
        QObject::connect(&FRun, &TImportRun::cutShort, &FContext, [this](int arrived) { CutShort(arrived); });
    }

private:
    void Begin() override { FRun.Start(); }

    void Interrupted() override { GiveUp(QStringLiteral("interrupted")); }

    // The block will not be completed: the run keeps the complete records that arrived and
    // closes the line (CutShort follows).
    void GiveUp(const QString& why)
    {
        if (!FRun.Running() || FDone)
            return;
        FWhy = why;
        FRun.Stop();
    }

    // The run ended before the block was complete, `arrived` records kept: the import fails.
    void CutShort(int arrived)
    {
        if (!Ending())
            return;
        QString said = QStringLiteral("%1; %2 of %3 stored readings arrived")
                           .arg(FWhy)
                           .arg(arrived)
                           .arg(TImportSession::BlockPairs);
        if (FOut.Count() > 0)
            said += QStringLiteral(", they are in %1").arg(FOutput);
        Say(said);
        Finish(CliExit::Failed);
    }

    TImportRun FRun;
    QString FWhy; // why the import is cut short
};

} // namespace

// irthermo-cli import [--port N] -o OUT.lab
// Downloads the thermometer's stored readings into OUT.lab, as the import form does.
int RunImport(const QStringList& arguments, QTextStream& /*out*/, QTextStream& err)
{
    QMap<QString, QString> values;
    if (!DeviceCommon::ParseOptions(ImportName, arguments, {"--port", "-o", "--output"}, values, err))
        return CliExit::Usage;
    // Read only: the command line never writes Config.ini.
    const TOption* option = TOption::Create();
    QString output;
    int port = 0;
    if (!DeviceCommon::OutputAndPort(ImportName, values, option->SerialPort(), output, port, err))
        return CliExit::Usage;
    const TTempUnit unit = option->TempUnit();
    TImporter importer(port, output, unit, err);
    return importer.Run();
}
