#pragma once

#include <cstdint>
#include <functional>

#include "platform/geometry.h"
#include "platform/linux/wayland/protocols.h"

namespace platform::linux_desktop::wayland {

// One wl_output and what the compositor tells about it. Changes arrive in groups; each completed
// group that changed anything calls `changed`.
class Output {
public:
    Output(wl_output* output, std::uint32_t globalName, std::function<void()> changed);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Logical positions, where the compositor lays the outputs out, come from xdg-output.
    void watchLogicalGeometry(zxdg_output_manager_v1* manager);

    wl_output* handle() const { return output_; }
    std::uint32_t globalName() const { return globalName_; }
    // Known once the first group of changes is complete.
    bool ready() const { return current_.pixelWidth > 0 && current_.pixelHeight > 0; }
    // The output's pixels, as its mode and rotation make them.
    int pixelWidth() const { return current_.pixelWidth; }
    int pixelHeight() const { return current_.pixelHeight; }
    // The integer scale the compositor asks buffers to have on this output.
    int scale() const { return current_.scale; }
    // Where the output lies in the compositor's layout, one point per output pixel.
    Rect frame() const;

private:
    struct State {
        int x = 0;
        int y = 0;
        int modeWidth = 0;
        int modeHeight = 0;
        int pixelWidth = 0;
        int pixelHeight = 0;
        std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
        int scale = 1;
        bool logicalPosition = false;
        bool operator==(const State&) const = default;
    };

    static const wl_output_listener outputListener;
    static const zxdg_output_v1_listener xdgOutputListener;
    void applyPending();

    wl_output* output_;
    zxdg_output_v1* xdgOutput_ = nullptr;
    std::uint32_t globalName_;
    std::function<void()> changed_;
    State pending_;
    State current_;
};

}  // namespace platform::linux_desktop::wayland
