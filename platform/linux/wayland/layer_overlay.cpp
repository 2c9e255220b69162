#include "platform/linux/wayland/layer_overlay.h"

#include <syslog.h>

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/common/launch_timeline.h"
#include "platform/common/system_log.h"

namespace platform::linux_desktop::wayland {

namespace {

// Windows at or above this level stay above ordinary windows.
constexpr int floatingLevel = 3;
// The compositor holds one buffer on screen and may hold a second it has not shown yet; the
// third is ours to draw into meanwhile.
constexpr int bufferCount = 3;

}  // namespace

const zwlr_layer_surface_v1_listener LayerOverlay::layerListener = {
    .configure =
        [](void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
           std::uint32_t height) {
            static_cast<LayerOverlay*>(data)->configure(serial, width, height);
        },
    .closed =
        [](void* data, zwlr_layer_surface_v1*) {
            // The compositor no longer shows it (its output went away); the next output change
            // or model change puts it up again where it belongs.
            static_cast<LayerOverlay*>(data)->destroySurface();
        },
};

const wl_callback_listener LayerOverlay::frameListener = {
    .done =
        [](void* data, wl_callback* callback, std::uint32_t) {
            auto* self = static_cast<LayerOverlay*>(data);
            wl_callback_destroy(callback);
            self->frameCallback_ = nullptr;
            if (self->dirty_)
                self->draw();
        },
};

LayerOverlay::LayerOverlay(Connection& connection, platform::Window& model)
    : connection_(connection), model_(model), frames_([this] { scheduleDraw(); }) {
    modelChanges_ = model_.addChangeHandler([this] { modelChanged(); });
    modelChanged();
}

LayerOverlay::~LayerOverlay() {
    *alive_ = false;
    modelChanges_.reset();
    destroySurface();
    buffers_.reset();
    wl_display_flush(connection_.display());
}

void LayerOverlay::modelChanged() {
    modelStale_ = true;
    scheduleDraw();
}

void LayerOverlay::applyModel() {
    if (!modelStale_)
        return;
    modelStale_ = false;
    frames_.watch(model_);
    updateSurface();
}

void LayerOverlay::outputsChanged() {
    updateSurface();
    scheduleDraw();
}

Output* LayerOverlay::wantedOutput() const {
    const auto outputs = connection_.outputs();
    const Rect frame = model_.frame();
    for (auto* output : outputs) {
        const Rect at = output->frame();
        if (at.x == frame.x && at.y == frame.y)
            return output;
    }
    return outputs.empty() ? nullptr : outputs.front();
}

void LayerOverlay::updateSurface() {
    Output* output = model_.isVisible() ? wantedOutput() : nullptr;
    if (surface_ && (!output || output->globalName() != outputName_))
        destroySurface();
    if (output && !surface_)
        createSurface(*output);
    // Requests go out at once: the event loop may be about to wait.
    wl_display_flush(connection_.display());
}

void LayerOverlay::createSurface(Output& output) {
    surface_ = wl_compositor_create_surface(connection_.compositor());
    if (model_.ignoresMouseEvents()) {
        wl_region* nothing = wl_compositor_create_region(connection_.compositor());
        wl_surface_set_input_region(surface_, nothing);
        wl_region_destroy(nothing);
    }
    const auto layer = model_.level() >= floatingLevel ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY
                                                       : ZWLR_LAYER_SHELL_V1_LAYER_TOP;
    layerSurface_ = zwlr_layer_shell_v1_get_layer_surface(connection_.layerShell(), surface_,
                                                          output.handle(), layer, "tavelin");
    zwlr_layer_surface_v1_add_listener(layerSurface_, &layerListener, this);
    zwlr_layer_surface_v1_set_anchor(
        layerSurface_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                           ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(layerSurface_, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(layerSurface_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layerSurface_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    if (connection_.viewporter())
        viewport_ = wp_viewporter_get_viewport(connection_.viewporter(), surface_);
    // The first commit carries no buffer; the compositor answers with the size.
    wl_surface_commit(surface_);
    outputName_ = output.globalName();
    configured_ = false;
    showing_ = false;
    fresh_ = true;
}

void LayerOverlay::destroySurface() {
    if (frameCallback_) {
        wl_callback_destroy(frameCallback_);
        frameCallback_ = nullptr;
    }
    if (viewport_) {
        wp_viewport_destroy(viewport_);
        viewport_ = nullptr;
    }
    if (layerSurface_) {
        zwlr_layer_surface_v1_destroy(layerSurface_);
        layerSurface_ = nullptr;
    }
    if (surface_) {
        wl_surface_destroy(surface_);
        surface_ = nullptr;
    }
    configured_ = false;
    outputName_ = 0;
    scaleSent_ = {};
}

void LayerOverlay::configure(std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
    zwlr_layer_surface_v1_ack_configure(layerSurface_, serial);
    const bool resized = int(width) != surfaceWidth_ || int(height) != surfaceHeight_;
    surfaceWidth_ = int(width);
    surfaceHeight_ = int(height);
    if (!configured_ || resized)
        fresh_ = true;
    configured_ = true;
    draw();
}

LayerOverlay::BufferSize LayerOverlay::pictureSize(const Output& output) {
    const BufferSize whole{output.pixelWidth(), output.pixelHeight()};
    const auto density = compositor_.framePixelsPerPoint(model_);
    if (!density) {
        // Nothing to show yet, or any more: the buffers there are do, else a single clear pixel
        // stretched over the output.
        return buffers_ ? BufferSize{buffers_->width(), buffers_->height()} : BufferSize{1, 1};
    }
    const double shrink = std::min(*density, 1.0);
    return {std::max(1, int(std::lround(whole.width * shrink))),
            std::max(1, int(std::lround(whole.height * shrink)))};
}

bool LayerOverlay::ensureBuffers(const Output& output) {
    // With a viewport the compositor stretches the buffer over the surface, whatever the scale:
    // it keeps the output's shape, and its pixels are the camera's as the picture shows them
    // (never more than the output's own), so a small camera costs a small buffer. Without one,
    // the output's integer scale is the closest there is.
    const int scale = viewport_ ? 1 : std::max(1, output.scale());
    const BufferSize size =
        viewport_ ? pictureSize(output) : BufferSize{surfaceWidth_ * scale, surfaceHeight_ * scale};
    if (size.width <= 0 || size.height <= 0 || output.pixelWidth() <= 0 ||
        output.pixelHeight() <= 0)
        return false;
    if (!buffers_ || buffers_->width() != size.width || buffers_->height() != size.height) {
        buffers_ = ShmBuffers::create(connection_.shm(), size.width, size.height, bufferCount,
                                      [this, alive = std::weak_ptr<bool>(alive_)] {
                                          if (alive.lock() && dirty_)
                                              draw();
                                      });
        fresh_ = true;
        if (!buffers_)
            return false;
        compositor_.startOnClearCanvas(size.width, size.height);
        writeSystemLog(LOG_DEBUG, "Wayland",
                       "overlay buffers " + std::to_string(size.width) + "x" +
                           std::to_string(size.height) + " for an output of " +
                           std::to_string(output.pixelWidth()) + "x" +
                           std::to_string(output.pixelHeight()) + " pixels");
    }
    canvasScale_ = viewport_ ? CanvasScale{double(size.width) / output.pixelWidth(),
                                           double(size.height) / output.pixelHeight()}
                             : CanvasScale{};
    // Surface state the next commit carries; sent only when it differs from the last sent.
    const SurfaceScale wanted{viewport_ ? surfaceWidth_ : 0, viewport_ ? surfaceHeight_ : 0, scale};
    if (wanted != scaleSent_) {
        if (viewport_)
            wp_viewport_set_destination(viewport_, surfaceWidth_, surfaceHeight_);
        else
            wl_surface_set_buffer_scale(surface_, scale);
        scaleSent_ = wanted;
    }
    return true;
}

void LayerOverlay::scheduleDraw() {
    dirty_ = true;
    if (drawScheduled_)
        return;
    drawScheduled_ = true;
    // The model may be mid-way through a change (one sync changes it several times): it is
    // applied and drawn once control is back in the loop.
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock())
            return;
        drawScheduled_ = false;
        applyModel();
        draw();
    });
}

void LayerOverlay::draw() {
    dirty_ = true;
    // A layer surface is shown with its first buffer: that waits for the camera's first frame,
    // which calls this again.
    if (!surface_ || !configured_ || frameCallback_ || !model_.isVisible() ||
        (!showing_ && !frames_.hasPicture()))
        return;
    Output* output = connection_.output(outputName_);
    if (!output || !ensureBuffers(*output))
        return;
    const int index = buffers_->freeBuffer();
    if (index < 0)
        return;  // a release brings us back
    dirty_ = false;
    bool prepared = false;
    auto changed = compositor_.updateWindow(
        model_, buffers_->width(), buffers_->height(),
        [&](const std::vector<PixelRect>& changing) {
            prepared = true;
            return buffers_->prepare(index, changing);
        },
        canvasScale_);
    if (changed.empty() && !fresh_)
        return;
    if (!prepared)
        buffers_->prepare(index, {});
    wl_surface_attach(surface_, buffers_->submit(index, changed), 0, 0);
    if (fresh_) {
        wl_surface_damage_buffer(surface_, 0, 0, buffers_->width(), buffers_->height());
    } else {
        for (const PixelRect& r : changed)
            wl_surface_damage_buffer(surface_, r.x, r.y, r.width, r.height);
    }
    if (!showing_)
        markLaunchPhase(LaunchPhase::overlayMapped);
    showing_ = true;
    if (frames_.frameReady())
        markLaunchPhase(LaunchPhase::firstFrameDrawn);
    fresh_ = false;
    frameCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frameCallback_, &frameListener, this);
    wl_surface_commit(surface_);
    wl_display_flush(connection_.display());
}

}  // namespace platform::linux_desktop::wayland
