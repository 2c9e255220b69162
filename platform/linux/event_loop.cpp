#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "platform/backend.h"
#include "platform/linux/qt_application.h"
#include "platform/linux/start_up.h"
#include "platform/linux/termination_signals.h"

namespace platform::backend {

void runEventLoop() {
    auto& application = linux_desktop::application();
    // Not before: a signal that came during the launch sequence ends the program only once the
    // sequence is done, as Quit would.
    linux_desktop::routeTerminationSignals();
    linux_desktop::startUpFinished();
    application.exec();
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
