#include "platform/linux/process/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

#include "platform/desktop.h"

namespace platform::linux_desktop {

namespace {

// Constant-initialized: valid before any constructor has run.
int wakeFds[2] = {-1, -1};
constexpr int terminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler may only do async-signal-safe work: it leaves a byte for the event loop.
void onSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = write(wakeFds[1], &byte, 1);
    errno = savedErrno;
}

void drainWakeups() {
    char buffer[64];
    while (read(wakeFds[0], buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

void catchTerminationSignals() {
    if (wakeFds[0] >= 0)
        return;
    signal(SIGPIPE, SIG_IGN);
    if (pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : terminationSignals) {
        struct sigaction inherited = {};
        sigaction(number, nullptr, &inherited);
        if (inherited.sa_handler != SIG_IGN)
            sigaction(number, &action, nullptr);
    }
}

void routeTerminationSignals() {
    catchTerminationSignals();
    if (wakeFds[0] < 0)
        return;
    // Bytes left by signals during start-up make the notifier fire in the loop's first pass.
    auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        drainWakeups();
        Application::sharedApplication().terminate();
    });
}

}  // namespace platform::linux_desktop
