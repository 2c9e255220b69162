#include "platform/linux/camera/capture/frame_rate_limiter.h"

namespace platform::gst {

FrameRateLimiter::FrameRateLimiter(int maxFps)
    : period_(1'000'000'000ull / static_cast<std::uint64_t>(maxFps)), slack_(period_ / 4) {}

bool FrameRateLimiter::admit(std::uint64_t pts) {
    if (!due_ || pts >= *due_ + period_) {
        // First frame, or a gap (the camera paused or dropped frames): start counting afresh
        // instead of letting a burst through to catch up.
        due_ = pts + period_;
        return true;
    }
    if (pts + slack_ < *due_) {
        return false;
    }
    *due_ += period_;
    return true;
}

}  // namespace platform::gst
