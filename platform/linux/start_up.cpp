#include "platform/linux/start_up.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace platform::linux_desktop {

namespace {
std::atomic<bool> started{false};
}  // namespace

bool startingUp() {
    return !started.load();
}

void startUpFinished() {
    started.store(true);
}

void failToStart(std::string_view message) {
    std::string line = "tavelin: ";
    line.append(message).push_back('\n');
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
    // Nothing is up that could be shut down in order: Qt may be half made.
    std::_Exit(1);
}

}  // namespace platform::linux_desktop
