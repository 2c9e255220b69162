#pragma once

#include <optional>
#include <span>
#include <string>

namespace platform::gst {

// One way a camera can send its picture: an uncompressed pixel format (named as GStreamer names
// it: "YUY2", "NV12", "I420", "BGRx", ...) or MJPEG, at one size and one frame rate.
struct CameraMode {
    enum class Encoding { raw, mjpeg };

    Encoding encoding = Encoding::raw;
    // The uncompressed format's name; empty for MJPEG.
    std::string format;
    int width = 0;
    int height = 0;
    int rateNumerator = 0;
    int rateDenominator = 1;

    bool operator==(const CameraMode&) const = default;
};

// The largest picture the overlay asks of a camera; larger ones are scaled down.
inline constexpr int largestWantedWidth = 1280;
inline constexpr int largestWantedHeight = 720;
// The fastest rate the overlay shows; faster cameras are thinned.
inline constexpr int fastestWantedRate = 30;

// The mode to capture with, motion first:
//  1. the highest frame rate up to 30 a second, where every rate of 24 or more counts as smooth
//     and ranks alike;
//  2. among those, an uncompressed mode of at least 640x480 before anything else, since decoding
//     costs time and the picture is shown faint;
//  3. then the largest size up to 1280x720 (past that, the smallest of the larger ones, which
//     the pipeline scales down; below 640x480 the largest);
//  4. then uncompressed before MJPEG; the higher rate as shown, and of two that show alike the
//     one that needs no thinning; and YUY2, which this program converts itself, before other
//     formats.
// The order in which the camera lists its modes decides nothing.
// Empty when there is no mode, or none with a size and a rate.
std::optional<CameraMode> chooseCameraMode(std::span<const CameraMode> modes);

// "YUY2 640x480 at 30/1 fps", "MJPEG 1280x720 at 30/1 fps": for the log.
std::string describe(const CameraMode& mode);

}  // namespace platform::gst
