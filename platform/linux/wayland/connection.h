#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/wayland/output.h"
#include "platform/linux/wayland/protocols.h"

class QSocketNotifier;

namespace platform::linux_desktop::wayland {

// The program's own connection to the Wayland compositor, beside Qt's X11 connection, and the
// globals the overlay needs. Events are dispatched on the main thread from Qt's event loop.
class Connection {
public:
    // Null unless WAYLAND_DISPLAY names a compositor that offers wl_compositor, wl_shm and
    // zwlr_layer_shell_v1. Blocks for two round trips, so the outputs are known on return.
    static std::unique_ptr<Connection> connectWithLayerShell();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // From here on events are read whenever the socket has them, and requests are sent before
    // the event loop waits. Needs the Qt application.
    void dispatchFromEventLoop();
    // Called on the main thread after any output came, went or changed.
    void onOutputsChanged(std::function<void()> handler);

    wl_display* display() const { return display_; }
    wl_compositor* compositor() const { return compositor_; }
    wl_shm* shm() const { return shm_; }
    zwlr_layer_shell_v1* layerShell() const { return layerShell_; }
    // Null where the compositor cannot scale buffers to fractional sizes.
    wp_viewporter* viewporter() const { return viewporter_; }
    // In the order the compositor announced them; only those whose state is known.
    std::vector<Output*> outputs() const;
    Output* output(std::uint32_t globalName) const;

private:
    explicit Connection(wl_display* display);
    static const wl_registry_listener registryListener;
    void global(wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version);
    void globalRemoved(std::uint32_t name);
    void outputsChanged();
    void readEvents();

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::function<void()> outputsChanged_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform::linux_desktop::wayland
