/*
 * Watches PipeWire's registry for another process consuming a named node and keeps a busy flag in
 * step with it. PipeWireConnection owns a PipeWire loop whose descriptor is attached to the
 * backend thread's GLib context, so registry, core and client events are dispatched there and fed
 * into a PipeWireGraph. After each change, publish() reports the node's presence and, once the
 * first sync and all portal-made clients are known, sets the flag. A broken connection clears the
 * flag, tears down every proxy and retries on a doubling timer. PipeWireBusyWatch posts both the
 * opening and the final release of the connection to the backend queue, so all of it runs on that
 * thread.
 */
#include "platform/linux/camera/busy/pipewire_busy_watch.h"

#include <glib-unix.h>
#include <pipewire/pipewire.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/linux/camera/busy/pipewire_graph.h"
#include "platform/linux/camera/capture/backend_thread.h"
#include "platform/linux/visibility/camera_unusable.h"

namespace platform::gst {
namespace {

// A restarted PipeWire is back within a fraction of a second; the pause between attempts doubles
// up to a ceiling that still finds it within moments.
constexpr std::chrono::milliseconds firstPause{100};
// The pauses between attempts run 100, 200, 400, 800, 1000, 1000 ms and so on, and start at 100
// again after a successful connection.
constexpr std::chrono::milliseconds longestPause{1000};

// Tells `gone` when libpipewire destroys the proxy. It does so for every proxy of a core whose
// connection failed, so whoever holds one must then let go of it without destroying it again.
template <void (*gone)(void*)>
void followProxy(pw_proxy* proxy, spa_hook& listener, void* data) {
    // One static table per `gone` function is shared by every proxy followed with it and lives for
    // the whole program, as the listener requires.
    static const pw_proxy_events events = [] {
        pw_proxy_events e{};
        e.version = PW_VERSION_PROXY_EVENTS;
        e.destroy = gone;
        return e;
    }();
    pw_proxy_add_listener(proxy, &listener, &events, data);
}

}  // namespace

class PipeWireConnection : public std::enable_shared_from_this<PipeWireConnection> {
public:
    PipeWireConnection(std::string nodeName, std::shared_ptr<BusyFlag> flag,
                       std::function<void(bool)> presence)
        : nodeName_(std::move(nodeName)), flag_(std::move(flag)), presence_(std::move(presence)) {}

    // The retry timer and the loop's GLib source go first, so neither can fire into a loop that is
    // being destroyed; proxies and the core are released inside the loop before the context and
    // the loop itself.
    ~PipeWireConnection() {
        cancelRetry();
        stopListening();
        if (loop_) {
            pw_loop_enter(loop_);
            disconnect();
            if (context_) {
                pw_context_destroy(context_);
            }
            pw_loop_leave(loop_);
            pw_loop_destroy(loop_);
        }
    }

    // Backend thread only.
    void open() {
        // pw_init runs once per process, however many connections are opened.
        static std::once_flag initialised;
        std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
        // A failed loop or context leaves the connection inert: no source is attached and
        // connect() is never called.
        loop_ = pw_loop_new(nullptr);
        if (!loop_) {
            return;
        }
        pw_loop_enter(loop_);
        context_ = pw_context_new(loop_, nullptr, 0);
        pw_loop_leave(loop_);
        if (!context_) {
            return;
        }
        // The loop's descriptor becomes readable when PipeWire has work, and onReady then runs the
        // loop on the backend thread.
        source_ = g_unix_fd_source_new(pw_loop_get_fd(loop_), G_IO_IN);
        g_source_set_callback(source_, G_SOURCE_FUNC(&PipeWireConnection::onReady), this, nullptr);
        attachToBackend(source_);
        connect();
    }

private:
    // Backend thread only. Without PipeWire it is tried again a little later.
    void connect() {
        pw_loop_enter(loop_);
        core_ = pw_context_connect(context_, nullptr, 0);
        if (core_) {
            // The static event tables outlive every listener that points at them.
            static const pw_core_events coreEvents = [] {
                pw_core_events events{};
                events.version = PW_VERSION_CORE_EVENTS;
                events.done = &PipeWireConnection::onDone;
                events.error = &PipeWireConnection::onError;
                return events;
            }();
            static const pw_registry_events registryEvents = [] {
                pw_registry_events events{};
                events.version = PW_VERSION_REGISTRY_EVENTS;
                events.global = &PipeWireConnection::onGlobal;
                events.global_remove = &PipeWireConnection::onGlobalRemove;
                return events;
            }();
            pw_core_add_listener(core_, &coreListener_, &coreEvents, this);
            registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
            pw_registry_add_listener(registry_, &registryListener_, &registryEvents, this);
            // If libpipewire destroys the registry proxy itself, onRegistryGone clears
            // `registry_`, so disconnect() does not destroy it a second time.
            followProxy<&PipeWireConnection::onRegistryGone>(reinterpret_cast<pw_proxy*>(registry_),
                                                             registryProxyListener_, this);
            // Every global present now is announced before the answer to this.
            initialSync_ = pw_core_sync(core_, PW_ID_CORE, 0);
        }
        pw_loop_leave(loop_);
        // The desktop is told that the service is missing exactly when no core could be made.
        linux_desktop::setCameraServiceMissing(!core_);
        if (!core_) {
            retryLater();
            return;
        }
        pause_ = firstPause;
    }

