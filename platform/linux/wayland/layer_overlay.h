#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/compositor/compositor.h"
#include "platform/desktop.h"
#include "platform/linux/overlay/frame_watch.h"
#include "platform/linux/wayland/connection.h"
#include "platform/linux/wayland/shm_buffers.h"

namespace platform::linux_desktop::wayland {

// Shows a platform window as a layer-shell surface covering one output: on the overlay layer for
// floating windows and above, anchored to every edge, ignoring other surfaces' exclusive zones,
// never taking the keyboard and, for a window that ignores the mouse, with an empty input region
// so every click reaches what lies beneath. The surface exists only while the window is visible.
// Its first buffer waits for the camera's first frame, so it never shows an empty picture.
// Its pixels are drawn by the reference compositor from the window's layer tree into three
// shared-memory buffers, and only the bands that changed are drawn and sent, at most once per
// frame the compositor shows. Where the compositor scales buffers (viewporter), the buffers are
// as small as the camera's picture allows and the compositor stretches them over the output;
// elsewhere they have the output's pixels at its integer scale.
class LayerOverlay {
public:
    LayerOverlay(Connection& connection, platform::Window& model);
    ~LayerOverlay();
    LayerOverlay(const LayerOverlay&) = delete;
    LayerOverlay& operator=(const LayerOverlay&) = delete;

    // An output came, went or changed its mode or scale.
    void outputsChanged();

private:
    static const zwlr_layer_surface_v1_listener layerListener;
    static const wl_callback_listener frameListener;

    void modelChanged();
    // Brings the surface up to the model, where a model change asks for it.
    void applyModel();
    // Makes, moves or removes the surface as the model's visibility and frame ask.
    void updateSurface();
    // The output the window's frame starts on, else the first.
    Output* wantedOutput() const;
    void createSurface(Output& output);
    void destroySurface();
    void configure(std::uint32_t serial, std::uint32_t width, std::uint32_t height);
    // Applies the model and draws once the event loop has finished its turn.
    void scheduleDraw();
    void draw();
    struct BufferSize {
        int width = 0;
        int height = 0;
    };
    // Buffers of the size the picture needs, and the surface state that shows them over the
    // output; false when there are none.
    bool ensureBuffers(const Output& output);
    // The output's shape, scaled down to hold every camera pixel the picture shows.
    BufferSize pictureSize(const Output& output);

    Connection& connection_;
    platform::Window& model_;
    platform::Observable::Subscription modelChanges_;
    FrameWatch frames_;
    Compositor compositor_;
    std::unique_ptr<ShmBuffers> buffers_;
    // Buffer pixels per output pixel.
    CanvasScale canvasScale_;

    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layerSurface_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    wl_callback* frameCallback_ = nullptr;
    std::uint32_t outputName_ = 0;
    bool configured_ = false;
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    // The surface shows nothing of ours yet: the next picture is sent whole.
    bool fresh_ = true;
    // The surface has had a buffer: the compositor shows it.
    bool showing_ = false;
    // The viewport's destination (0 x 0 without a viewport) and buffer scale last sent.
    struct SurfaceScale {
        int width = 0;
        int height = 0;
        int scale = 1;
        bool operator==(const SurfaceScale&) const = default;
    };
    SurfaceScale scaleSent_;
    bool modelStale_ = false;
    bool dirty_ = false;
    bool drawScheduled_ = false;
    // Cleared when the overlay goes, so timers already posted do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::linux_desktop::wayland
