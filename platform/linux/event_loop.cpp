#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "platform/backend.h"
#include "platform/linux/qt_application.h"

namespace platform::backend {

void runEventLoop() {
    linux_desktop::application().exec();
}

void exitProcess(int status) {
    std::fflush(nullptr);
    // The camera has been stopped and the delegate told. Static destructors would tear Qt down
    // under its own feet and wait on queues that never finish, so they are skipped; handlers
    // registered with at_quick_exit still run.
    std::quick_exit(status);
}

void activationPolicyChanged(ActivationPolicy policy) {
    linux_desktop::application();
    // A program that lives in the tray keeps running when its last window closes.
    QApplication::setQuitOnLastWindowClosed(policy == ActivationPolicy::regular);
}

}  // namespace platform::backend
