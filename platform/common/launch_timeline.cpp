/*
 * Keeps one atomic slot per launch phase, holding monotonic-clock nanoseconds, with zero meaning
 * not yet noted. markLaunchPhase fills a slot with a compare-and-swap from zero, so only the first
 * call for each phase is recorded. The call that records firstFrameDrawn then writes whatever
 * slots are filled at that moment.
 */
#include "platform/common/launch_timeline.h"

#include <syslog.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/common/system_log.h"

namespace platform {

namespace {

// Indexed by the LaunchPhase value, so the names must stay in enumerator order.
constexpr std::array<const char*, 9> phaseNames = {"started",      "application",    "tray",
                                                   "camera-asked", "camera-playing", "first-frame",
                                                   "compositor",   "mapped",         "drawn"};

// Zero until noted. Plain atomics: notes come from the main, camera and streaming threads.
std::array<std::atomic<std::int64_t>, phaseNames.size()> noted{};

void writeTimeline() {
    std::string line = "timeline (CLOCK_MONOTONIC ns):";
    for (std::size_t i = 0; i < phaseNames.size(); ++i) {
        // Phases still at zero are left out, and a phase noted after the first frame is drawn
        // never appears in the line.
        if (const std::int64_t at = noted[i].load())
            line.append(" ").append(phaseNames[i]).append("=").append(std::to_string(at));
    }
    writeSystemLog(LOG_DEBUG, "launch", line);
}

}  // namespace

void markLaunchPhase(LaunchPhase phase) {
    auto& slot = noted[std::size_t(phase)];
    std::int64_t unset = 0;
    // The steady clock is CLOCK_MONOTONIC.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // A slot already set is left unchanged and the call returns, so among racing callers only the
    // one that stores the time can go on to log.
    if (!slot.compare_exchange_strong(
            unset, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()))
        return;
    if (phase == LaunchPhase::firstFrameDrawn)
        writeTimeline();
}

}  // namespace platform
