#include "data/ui/PrinterSettings.h"

#include <QPrintDialog>
#include <QPrinter>

namespace PrinterSettings {

QPrinter& Printer()
{
    // Screen resolution: the chart's fonts and line widths come out as on screen, not tiny
    // or huge at the printer's own resolution.
    static QPrinter printer(QPrinter::ScreenResolution);
    return printer;
}

bool ShowSetupDialog(QWidget* parent)
{
    QPrintDialog dialog(&Printer(), parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace PrinterSettings
