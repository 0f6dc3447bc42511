// The demo thermometer: the simulator that ships with the program, on a COM number of this
// session only, with a live tab on it.

#include "app/shell/Module.h"
#include "app/shell/frmMain.h"
#include "device/core/DemoThermometer.h"
#include "device/ui/frmRealTimeMeasure.h"
#include "localization/ui/PublicHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

namespace {

// Demo numbers start here, clear of the on-board ports most machines have.
constexpr int FirstDemoPort = 20;

} // namespace

// Lists the demo thermometers that are direct children of the window and have no "Ended" property
// set. EndDemo and the failed handler set that flag before deleteLater, so a demo still waiting
// for deletion no longer counts.
QList<TDemoThermometer*> TfrmMain::DemoThermometers() const
{
    QList<TDemoThermometer*> demos;
    for (TDemoThermometer* demo : findChildren<TDemoThermometer*>(QString(), Qt::FindDirectChildrenOnly))
        if (!demo->property("Ended").toBool())
            demos << demo;
    return demos;
}

// Finds the simulator and starts it, then waits. The ready signal leads to DemoReady, and the
// failed signal reports the reason and drops the demo. A start refused at once is reported and
// deleted here.
void TfrmMain::actDemoThermometerExecute()
{
    const QString program = FDemoSimulator.isEmpty()
                                ? TDemoThermometer::FindSimulator(QCoreApplication::applicationDirPath())
                                : FDemoSimulator;
    const auto tell = [this](const QString& text) {
        TPublicHelper::MessageBox(Dialogs(), text, TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
    };
    if (program.isEmpty()) {
        tell(FormatLanguages(
            QStringLiteral("Message.DemoSimulatorMissing"),
            QStringLiteral("The demo thermometer needs the simulator %s, which is neither in the "
                           "program's folder (%s) nor on the PATH."),
            {TDemoThermometer::SimulatorName(), QDir::toNativeSeparators(QCoreApplication::applicationDirPath())}));
        return;
    }
    // The window owns it: it ends with the window at the latest.
    auto* demo = new TDemoThermometer(this);
    // The handlers hold a QPointer rather than the raw pointer, so a signal that arrives after the
    // demo was deleted does nothing.
    const QPointer<TDemoThermometer> guarded(demo);
    // DemoReady runs inside Guard, so an exception thrown while opening the tab is reported
    // through the window's dialogs.
    connect(demo, &TDemoThermometer::ready, this, [this, guarded] {
        if (guarded)
            Guard([this, guarded] { DemoReady(guarded.data()); });
    });
    connect(demo, &TDemoThermometer::failed, this, [this, guarded, program, tell](const QString& reason) {
        tell(FormatLanguages(QStringLiteral("Message.DemoSimulatorFailed"),
                             QStringLiteral("The demo thermometer did not start (%s): %s"),
                             {QDir::toNativeSeparators(program), reason}));
        if (guarded) {
            guarded->setProperty("Ended", true);
            guarded->deleteLater();
        }
    });
    if (!demo->Start(program)) {
        tell(FormatLanguages(QStringLiteral("Message.DemoSimulatorFailed"),
                             QStringLiteral("The demo thermometer did not start (%s): %s"),
                             {QDir::toNativeSeparators(program), demo->ErrorText()}));
        // Deleting here sets the handlers' QPointer copies to null.
        delete demo;
    }
}

void TfrmMain::DemoReady(TDemoThermometer* Demo)
{
    // Ports of the open live tabs count as taken, so the demo never gets a port one of them uses.
    QList<int> taken;
    for (const TfrmRealTimeMeasure* live : LiveForms())
        taken << live->Port();
    // Session ports are laid over the configured mapping. The search for a free number starts at
    // FirstDemoPort, 20.
    const TComPortMap::TMapping ports = TComPortMap::Overlaid(TComPortMap::ReadMapping(), FSessionPorts);
    const int port = TComPortMap::FreeNumber(ports, TComPortMap::AvailablePorts(FSessionPorts), taken, FirstDemoPort);
    // When there is no free number, or OpenMeasurement gives no live form, the demo ends at once
    // and no simulator is left running without a tab.
    if (port <= 0) {
        EndDemo(Demo);
        return;
    }
    FSessionPorts.insert(port, Demo->Link());
    Demo->setProperty("Port", port);
    TModule* module = OpenMeasurement(port, GetLanguages(QStringLiteral("String.DemoLabel"), QStringLiteral("Demo")));
    TfrmRealTimeMeasure* live = module ? qobject_cast<TfrmRealTimeMeasure*>(module->Module()) : nullptr;
    if (!live) {
        EndDemo(Demo);
        return;
    }
    // The simulator lives as long as its tab.
    const QPointer<TDemoThermometer> guarded(Demo);
    // Closing the live tab destroys its form, which ends the simulator and frees its session port.
    connect(live, &QObject::destroyed, this, [this, guarded] {
        if (guarded)
            EndDemo(guarded.data());
    });
    ActionListUpdate();
}

void TfrmMain::EndDemo(TDemoThermometer* Demo)
{
    // Port stays 0 when DemoReady never assigned one. The link check keeps an entry that another
    // demo holds for the same number.
    const int port = Demo->property("Port").toInt();
    if (port > 0 && FSessionPorts.value(port) == Demo->Link())
        FSessionPorts.remove(port);
    Demo->Stop();
    // Gone from the list now, deleted once the event loop runs (or with the window).
    Demo->setProperty("Ended", true);
    Demo->deleteLater();
}
