/*
 * Opens a separate Wayland connection, binds the globals the overlay uses through the registry
 * listener, and keeps one Output per announced wl_output. connectWithLayerShell connects, makes
 * two blocking round trips, then checks that the required globals arrived. dispatchFromEventLoop
 * hands reading over to a socket notifier on Qt's main loop. Registry events add or remove outputs
 * and call the single outputsChanged handler, and readers see only outputs that report ready.
 */
#include "platform/linux/wayland/connection.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/linux/wayland/wayland_messages.h"

namespace platform::linux_desktop::wayland {

namespace {

template <typename Proxy>
Proxy* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
            std::uint32_t offered, std::uint32_t wanted) {
    // Binds at the lower of the compositor's version and ours. For example, a compositor offering
    // wl_compositor at version 6 is bound at 4, and one offering version 3 is bound at 3.
    return static_cast<Proxy*>(
        wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

}  // namespace

const wl_registry_listener Connection::registryListener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t version) {
            static_cast<Connection*>(data)->global(registry, name, interface, version);
        },
    .global_remove =
        [](void* data, wl_registry*, std::uint32_t name) {
            static_cast<Connection*>(data)->globalRemoved(name);
        },
};

std::unique_ptr<Connection> Connection::connectWithLayerShell() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // When the variable is unset or empty, no connection is tried and null is returned.
    if (!name || !*name)
        return nullptr;
    routeWaylandMessagesToSystemLog();
    wl_display* display = wl_display_connect(name);
    if (!display)
        return nullptr;
    // Owned from here on, so every early return below disconnects and destroys what was bound
    // through the destructor.
    std::unique_ptr<Connection> connection(new Connection(display));
    // The first round trip announces the globals, the second their first state (the outputs').
    if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0)
        return nullptr;
    if (!connection->compositor_ || !connection->shm_ || !connection->layerShell_)
        return nullptr;
    return connection;
}

Connection::Connection(wl_display* display) : display_(display) {
    registry_ = wl_display_get_registry(display_);
    // The listener is added before any round trip, so every global that the first round trip
    // announces reaches global.
    wl_registry_add_listener(registry_, &registryListener, this);
}

Connection::~Connection() {
    notifier_.reset();
    outputs_.clear();
    if (xdgOutputManager_)
        zxdg_output_manager_v1_destroy(xdgOutputManager_);
    if (viewporter_)
        wp_viewporter_destroy(viewporter_);
    // The layer shell's destroy request exists only from a certain interface version on; an older
    // binding sends no request here.
    if (layerShell_ &&
        zwlr_layer_shell_v1_get_version(layerShell_) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
        zwlr_layer_shell_v1_destroy(layerShell_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

void Connection::global(wl_registry* registry, std::uint32_t name, const char* interface,
                        std::uint32_t version) {
    const std::string_view kind(interface);
    if (kind == wl_compositor_interface.name) {
        compositor_ = bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4);
    } else if (kind == wl_shm_interface.name) {
        shm_ = bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
    } else if (kind == zwlr_layer_shell_v1_interface.name) {
        layerShell_ =
            bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface, version, 3);
    } else if (kind == wp_viewporter_interface.name) {
        viewporter_ = bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1);
    } else if (kind == zxdg_output_manager_v1_interface.name) {
        xdgOutputManager_ = bind<zxdg_output_manager_v1>(
            registry, name, zxdg_output_manager_v1_interface, version, 3);
        // Outputs announced before the manager start watching their logical geometry now, since
        // the compositor chooses the order of announcement.
        for (const auto& output : outputs_)
            output->watchLogicalGeometry(xdgOutputManager_);
    } else if (kind == wl_output_interface.name) {
        auto* handle = bind<wl_output>(registry, name, wl_output_interface, version, 3);
        // The global name is kept so that a later global_remove can find this output.
        outputs_.push_back(std::make_unique<Output>(handle, name, [this] { outputsChanged(); }));
        outputs_.back()->watchLogicalGeometry(xdgOutputManager_);
    }
}

void Connection::globalRemoved(std::uint32_t name) {
    const auto gone = std::find_if(outputs_.begin(), outputs_.end(), [&](const auto& output) {
        return output->globalName() == name;
    });
    if (gone == outputs_.end())
        return;
    outputs_.erase(gone);
    outputsChanged();
}

void Connection::outputsChanged() {
    // Nothing is called until a handler is set; a second onOutputsChanged replaces the first.
    if (outputsChanged_)
        outputsChanged_();
}

void Connection::onOutputsChanged(std::function<void()> handler) {
    outputsChanged_ = std::move(handler);
}

std::vector<Output*> Connection::outputs() const {
    std::vector<Output*> known;
    for (const auto& output : outputs_) {
        // Outputs whose first state has not yet arrived are left out, so callers never see a
        // half-known output.
        if (output->ready())
            known.push_back(output.get());
    }
    return known;
}

Output* Connection::output(std::uint32_t globalName) const {
    for (const auto& output : outputs_) {
        if (output->globalName() == globalName && output->ready())
            return output.get();
    }
    return nullptr;
}

void Connection::dispatchFromEventLoop() {
    notifier_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    // Requests made anywhere in the program reach the compositor before the loop sleeps, and
    // events another round trip queued are handled.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [this] {
                         // Dispatches events already read off the socket elsewhere but not yet
                         // dispatched, then sends the queued requests.
                         wl_display_dispatch_pending(display_);
                         wl_display_flush(display_);
                     });
}

void Connection::readEvents() {
    // prepare_read fails while events are already queued; they must be dispatched before the
    // socket may be read.
    while (wl_display_prepare_read(display_) != 0)
        wl_display_dispatch_pending(display_);
    // The socket is readable, so this does not wait.
    if (wl_display_read_events(display_) < 0) {
        // The compositor went away: nothing more will come.
        notifier_->setEnabled(false);
        // Reading stops for good, because the disabled notifier no longer calls readEvents.
        return;
    }
    wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
}

}  // namespace platform::linux_desktop::wayland
