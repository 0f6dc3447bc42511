#include "app/forms/frmBase.h"
#include "data/ui/frmDataView.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/PublicHelper.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("irthermo"));
    QApplication::setApplicationDisplayName(QStringLiteral("IR thermometer"));

    // Start-up order: the user's number separators and the system language, then the
    // language named in Config.ini, then the windows.
    TPublicHelper::InitNumberSeparators();
    TPublicHelper::CheckSystemLanguage();
    InitLanguageState();

    // Until the main window with its work forms arrives, the program shows one data view
    // for opening, comparing and saving .lab files.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("IR thermometer"));
    window.resize(1200, 760);
    auto* host = new QWidget(&window);
    window.setCentralWidget(host);
    TfrmDataView* view = TfrmBase::Create<TfrmDataView>(&window, host);

    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, view, [view] { view->OpenData(); });
    file->addAction(QStringLiteral("&Save..."), QKeySequence::Save, view, [view] { view->SaveData(); });
    file->addAction(QStringLiteral("&Clear"), view, [view] { view->ClearData(); });
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"), QKeySequence::Quit, &window, &QWidget::close);

    window.show();
    const int rc = app.exec();
    DoneLanguageState();
    return rc;
}
