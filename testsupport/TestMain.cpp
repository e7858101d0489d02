// The main of every test executable: a QApplication on the offscreen
// platform (unless the caller chose one, e.g. xcb under Xvfb), so that
// widgets, timers and queued calls work, also while ctest lists the tests.

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
