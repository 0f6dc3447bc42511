#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("irthermo"));
    QApplication::setApplicationDisplayName(QStringLiteral("IR thermometer"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("IR thermometer"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
