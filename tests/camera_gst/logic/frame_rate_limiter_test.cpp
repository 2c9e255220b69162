/*
 * Checks FrameRateLimiter, which decides from a frame's nanosecond timestamp whether to admit it
 * under a cap of 30 a second. A parameterised suite feeds four seconds of streams at several rates
 * and jitters, then bounds how many frames were admitted. A separate test shows that a long gap,
 * or reset(), restarts the pacing instead of letting a burst through.
 */
#include "platform/linux/camera/capture/frame_rate_limiter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace platform::gst {
namespace {

struct Stream {
    double fps;
    std::int64_t jitterNs;  // added to every other frame's timestamp, alternating sign
    // Inclusive bounds on the frames admitted over four seconds; 30 a second allows about 120.
    int minAdmitted;
    int maxAdmitted;
};

class FrameRateLimiterStreams : public ::testing::TestWithParam<Stream> {};

TEST_P(FrameRateLimiterStreams, AdmitAtMostThirtyASecond) {
    FrameRateLimiter limiter(30);
    const Stream& stream = GetParam();
    int admitted = 0;
    const int frames = static_cast<int>(stream.fps * 4);  // four seconds
    for (int i = 0; i < frames; ++i) {
        // Timestamps start at one second. At 60 fps frame i falls at 1e9 + i*16.67 ms, with odd
        // frames moved later by the jitter and even frames earlier.
        std::int64_t pts = static_cast<std::int64_t>(1e9 + i * 1e9 / stream.fps) +
                           (i % 2 ? stream.jitterNs : -stream.jitterNs);
        admitted += limiter.admit(static_cast<std::uint64_t>(pts));
    }
    EXPECT_GE(admitted, stream.minAdmitted);
    EXPECT_LE(admitted, stream.maxAdmitted);
}

// Streams at or under 30 fps must be admitted whole, even with a few milliseconds of jitter.
// Faster ones, such as 240 frames at 60 fps, must be thinned to about 120.
INSTANTIATE_TEST_SUITE_P(Rates, FrameRateLimiterStreams,
                         ::testing::Values(Stream{30, 0, 120, 120},
                                           Stream{30, 5'000'000, 120, 120},  // all of a jittery 30
                                           Stream{15, 0, 60, 60}, Stream{25, 3'000'000, 100, 100},
                                           Stream{60, 0, 119, 121}, Stream{60, 2'000'000, 119, 121},
                                           Stream{40, 0, 115, 121}, Stream{120, 0, 119, 121}),
                         [](const auto& info) {
                             // Gives names such as 30FpsJitter5ms, built from the fps and the
                             // jitter in whole milliseconds.
                             return std::to_string(int(info.param.fps)) + "FpsJitter" +
                                    std::to_string(info.param.jitterNs / 1'000'000) + "ms";
                         });

TEST(FrameRateLimiter, StartsAfreshAfterAGapOrAReset) {
    FrameRateLimiter limiter(30);
    EXPECT_TRUE(limiter.admit(1'000'000'000));
    // 10 ms after an admitted frame is well inside the 33 ms interval of 30 fps, so this frame is
    // refused.
    EXPECT_FALSE(limiter.admit(1'010'000'000));
    // Two seconds without frames: no burst of catch-up frames afterwards.
    EXPECT_TRUE(limiter.admit(3'000'000'000));
    EXPECT_FALSE(limiter.admit(3'010'000'000));
    limiter.reset();
    // After reset a timestamp of 5 ns, earlier than any seen before, is admitted.
    EXPECT_TRUE(limiter.admit(5));
}

}  // namespace
}  // namespace platform::gst
