#include "app/shell/ErrorHandler.h"
#include "app/shell/ShellArtwork.h"
#include "app/shell/frmMain.h"
#include "forms/frmBase.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/PublicHelper.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char* const kUsage = "Usage: irthermo [FILE.lab...]\n"
                           "\n"
                           "The desktop program of the hand-held infrared thermometer: live measurement,\n"
                           "import of stored readings, data view with chart and statistics, .lab files,\n"
                           "spreadsheet export and printing.\n"
                           "\n"
                           "  FILE.lab...        open these data files into the data view\n"
                           "  --help             show this text and exit\n"
                           "  --version          show the version and exit\n"
                           "  --list-languages   list the language files the program finds and exit\n";

QString VersionNumber()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(IRT_VERSION_MAJOR)
        .arg(IRT_VERSION_MINOR)
        .arg(IRT_VERSION_PATCH)
        .arg(IRT_VERSION_BUILD);
}

// Options that print and exit run without a window (and without a display).
int RunWithoutWindow(int argc, char** argv, const QString& option)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (option == QLatin1String("--help")) {
        out << kUsage;
    } else if (option == QLatin1String("--version")) {
        out << "irthermo " << VersionNumber() << '\n';
    } else {
        const QMap<QString, QString>& languages = LanguageState::GetLanguageList();
        for (auto it = languages.cbegin(); it != languages.cend(); ++it)
            out << it.key() << '\t' << it.value() << '\n';
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            return RunWithoutWindow(argc, argv, QStringLiteral("--help"));
        if (std::strcmp(arg, "--version") == 0)
            return RunWithoutWindow(argc, argv, QStringLiteral("--version"));
        if (std::strcmp(arg, "--list-languages") == 0)
            return RunWithoutWindow(argc, argv, QStringLiteral("--list-languages"));
        if (std::strcmp(arg, "--") != 0 && arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "irthermo: unknown option %s\n\n%s", arg, kUsage);
            return 2;
        }
    }

    TShellApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("irthermo"));
    // No display name: Qt would add it to every window's title, and the main window's title
    // names the program already ("IR thermometer - first.lab").
    QApplication::setApplicationVersion(VersionNumber());
    QApplication::setWindowIcon(ShellArtwork::ProgramIcon());
    QApplication::setDesktopFileName(QStringLiteral("irthermo"));
    // Arguments that Qt did not take for itself are the data files to open.
    bool filesOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (!filesOnly && std::strcmp(argv[i], "--") == 0) {
            filesOnly = true;
            continue;
        }
        files << QString::fromLocal8Bit(argv[i]);
    }

    // Start-up order: the user's number separators and the system language, then the
    // language named in Config.ini, then the main window.
    TPublicHelper::InitNumberSeparators();
    TPublicHelper::CheckSystemLanguage();
    LanguageState::InitLanguageState();
    ErrorHandler::InstallReportHandler();

    int rc = 0;
    {
        std::unique_ptr<TfrmMain> window(TfrmBase::Create<TfrmMain>(nullptr));
        window->show();
        // Readings a measurement left behind are offered once the window is on the screen.
        QTimer::singleShot(0, window.get(), [&window] { ErrorHandler::Guard([&window] { window->OfferRecovery(); }); });
        if (!files.isEmpty())
            QTimer::singleShot(0, window.get(), [&window, files] {
                ErrorHandler::Guard([&window, files] { window->OpenFiles(files); });
            });
        rc = QApplication::exec();
    } // the window stores the language and destroys its modules; they give the options back
    ErrorHandler::ShowQueuedReports();
    LanguageState::DoneLanguageState();
    return rc;
}
