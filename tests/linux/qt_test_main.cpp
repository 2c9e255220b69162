// The backend's widget logic needs a Qt application but no display: Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include "platform/linux/messages/qt_messages.h"

int main(int argc, char** argv) {
    // Like the program, so the test's output is gtest's alone.
    platform::linux_desktop::routeQtMessagesToSystemLog();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
