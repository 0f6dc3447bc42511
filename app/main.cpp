#include "localization/LanguageResource.h"
#include "localization/PublicHelper.h"

#include <QApplication>
#include <QMainWindow>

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

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("IR thermometer"));
    window.resize(1024, 700);
    window.show();
    const int rc = app.exec();
    DoneLanguageState();
    return rc;
}
