#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs inside a QApplication; without a display it uses the
// offscreen platform so GUI tests run on build machines.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
