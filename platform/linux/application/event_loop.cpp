#include "platform/linux/application/event_loop.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QTimer>

#include "platform/linux/application/qt_application.h"
#include "platform/linux/application_bus/application_interface.h"
#include "platform/linux/process/start_up.h"
#include "platform/linux/process/termination_signals.h"

namespace platform::linux_desktop {

void runEventLoop() {
    auto& app = application();
    // Not before: a signal that came during the launch sequence ends the program only once the
    // sequence is done, as Quit would.
    routeTerminationSignals();
    // Launched: what the desktop's launchers and key bindings ask of the program can be done.
    exportApplicationInterface();
    startUpFinished();
    app.exec();
}

void exitProcess(int status) {
    std::fflush(nullptr);
    // The camera has been stopped and the delegate told. Static destructors would tear Qt down
    // under its own feet and wait on queues that never finish, so they are skipped; handlers
    // registered with at_quick_exit still run.
    std::quick_exit(status);
}

void activationPolicyChanged(ActivationPolicy policy) {
    application();
    // A program that lives in the tray keeps running when its last window closes.
    QApplication::setQuitOnLastWindowClosed(policy == ActivationPolicy::regular);
}

void postScreenParametersChanged() {
    static bool pending = false;
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, [] {
        pending = false;
        NotificationCenter::defaultCenter().post(applicationDidChangeScreenParametersNotification);
    });
}

}  // namespace platform::linux_desktop
