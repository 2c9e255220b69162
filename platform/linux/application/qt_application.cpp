#include "platform/linux/application/qt_application.h"

#include <QApplication>
#include <QByteArray>
#include <memory>
#include <string>

#include "platform/common/launch_timeline.h"
#include "platform/desktop.h"
#include "platform/linux/application/main_queue.h"
#include "platform/linux/application_bus/command_line.h"
#include "platform/linux/messages/glib_messages.h"
#include "platform/linux/messages/qt_messages.h"
#include "platform/linux/process/start_up.h"
#include "platform/linux/session_bus/session_bus.h"
#include "platform/linux/xcb/single_instance.h"
#include "platform/linux/xcb/x11_display.h"
#include "platform/linux/xcb/xcb_events.h"

// Last: Xlib's macros would collide with names in the Qt headers.
#include <X11/Xlib.h>

namespace platform::linux_desktop {

namespace {

struct ApplicationState {
    // QApplication keeps a reference to argc and the argument strings for its whole life.
    int argc = 1;
    std::string programName;
    char* argv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> app;
};

ApplicationState& state() {
    // Never destroyed: the process ends through exitProcess, and a QApplication torn down by
    // static destructors would outlive the Qt globals it needs.
    static auto* instance = new ApplicationState;
    return *instance;
}

void create(ApplicationState& s) {
    routeQtMessagesToSystemLog();
    routeGlibMessagesToSystemLog();
    const Request request = requestFromArguments();
    requireX11Display();
    preventSessionBusAutolaunch();
    // Qt runs on X11 (on Wayland, through XWayland) for the tray and its menu under either
    // backend: the Wayland backend speaks to the compositor over a connection of its own, since
    // this Qt offers no access to its Wayland connection.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt reads options from its argument vector; the program's own are not Qt's, so Qt sees only
    // the program's name.
    const auto& arguments = processArguments();
    s.programName = arguments.empty() ? std::string("tavelin") : arguments.front();
    s.argv[0] = s.programName.data();
    // Early jobs read the environment on their own threads, and a read while another thread
    // changes it can miss a variable: they start after its last change above, unless Qt's X11
    // connection is still to take the launcher's startup id out of it.
    const bool environmentSettled = qEnvironmentVariableIsEmpty("DESKTOP_STARTUP_ID");
    if (environmentSettled)
        runEarlyStarts(EarlyStart::beforeToolkit);
    {
        const LibraryStart quietly(
            x11DisplayFailure("lost the connection to the X display while starting"));
        s.app = std::make_unique<QApplication>(s.argc, s.argv);
    }
    if (!environmentSettled)
        runEarlyStarts(EarlyStart::beforeToolkit);
    // A program that lives in the tray keeps running when its last window closes.
    QApplication::setQuitOnLastWindowClosed(Application::sharedApplication().activationPolicy() ==
                                            ActivationPolicy::regular);

    auto* x11 = s.app->nativeInterface<QNativeInterface::QX11Application>();
    adoptX11Connection(x11->connection(), XDefaultScreen(x11->display()));

    // Before the launch goes on to the tray, the hot key or the camera: a second start on this
    // desktop takes none of them from the first, hands it the request, and leaves.
    if (!claimDesktop())
        passToRunningProgram(request);
    if (request == Request::quit)
        leaveAsNothingRuns();
    runEarlyStarts(EarlyStart::desktopClaimed);

    installXcbEventFilter(*s.app);
    mainQueueApplicationReady();
    markLaunchPhase(LaunchPhase::applicationUp);
}

}  // namespace

QApplication& application() {
    auto& s = state();
    if (!s.app)
        create(s);
    return *s.app;
}

xcb_connection_t* xcbConnection() {
    application();
    return x11Connection();
}

xcb_window_t rootWindow() {
    application();
    return x11RootWindow();
}

int screenNumber() {
    application();
    return x11ScreenNumber();
}

}  // namespace platform::linux_desktop
