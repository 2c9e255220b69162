#include "platform/linux/camera/capture/camera_mode.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <tuple>

namespace platform::gst {
namespace {

constexpr int smoothRate = 24;
constexpr std::int64_t smallestGoodArea = 640 * 480;

bool usable(const CameraMode& mode) {
    return mode.width > 0 && mode.height > 0 && mode.rateNumerator > 0 && mode.rateDenominator > 0;
}

// Frames a second as shown, in thousandths so that 30000/1001 and 30/1 compare as they should:
// a faster camera is thinned to 30.
std::int64_t milliRate(const CameraMode& mode) {
    return static_cast<std::int64_t>(mode.rateNumerator) * 1000 / mode.rateDenominator;
}

std::int64_t shownMilliRate(const CameraMode& mode) {
    return std::min<std::int64_t>(milliRate(mode), fastestWantedRate * 1000);
}

// Every rate from 24 up counts as smooth, and ranks alike.
std::int64_t motionRank(const CameraMode& mode) {
    return std::min<std::int64_t>(shownMilliRate(mode), smoothRate * 1000);
}

// Among formats that tie on everything else, the one whose rows this program converts itself
// comes first; the rest by name, so that the camera's order never decides.
int formatRank(const CameraMode& mode) {
    return mode.format == "YUY2" ? 1 : 0;
}

bool fitsWanted(const CameraMode& mode) {
    return mode.width <= largestWantedWidth && mode.height <= largestWantedHeight;
}

std::int64_t area(const CameraMode& mode) {
    return static_cast<std::int64_t>(mode.width) * mode.height;
}

// Larger is better: a good size within the cap first, largest first; then a size past the cap,
// smallest first; then a small size, largest first.
std::tuple<int, std::int64_t> sizeRank(const CameraMode& mode) {
    if (!fitsWanted(mode)) {
        return {1, -area(mode)};
    }
    return {area(mode) >= smallestGoodArea ? 2 : 0, area(mode)};
}

auto rank(const CameraMode& mode) {
    const bool raw = mode.encoding == CameraMode::Encoding::raw;
    const bool goodRaw = raw && area(mode) >= smallestGoodArea;
    return std::make_tuple(motionRank(mode), goodRaw, sizeRank(mode), raw, shownMilliRate(mode),
                           -milliRate(mode), formatRank(mode), std::string_view(mode.format));
}

}  // namespace

std::optional<CameraMode> chooseCameraMode(std::span<const CameraMode> modes) {
    const CameraMode* best = nullptr;
    for (const CameraMode& mode : modes) {
        if (usable(mode) && (!best || rank(mode) > rank(*best))) {
            best = &mode;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return *best;
}

std::string describe(const CameraMode& mode) {
    const std::string name = mode.encoding == CameraMode::Encoding::mjpeg ? "MJPEG" : mode.format;
    return name + " " + std::to_string(mode.width) + "x" + std::to_string(mode.height) + " at " +
           std::to_string(mode.rateNumerator) + "/" + std::to_string(mode.rateDenominator) + " fps";
}

}  // namespace platform::gst
