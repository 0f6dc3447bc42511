#pragma once

class QPrinter;
class QWidget;

// The one printer of the program: every print (chart, report, preview) goes to it, and the
// main window's "Print setup" changes it with the platform's printer dialog. It is made on
// first use and lives until the program ends.
namespace PrinterSettings {

// The shared printer (screen resolution, so charts and reports keep their on-screen fonts).
QPrinter& Printer();

// Shows the platform's printer set-up dialog for the shared printer; true when the user
// confirmed it (the choice then applies to every later print).
bool ShowSetupDialog(QWidget* parent);

} // namespace PrinterSettings
