/*
 * Gathers what the compositor announces about one output into a pending state. When a group of
 * changes ends, the pending state becomes current, and only if it differs. The geometry event
 * supplies a position and a transform, the mode event the size of the current mode and the scale
 * event the buffer scale. Once xdg-output reports a logical position, that position takes
 * precedence over the geometry one. applyPending derives the pixel size from the mode and the
 * rotation, then calls the change callback.
 */
#include "platform/linux/wayland/output.h"

#include <utility>

namespace platform::linux_desktop::wayland {

namespace {

// Transform values 1, 3, 5 and 7 are 90, 270, flipped-90 and flipped-270, so bit 0 alone picks out
// every sideways rotation.
bool turnedSideways(std::int32_t transform) {
    // 90 and 270 degrees, flipped or not.
    return transform & 1;
}

}  // namespace

const wl_output_listener Output::outputListener = {
    .geometry =
        [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
           std::int32_t, const char*, const char*, std::int32_t transform) {
            auto& pending = static_cast<Output*>(data)->pending_;
            // Once xdg-output has given a logical position, the flag stays set because pending_ is
            // never reset, so later geometry events cannot overwrite that position.
            if (!pending.logicalPosition) {
                pending.x = x;
                pending.y = y;
            }
            pending.transform = transform;
        },
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
           std::int32_t) {
            // Outputs also list modes they are not using, and without this check the last mode
            // listed would win.
            if (!(flags & WL_OUTPUT_MODE_CURRENT))
                return;
            auto& pending = static_cast<Output*>(data)->pending_;
            pending.modeWidth = width;
            pending.modeHeight = height;
        },
    .done = [](void* data, wl_output*) { static_cast<Output*>(data)->applyPending(); },
    .scale = [](void* data, wl_output*,
                std::int32_t factor) { static_cast<Output*>(data)->pending_.scale = factor; },
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener Output::xdgOutputListener = {
    .logical_position =
        [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
            auto& pending = static_cast<Output*>(data)->pending_;
            pending.x = x;
            pending.y = y;
            // The flag is part of State's equality, so the first logical position counts as a
            // change even if x and y happen to match.
            pending.logicalPosition = true;
        },
    .logical_size = [](void*, zxdg_output_v1*, std::int32_t, std::int32_t) {},
    // From version 3 on, wl_output.done completes the group instead.
    .done = [](void* data, zxdg_output_v1*) { static_cast<Output*>(data)->applyPending(); },
    .name = [](void*, zxdg_output_v1*, const char*) {},
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

Output::Output(wl_output* output, std::uint32_t globalName, std::function<void()> changed)
    : output_(output), globalName_(globalName), changed_(std::move(changed)) {
    // The listener keeps `this` as its data, so the Output must stay at one address, which the
    // deleted copy operations help ensure.
    wl_output_add_listener(output_, &outputListener, this);
}

Output::~Output() {
    if (xdgOutput_)
        zxdg_output_v1_destroy(xdgOutput_);
    // The release request exists only from that version on; an older proxy can only be destroyed
    // locally.
    if (wl_output_get_version(output_) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output_);
    else
        wl_output_destroy(output_);
}

void Output::watchLogicalGeometry(zxdg_output_manager_v1* manager) {
    // Repeated calls keep the first xdg output, and with no manager the positions stay those from
    // the geometry events.
    if (xdgOutput_ || !manager)
        return;
    xdgOutput_ = zxdg_output_manager_v1_get_xdg_output(manager, output_);
    zxdg_output_v1_add_listener(xdgOutput_, &xdgOutputListener, this);
}

Rect Output::frame() const {
    // Width and height are the output's pixel size rather than its logical size, so one point
    // equals one output pixel.
    return Rect{double(current_.x), double(current_.y), double(current_.pixelWidth),
                double(current_.pixelHeight)};
}

void Output::applyPending() {
    const bool sideways = turnedSideways(pending_.transform);
    // For example, a 1920 x 1080 mode at transform 90 gives pixelWidth 1080 and pixelHeight 1920.
    pending_.pixelWidth = sideways ? pending_.modeHeight : pending_.modeWidth;
    pending_.pixelHeight = sideways ? pending_.modeWidth : pending_.modeHeight;
    // A group that repeats the current values ends here without calling `changed`.
    if (pending_ == current_)
        return;
    current_ = pending_;
    if (changed_)
        changed_();
}

}  // namespace platform::linux_desktop::wayland
