#include "platform/linux/process/start_up.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace platform::linux_desktop {

namespace {

std::atomic<bool> started{false};

// Standard error while a library starts, and the line for an exit() meanwhile. Never freed: read
// by the exit handler.
int setAsideStderr = -1;
std::string* failureDuringLibraryStart = nullptr;

void writeLine(int fd, std::string_view message) {
    std::string line = "tavelin: ";
    line.append(message).push_back('\n');
    [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
}

void onExitDuringLibraryStart() {
    if (setAsideStderr < 0)
        return;
    writeLine(setAsideStderr, *failureDuringLibraryStart);
    std::_Exit(1);
}

// Qt's xcb platform reads replies it never got when the connection breaks while it connects,
// and crashes. Async-signal-safe: the line was made beforehand.
void onCrashDuringLibraryStart(int) {
    const std::string& line = *failureDuringLibraryStart;
    [[maybe_unused]] auto written = ::write(setAsideStderr, "tavelin: ", 9);
    written = ::write(setAsideStderr, line.data(), line.size());
    written = ::write(setAsideStderr, "\n", 1);
    ::_exit(1);
}

constexpr int crashSignals[] = {SIGSEGV, SIGBUS};
struct sigaction crashDispositions[2];

std::vector<std::pair<EarlyStart, void (*)()>>& earlyStarts() {
    // Filled by static initialisers, in whatever order they run.
    static auto* jobs = new std::vector<std::pair<EarlyStart, void (*)()>>;
    return *jobs;
}

}  // namespace

void registerEarlyStart(EarlyStart moment, void (*job)()) {
    earlyStarts().emplace_back(moment, job);
}

void runEarlyStarts(EarlyStart moment) {
    for (const auto& [when, job] : earlyStarts()) {
        if (when == moment)
            job();
    }
}

bool startingUp() {
    return !started.load();
}

void startUpFinished() {
    started.store(true);
}

void failToStart(std::string_view message) {
    writeLine(setAsideStderr >= 0 ? setAsideStderr : STDERR_FILENO, message);
    // Nothing is up that could be shut down in order: Qt may be half made.
    std::_Exit(1);
}

LibraryStart::LibraryStart(std::string failure) {
    static const bool registered = std::atexit(onExitDuringLibraryStart) == 0;
    if (!registered)
        return;
    if (!failureDuringLibraryStart)
        failureDuringLibraryStart = new std::string;
    *failureDuringLibraryStart = std::move(failure);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0)
        return;
    setAsideStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (setAsideStderr >= 0)
        ::dup2(nowhere, STDERR_FILENO);
    ::close(nowhere);
    if (setAsideStderr < 0)
        return;
    struct sigaction crash = {};
    crash.sa_handler = onCrashDuringLibraryStart;
    sigemptyset(&crash.sa_mask);
    for (int i = 0; i < 2; ++i)
        ::sigaction(crashSignals[i], &crash, &crashDispositions[i]);
}

LibraryStart::~LibraryStart() {
    if (setAsideStderr < 0)
        return;
    for (int i = 0; i < 2; ++i)
        ::sigaction(crashSignals[i], &crashDispositions[i], nullptr);
    ::dup2(setAsideStderr, STDERR_FILENO);
    ::close(setAsideStderr);
    setAsideStderr = -1;
}

}  // namespace platform::linux_desktop
