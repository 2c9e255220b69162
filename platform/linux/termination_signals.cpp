/*
 * Turns SIGTERM and SIGINT into an orderly quit. The handler writes one byte to a non-blocking
 * pipe, and a socket notifier on the main thread watches the pipe's read end. When bytes arrive,
 * the notifier empties the pipe and calls Application::terminate.
 */
#include "platform/linux/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "platform/desktop.h"

namespace platform::linux_desktop {

namespace {

// A signal handler may only do async-signal-safe work: it wakes the event loop through a pipe.
int wakeFds[2] = {-1, -1};

// errno is saved and restored because write may change it under the code the signal interrupted.
void onSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = write(wakeFds[1], &byte, 1);
    errno = savedErrno;
}

void drainWakeups() {
    char buffer[64];
    // The pipe is non-blocking, so the loop ends with read returning -1 once the pipe is empty,
    // and several signals bring one terminate.
    while (read(wakeFds[0], buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

void routeTerminationSignals() {
    // When no pipe can be made, the handlers are not installed and both signals keep their earlier
    // action.
    if (pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        drainWakeups();
        Application::sharedApplication().terminate();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART has system calls that the signal interrupts start again instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace platform::linux_desktop
