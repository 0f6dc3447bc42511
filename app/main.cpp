#include "app/forms/frmBase.h"
#include "common/ErrorReports.h"
#include "data/ui/frmDataView.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/PublicHelper.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("irthermo"));
    QApplication::setApplicationDisplayName(QStringLiteral("IR thermometer"));

    // Start-up order: the user's number separators and the system language, then the
    // language named in Config.ini, then the windows.
    TPublicHelper::InitNumberSeparators();
    TPublicHelper::CheckSystemLanguage();
    LanguageState::InitLanguageState();

    // The general error handler: reports queued where nobody could be told at once (a refused
    // save of Config.ini in a destructor) are shown in a message box.
    const auto showReports = [] {
        const QStringList reports = ErrorReports::TakeAll();
        if (!reports.isEmpty())
            TPublicHelper::MessageBox(reports.join(QLatin1Char('\n')),
                                      TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
    };
    QObject::connect(TErrorReportNotifier::Instance(), &TErrorReportNotifier::reported, &app, showReports);

    // Until the main window with its work forms arrives, the program shows one data view
    // for opening, comparing and saving .lab files.
    auto owner = std::make_unique<QMainWindow>();
    QMainWindow& window = *owner;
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
    owner.reset(); // the forms give the options back: a refused save is still shown
    showReports();
    LanguageState::DoneLanguageState();
    return rc;
}
