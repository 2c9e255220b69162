/*
 * Watches the cameras GStreamer's device providers offer, from one Monitor made at first use and
 * never destroyed. Its constructor starts every video-source provider, or only PipeWire's on the
 * portal's connection when a portal exists, and watches each provider's bus on the backend thread.
 * firstVideoSource asks it for the first device of a provider no other provider hides.
 * followDevice registers a follower keyed by the camera's identity. Device added and removed
 * messages, and for PipeWire cameras a presence watch of its own, reach the matching followers'
 * callbacks on the backend thread, until the returned token is dropped.
 */
#include "platform/linux/camera/capture/device_monitor.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/linux/camera/busy/pipewire_busy_watch.h"
#include "platform/linux/camera/capture/backend_thread.h"
#include "platform/linux/camera/capture/device_properties.h"
#include "platform/linux/camera/capture/gst_setup.h"
#include "platform/linux/camera/permission/camera_portal.h"

namespace platform::gst {
namespace {

struct Follower {
    std::string identity;
    std::function<void()> removed;
    std::function<void(ObjectPtr<GstDevice>)> returned;
};

constexpr const char* videoSource = "Video/Source";
constexpr std::chrono::seconds portalCameraWait{1};
constexpr const char* pipewireProvider = "pipewiredeviceprovider";

class Monitor {
public:
    Monitor() {
        // Through the portal, only the cameras on its PipeWire connection may be used.
        CameraPortal* portal = CameraPortal::instance();
        // Only providers of marginal rank or higher are listed.
        GList* factories = gst_device_provider_factory_list_get_device_providers(GST_RANK_MARGINAL);
        for (GList* item = factories; item; item = item->next) {
            auto* factory = static_cast<GstDeviceProviderFactory*>(item->data);
            if (!gst_device_provider_factory_has_classes(factory, videoSource) ||
                (portal && std::string_view(GST_OBJECT_NAME(factory)) != pipewireProvider)) {
                continue;
            }
            ObjectPtr<GstDeviceProvider> provider =
                adoptRef(gst_device_provider_factory_get(factory));
            if (!provider) {
                continue;
            }
            if (portal) {
                int remote = portal->pipewireRemote();
                if (remote < 0) {
                    continue;
                }
                g_object_set(provider.get(), "fd", remote, nullptr);
            }
            ObjectPtr<GstBus> bus = adoptRef(gst_device_provider_get_bus(provider.get()));
            GSource* watch = gst_bus_create_watch(bus.get());
            // The watch is created before the provider starts, so devices announced during start
            // are not missed; Monitor is never destroyed, so the raw this stays valid.
            g_source_set_callback(watch, G_SOURCE_FUNC(&Monitor::onMessage), this, nullptr);
            attachToBackend(watch);
            // The backend context keeps the attached watch; this reference is no longer needed.
            g_source_unref(watch);
            if (gst_device_provider_start(provider.get())) {
                providers_.push_back(std::move(provider));
            }
        }
        gst_plugin_feature_list_free(factories);
    }

    ObjectPtr<GstDevice> first() {
        // Hidden names are gathered from every provider before any is skipped, since a provider
        // may hide one listed before it.
        std::set<std::string, std::less<>> hidden;
        for (const auto& provider : providers_) {
            gchar** names = gst_device_provider_get_hidden_providers(provider.get());
            for (gchar** name = names; name && *name; ++name) {
                hidden.insert(*name);
            }
            g_strfreev(names);
        }
        for (const auto& provider : providers_) {
            GstDeviceProviderFactory* factory = gst_device_provider_get_factory(provider.get());
            if (hidden.contains(GST_OBJECT_NAME(factory))) {
                continue;
            }
            GList* devices = gst_device_provider_get_devices(provider.get());
            ObjectPtr<GstDevice> found;
            for (GList* item = devices; item && !found; item = item->next) {
                auto* device = static_cast<GstDevice*>(item->data);
                if (gst_device_has_classes(device, videoSource)) {
                    // takeRef adds a reference, so the device outlives the list freed just below.
                    found = takeRef(device);
                }
            }
            g_list_free_full(devices, gst_object_unref);
            if (found) {
                return found;
            }
        }
        return nullptr;
    }