    void retryLater() {
        // The current pause is used for this attempt and the doubled one is kept for the next.
        retry_ = g_timeout_source_new(static_cast<guint>(pause_.count()));
        pause_ = std::min(pause_ * 2, longestPause);
        g_source_set_callback(
            retry_,
            [](gpointer data) {
                // The timer holds only a weak reference on the heap, freed by the destroy notify,
                // so a connection already gone is not revived, and the callback then does nothing.
                if (auto self = static_cast<std::weak_ptr<PipeWireConnection>*>(data)->lock()) {
                    // This drops the stored handle to the firing timer, so that a failing
                    // connect() can store a fresh one in `retry_`.
                    self->cancelRetry();
                    self->connect();
                }
                return G_SOURCE_REMOVE;
            },
            new std::weak_ptr<PipeWireConnection>(weak_from_this()),
            [](gpointer data) { delete static_cast<std::weak_ptr<PipeWireConnection>*>(data); });
        attachToBackend(retry_);
    }

    void cancelRetry() {
        if (retry_) {
            g_source_destroy(retry_);
            g_source_unref(retry_);
            retry_ = nullptr;
        }
    }

    static gboolean onReady(gint, GIOCondition, gpointer self) {
        auto* connection = static_cast<PipeWireConnection*>(self);
        pw_loop_enter(connection->loop_);
        // A zero timeout only handles what is already pending and never blocks the backend thread.
        pw_loop_iterate(connection->loop_, 0);
        pw_loop_leave(connection->loop_);
        return G_SOURCE_CONTINUE;
    }

    static void onGlobal(void* self, uint32_t id, uint32_t, const char* type, uint32_t,
                         const spa_dict* props) {
        auto* connection = static_cast<PipeWireConnection*>(self);
        // Every global is recorded, even types the graph ignores, and publish() runs after each
        // one.
        connection->graph_.add(id, type, props);
        if (std::string_view(type) == PW_TYPE_INTERFACE_Client &&
            PipeWireGraph::madeByPortal(props)) {
            // Portal-made clients are bound so that their full properties, which carry the
            // application's process, arrive through onClientInfo.
            connection->readClient(id);
        }
        connection->publish();
    }

    static void onGlobalRemove(void* self, uint32_t id) {
        auto* connection = static_cast<PipeWireConnection*>(self);
        connection->graph_.remove(id);
        // Erasing the bound client destroys its proxy, unless libpipewire already did.
        connection->clients_.erase(id);
        connection->publish();
    }

    // libpipewire has already destroyed the proxy, so only our hooks are removed and the pointer
    // is forgotten.
    static void onRegistryGone(void* self) {
        auto* connection = static_cast<PipeWireConnection*>(self);
        spa_hook_remove(&connection->registryListener_);
        spa_hook_remove(&connection->registryProxyListener_);
        connection->registry_ = nullptr;
    }

    // A bound client, for its full properties. Made in place: a copy would destroy the proxy
    // when the original goes.
    struct BoundClient {
        BoundClient(PipeWireConnection* owner, std::uint32_t clientId, pw_proxy* bound)
            : connection(owner), id(clientId), proxy(bound) {}
        BoundClient(const BoundClient&) = delete;
        BoundClient& operator=(const BoundClient&) = delete;

        PipeWireConnection* connection;
        std::uint32_t id;
        pw_proxy* proxy;
        spa_hook listener{};
        spa_hook proxyListener{};

        // A proxy that libpipewire destroyed first has been nulled by onGone and is not destroyed
        // again.
        ~BoundClient() {
            if (proxy) {
                spa_hook_remove(&listener);
                spa_hook_remove(&proxyListener);
                pw_proxy_destroy(proxy);
            }
        }

        static void onGone(void* data) {
            auto* bound = static_cast<BoundClient*>(data);
            spa_hook_remove(&bound->listener);
            spa_hook_remove(&bound->proxyListener);
            bound->proxy = nullptr;
        }
    };

    void readClient(std::uint32_t id) {
        auto* proxy = static_cast<pw_proxy*>(
            pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Client, PW_VERSION_CLIENT, 0));
        if (!proxy) {
            return;
        }
        static const pw_client_events clientEvents = [] {
            pw_client_events events{};
            events.version = PW_VERSION_CLIENT_EVENTS;
            events.info = &PipeWireConnection::onClientInfo;
            return events;
        }();
        // The listeners hold the BoundClient's address, so it lives on the heap and only the
        // unique_ptr moves into the map; a second bind of the same id replaces and destroys the
        // earlier one.
        auto bound = std::make_unique<BoundClient>(this, id, proxy);
        pw_client_add_listener(reinterpret_cast<pw_client*>(proxy), &bound->listener, &clientEvents,
                               bound.get());
        followProxy<&BoundClient::onGone>(proxy, bound->proxyListener, bound.get());
        clients_[id] = std::move(bound);
    }

