#pragma once

#include <cstdint>
#include <optional>

namespace platform::gst {

// Lets through at most `maxFps` frames a second on average, judged by presentation time, so a
// faster camera is thinned before any conversion work. A steady stream at or below the limit
// passes whole even when its timestamps jitter.
class FrameRateLimiter {
public:
    explicit FrameRateLimiter(int maxFps);

    bool admit(std::uint64_t ptsNanoseconds);
    void reset() { due_.reset(); }

private:
    std::uint64_t period_;
    std::uint64_t slack_;
    std::optional<std::uint64_t> due_;
};

}  // namespace platform::gst
