/*
 * Timestamps each holder when it is first seen and reports busy once any holder has been seen for
 * the grace period. Otherwise it gives the earliest moment a current holder would cross that
 * period.
 */
#include "platform/linux/camera/busy/holder_tracker.h"

namespace platform::gst {

HolderTracker::Verdict HolderTracker::adopt(const std::vector<NodeHolder>& holders,
                                            Clock::time_point now) {
    firstSeen_.clear();
    for (const NodeHolder& holder : holders) {
        // Backdating by grace makes every adopted holder count at once: with a 500 ms grace, now
        // minus first is exactly 500 ms, which passes the >= test.
        firstSeen_.emplace(holder, now - grace_);
    }
    return update(holders, now);
}

HolderTracker::Verdict HolderTracker::update(const std::vector<NodeHolder>& holders,
                                             Clock::time_point now) {
    std::map<NodeHolder, Clock::time_point> seen;
    Verdict verdict;
    for (const NodeHolder& holder : holders) {
        auto previous = firstSeen_.find(holder);
        Clock::time_point first = previous == firstSeen_.end() ? now : previous->second;
        seen.emplace(holder, first);
        if (now - first >= grace_) {
            verdict.busy = true;
        } else if (!verdict.recheckAt || first + grace_ < *verdict.recheckAt) {
            verdict.recheckAt = first + grace_;
        }
    }
    // Holders missing from this scan are dropped, so one that closes and reopens starts its grace
    // period again.
    firstSeen_ = std::move(seen);
    if (verdict.busy) {
        verdict.recheckAt.reset();
    }
    return verdict;
}

}  // namespace platform::gst