    static void onClientInfo(void* data, const pw_client_info* info) {
        auto* bound = static_cast<BoundClient*>(data);
        // Each info event updates the client's process and re-publishes, which may be the moment
        // awaitingClients() turns false.
        bound->connection->graph_.addClientInfo(bound->id, info->props);
        bound->connection->publish();
    }

    static void onDone(void* self, uint32_t id, int seq) {
        auto* connection = static_cast<PipeWireConnection*>(self);
        // Only the answer to the sync sent at connection time marks the picture complete; other
        // done events are ignored.
        if (id == PW_ID_CORE && seq == connection->initialSync_) {
            connection->complete_ = true;
            connection->publish();
        }
    }

    static void onError(void* self, uint32_t id, int, int res, const char*) {
        auto* connection = static_cast<PipeWireConnection*>(self);
        // Only a broken pipe on the core counts as PipeWire going away; other errors change
        // nothing.
        if (id == PW_ID_CORE && res == -EPIPE) {
            // Without PipeWire nobody consumes the node any more. The connection goes once the
            // loop has left this callback, and a new one is made, with a fresh picture of the
            // graph, once PipeWire is back.
            connection->complete_ = false;
            // The flag is cleared at once rather than waiting for the posted teardown.
            connection->flag_->set(false);
            linux_desktop::setCameraServiceMissing(true);
            backendQueue().post([weak = connection->weak_from_this()] {
                auto self = weak.lock();
                // A connection already destroyed, or already disconnected by an earlier error,
                // needs nothing more.
                if (!self || !self->core_) {
                    return;
                }
                pw_loop_enter(self->loop_);
                self->disconnect();
                pw_loop_leave(self->loop_);
                // Presence is reported gone only after the teardown, and then the retry timer
                // starts.
                self->tellPresence(false);
                self->retryLater();
            });
        }
    }

    // Until the first picture of the graph is whole, a partial one could say "free" wrongly;
    // until a portal-made client's process is known, our own stream could look like another's.
    void publish() {
        if (complete_) {
            // Presence may be reported while portal clients are still pending, because it depends
            // only on the node's name.
            tellPresence(graph_.hasNode(nodeName_));
        }
        if (complete_ && !graph_.awaitingClients()) {
            flag_->set(graph_.consumedByOtherProcess(nodeName_, getpid()));
        }
    }

    void tellPresence(bool present) {
        // `present_` starts true, so a node present from the start is not reported, and repeated
        // values are reported once.
        if (presence_ && present != present_) {
            present_ = present;
            presence_(present);
        }
    }

    void stopListening() {
        if (source_) {
            g_source_destroy(source_);
            g_source_unref(source_);
            source_ = nullptr;
        }
    }

    // Only the proxies libpipewire has not destroyed already are destroyed here.
    void disconnect() {
        // Client proxies go before the registry and core they were bound through.
        clients_.clear();
        if (registry_) {
            spa_hook_remove(&registryListener_);
            spa_hook_remove(&registryProxyListener_);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
            registry_ = nullptr;
        }
        if (core_) {
            spa_hook_remove(&coreListener_);
            pw_core_disconnect(core_);
            core_ = nullptr;
        }
        // A fresh graph and `complete_` reset mean that nothing is published until the next
        // connection's initial sync is answered.
        graph_ = PipeWireGraph();
        complete_ = false;
    }

    std::string nodeName_;
    std::shared_ptr<BusyFlag> flag_;
    std::function<void(bool)> presence_;
    bool present_ = true;
    PipeWireGraph graph_;
    std::map<std::uint32_t, std::unique_ptr<BoundClient>> clients_;
    pw_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    spa_hook coreListener_{};
    spa_hook registryListener_{};
    spa_hook registryProxyListener_{};
    GSource* source_ = nullptr;
    GSource* retry_ = nullptr;
    std::chrono::milliseconds pause_ = firstPause;
    int initialSync_ = 0;
    bool complete_ = false;
};

PipeWireBusyWatch::PipeWireBusyWatch(std::string nodeName, std::shared_ptr<BusyFlag> flag,
                                     std::function<void(bool)> presence)
    : connection_(std::make_shared<PipeWireConnection>(std::move(nodeName), std::move(flag),
                                                       std::move(presence))) {
    // The shared_ptr copied into the task keeps the connection alive until open() has run on the
    // backend thread.
    backendQueue().post([connection = connection_] { connection->open(); });
}

// The moved pointer leaves the watch empty, so the connection's destructor runs only on the
// backend thread, after any earlier posted task.
PipeWireBusyWatch::~PipeWireBusyWatch() {
    // The last reference goes on the backend thread, after the opening posted before it.
    backendQueue().post([connection = std::move(connection_)] {});
}

}  // namespace platform::gst
