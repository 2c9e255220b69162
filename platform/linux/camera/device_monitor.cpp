/*
 * Keeps one process-wide set of started device providers that offer video sources, finds the first
 * camera among them, and turns their device-removed bus messages into calls to subscribed
 * handlers. The monitor is built on first use, after GStreamer is initialised, and its bus watches
 * run on the backend thread. Subscriptions live in a mutex-guarded map keyed by an increasing id,
 * and each returned token erases its entry when its last copy is released.
 */
#include "platform/linux/camera/device_monitor.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/camera/backend_thread.h"
#include "platform/linux/camera/gst_setup.h"

namespace platform::gst {
namespace {

// The device is compared by pointer only and never dereferenced, so a subscription fires only if
// the removal message names that same object.
struct Removal {
    GstDevice* device;
    std::function<void()> handler;
};

constexpr const char* videoSource = "Video/Source";

class Monitor {
public:
    Monitor() {
        // Providers ranked below marginal are left out; the list comes highest rank first, so
        // first() tries the preferred provider before the others.
        GList* factories = gst_device_provider_factory_list_get_device_providers(GST_RANK_MARGINAL);
        for (GList* item = factories; item; item = item->next) {
            auto* factory = static_cast<GstDeviceProviderFactory*>(item->data);
            if (!gst_device_provider_factory_has_classes(factory, videoSource)) {
                continue;
            }
            ObjectPtr<GstDeviceProvider> provider =
                adoptRef(gst_device_provider_factory_get(factory));
            if (!provider) {
                continue;
            }
            ObjectPtr<GstBus> bus = adoptRef(gst_device_provider_get_bus(provider.get()));
            GSource* watch = gst_bus_create_watch(bus.get());
            // `this` is passed with no owner and no destroy function; this holds only because the
            // monitor is never deleted.
            g_source_set_callback(watch, G_SOURCE_FUNC(&Monitor::onMessage), this, nullptr);
            attachToBackend(watch);
            g_source_unref(watch);
            if (gst_device_provider_start(provider.get())) {
                providers_.push_back(std::move(provider));
            }
        }
        gst_plugin_feature_list_free(factories);
    }

    ObjectPtr<GstDevice> first() {
        // Names of providers that some started provider hides, because it already shows their
        // cameras; skipping them keeps a camera from being found through the lesser route.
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
            // Only a device of the video-source class counts; the first one in a provider ends the
            // search, and the first provider that has one wins.
            for (GList* item = devices; item && !found; item = item->next) {
                auto* device = static_cast<GstDevice*>(item->data);
                if (gst_device_has_classes(device, videoSource)) {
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

    std::shared_ptr<void> subscribe(GstDevice* device, std::function<void()> handler) {
        std::lock_guard lock(mutex_);
        int id = nextId_++;
        removals_.emplace(id, Removal{device, std::move(handler)});
        // A null shared_ptr still calls its deleter when the last copy goes, so dropping the token
        // erases the subscription.
        return std::shared_ptr<void>(nullptr, [this, id](void*) {
            std::lock_guard lock(mutex_);
            removals_.erase(id);
        });
    }

private:
    static gboolean onMessage(GstBus*, GstMessage* message, gpointer self) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED) {
            GstDevice* device = nullptr;
            gst_message_parse_device_removed(message, &device);
            static_cast<Monitor*>(self)->removed(device);
            // The removed-device message hands out its own reference, released once the handlers
            // have run.
            gst_object_unref(device);
        }
        return G_SOURCE_CONTINUE;
    }

    void removed(GstDevice* device) {
        // Handlers are copied out and called after the lock is released, so a handler can drop its
        // own token, which takes the same mutex, without deadlock.
        std::vector<std::function<void()>> handlers;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [id, removal] : removals_) {
                if (removal.device == device) {
                    handlers.push_back(removal.handler);
                }
            }
        }
        for (const auto& handler : handlers) {
            handler();
        }
    }

    // In rank order, highest first; never stopped.
    std::vector<ObjectPtr<GstDeviceProvider>> providers_;
    std::mutex mutex_;
    int nextId_ = 0;
    std::map<int, Removal> removals_;
};

Monitor& monitor() {
    ensureGstreamer();
    // Never destroyed: the providers keep running until the process ends, and the raw `this` held
    // by the watches and tokens stays valid.
    static Monitor* instance = new Monitor;
    return *instance;
}

}  // namespace

ObjectPtr<GstDevice> firstVideoSource() {
    return monitor().first();
}

std::shared_ptr<void> onDeviceRemoved(GstDevice* device, std::function<void()> handler) {
    return monitor().subscribe(device, std::move(handler));
}

}  // namespace platform::gst
