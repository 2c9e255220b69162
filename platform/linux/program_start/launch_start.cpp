// The launch's first moment, taken before any library's constructor runs: the time the dynamic
// loader took is what came before it.
#include "platform/common/launch_timeline.h"

namespace {

using PreinitFunction = void (*)(int, char**, char**);

void noteStart(int, char**, char**) {
    platform::markLaunchPhase(platform::LaunchPhase::processStarted);
}

[[gnu::used, gnu::section(".preinit_array")]] PreinitFunction noteStartEntry = noteStart;

}  // namespace
