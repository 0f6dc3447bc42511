#include "common/AppPaths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Readings a test measures are journaled like a user's: into a folder of the test program's
// own, never into the user's journal folder, and gone with the program.
void UseOwnJournalFolder(const QTemporaryDir& dir)
{
    if (dir.isValid())
        AppPaths::SetJournalDirOverride(dir.filePath(QStringLiteral("journal")));
}

// Every test program runs in one locale whatever the session's, so that numbers, file error
// texts and fonts come out alike on every machine; a test that needs another locale sets it
// itself or gives it to the program it starts. IRT_TEST_LOCALE=keep leaves the locale as it
// is, for a test program that a test starts in a locale of its choosing.
void UseTheTestLocale()
{
    if (qgetenv("IRT_TEST_LOCALE") == "keep")
        return;
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
}

} // namespace

#ifdef IRT_TEST_GUI
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace {

// No test may hang on a modal window nobody answers: a modal dialog still open after a few
// seconds fails the running test and is closed.
void WatchForForgottenModalWindows(QApplication& app)
{
    auto* timer = new QTimer(&app);
    auto seen = std::make_shared<QPointer<QWidget>>();
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [seen, ticks] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal != seen->data()) {
            *seen = modal;
            *ticks = 0;
            return;
        }
        if (++*ticks < 5)
            return;
        ADD_FAILURE() << "a modal window was left open with nobody to answer it: "
                      << modal->windowTitle().toStdString();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        *ticks = 0;
    });
    timer->start(1000);
}

} // namespace

// A GUI test program runs inside a QApplication; without a display it uses the offscreen
// platform so GUI tests run on build machines.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    UseTheTestLocale();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const QTemporaryDir journal;
    UseOwnJournalFolder(journal);
    WatchForForgottenModalWindows(app);
    return RUN_ALL_TESTS();
}
#else
#include <QCoreApplication>

// The tests of the core libraries run inside a QCoreApplication: no widget is there to use.
int main(int argc, char** argv)
{
    UseTheTestLocale();
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    const QTemporaryDir journal;
    UseOwnJournalFolder(journal);
    return RUN_ALL_TESTS();
}
#endif
