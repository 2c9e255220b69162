// Linked into the desktop programs only (not into test binaries, whose signals stay as they are).
//
// A desktop program takes a while to start: the dynamic libraries' constructors, then Qt, the
// display and the camera. A termination signal in that time must still end it through the
// terminate path, so the signals are caught from the very start: the executable's
// pre-initialization array runs before any library's constructor and before main. The launch's
// first moment is taken there too: the time the dynamic loader took is what came before it.
#include "platform/common/launch_timeline.h"
#include "platform/linux/process/termination_signals.h"

namespace {

using PreinitFunction = void (*)(int, char**, char**);

void atStart(int, char**, char**) {
    platform::linux_desktop::catchTerminationSignals();
    platform::markLaunchPhase(platform::LaunchPhase::processStarted);
}

[[gnu::used, gnu::section(".preinit_array")]] PreinitFunction atStartEntry = atStart;

}  // namespace