    std::shared_ptr<void> follow(GstDevice* device, std::function<void()> removed,
                                 std::function<void(ObjectPtr<GstDevice>)> returned) {
        std::lock_guard lock(mutex_);
        // Ids only grow, so a token's erase can never remove a later follower.
        int id = nextId_++;
        followers_.emplace(
            id, Follower{deviceIdentity(device), std::move(removed), std::move(returned)});
        // PipeWire's provider neither notices PipeWire restarting nor connects again, so the
        // camera's node is also followed on a PipeWire connection of our own, which does: a
        // restart is an unplugging and a return of the same camera.
        std::shared_ptr<PipeWireBusyWatch> presence;
        if (std::optional<std::string> node = pipewireNodeName(device)) {
            // The watch callback holds its own reference to the followed device, so
            // presenceChanged can hand that device back after a restart.
            std::shared_ptr<GstDevice> same(static_cast<GstDevice*>(gst_object_ref(device)),
                                            gst_object_unref);
            presence = std::make_shared<PipeWireBusyWatch>(
                *node, std::make_shared<BusyFlag>(), [this, id, same](bool present) {
                    // Posted so presence changes reach followers on the backend thread, like the
                    // provider's own messages.
                    backendQueue().post(
                        [this, id, same, present] { presenceChanged(id, same.get(), present); });
                });
        }
        // The token points at nothing; its deleter erases the follower and, by holding presence,
        // keeps the PipeWire watch alive exactly as long as the token.
        return std::shared_ptr<void>(nullptr, [this, id, presence](void*) {
            std::lock_guard lock(mutex_);
            followers_.erase(id);
        });
    }

private:
    void presenceChanged(int id, GstDevice* device, bool present) {
        Follower follower;
        {
            std::lock_guard lock(mutex_);
            auto found = followers_.find(id);
            if (found == followers_.end()) {
                return;
            }
            // The follower is copied and called outside the lock, so a callback may drop its
            // token, whose deleter takes mutex_.
            follower = found->second;
        }
        if (present) {
            // The device passed back here is the one first followed, not a new one from a
            // provider.
            follower.returned(takeRef(device));
        } else {
            follower.removed();
        }
    }

    static gboolean onMessage(GstBus*, GstMessage* message, gpointer self) {
        GstDevice* device = nullptr;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED) {
            gst_message_parse_device_removed(message, &device);
            static_cast<Monitor*>(self)->removed(device);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED) {
            gst_message_parse_device_added(message, &device);
            static_cast<Monitor*>(self)->added(device);
        }
        // Parsing hands over a reference, released here whichever kind of message it was.
        if (device) {
            gst_object_unref(device);
        }
        return G_SOURCE_CONTINUE;
    }

    std::vector<Follower> followersOf(GstDevice* device) {
        std::string identity = deviceIdentity(device);
        std::vector<Follower> found;
        std::lock_guard lock(mutex_);
        for (const auto& [id, follower] : followers_) {
            // An empty identity matches nothing, so a camera with neither a PipeWire node name nor
            // a device path is never followed.
            if (!identity.empty() && follower.identity == identity) {
                found.push_back(follower);
            }
        }
        return found;
    }

    void removed(GstDevice* device) {
        for (const Follower& follower : followersOf(device)) {
            follower.removed();
        }
    }

    void added(GstDevice* device) {
        // Devices that are not video sources, such as audio devices of the same provider, are
        // ignored.
        if (!gst_device_has_classes(device, videoSource)) {
            return;
        }
        for (const Follower& follower : followersOf(device)) {
            follower.returned(takeRef(device));
        }
    }

    // In rank order, highest first; never stopped.
    std::vector<ObjectPtr<GstDeviceProvider>> providers_;
    std::mutex mutex_;
    int nextId_ = 0;
    std::map<int, Follower> followers_;
};

Monitor& monitor() {
    ensureGstreamer();
    // Allocated once and never deleted, so the providers keep running until the process ends.
    static Monitor* instance = new Monitor;
    return *instance;
}

}  // namespace

ObjectPtr<GstDevice> firstVideoSource() {
    Monitor& devices = monitor();
    ObjectPtr<GstDevice> found = devices.first();
    // The session manager lets the connection the portal hands out see the cameras a moment
    // after the portal has answered: a camera the portal sees is waited for, a little.
    CameraPortal* portal = found ? nullptr : CameraPortal::instance();
    // Without a portal, or when something was found at once, or when the portal sees no camera,
    // there is no wait.
    if (!portal || !portal->cameraPresent()) {
        return found;
    }
    const auto deadline = std::chrono::steady_clock::now() + portalCameraWait;
    // Polls every 5 ms for up to one second; a camera seen after, say, 40 ms is returned then, and
    // none at all gives null after the full second.
    while (!found && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        found = devices.first();
    }
    return found;
}

std::shared_ptr<void> followDevice(GstDevice* device, std::function<void()> removed,
                                   std::function<void(ObjectPtr<GstDevice>)> returned) {
    return monitor().follow(device, std::move(removed), std::move(returned));
}

}  // namespace platform::gst
