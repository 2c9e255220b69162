#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "platform/linux/camera/busy/node_holders.h"

namespace platform::gst {

// Decides from successive scans whether another process holds a device node. A descriptor
// counts once it has been seen open for the grace period, so that programs that merely probe
// the device (open, query, close) do not make it look busy.
class HolderTracker {
public:
    using Clock = std::chrono::steady_clock;

    struct Verdict {
        bool busy = false;
        // When to scan again because a holder may outlast the grace period by then.
        std::optional<Clock::time_point> recheckAt;
    };

    explicit HolderTracker(Clock::duration grace) : grace_(grace) {}

    // Holders present when watching begins have been open for an unknown time: they count.
    Verdict adopt(const std::vector<NodeHolder>& holders, Clock::time_point now);
    Verdict update(const std::vector<NodeHolder>& holders, Clock::time_point now);

private:
    Clock::duration grace_;
    std::map<NodeHolder, Clock::time_point> firstSeen_;
};

}  // namespace platform::gst
