#include "platform/linux/camera/device_monitor.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/linux/camera/backend_thread.h"
#include "platform/linux/camera/gst_setup.h"

namespace platform::gst {
namespace {

struct Removal {
    GstDevice* device;
    std::function<void()> handler;
};

class Monitor {
public:
    Monitor() : monitor_(gst_device_monitor_new()) {
        gst_device_monitor_add_filter(monitor_, "Video/Source", nullptr);
        ObjectPtr<GstBus> bus = adoptRef(gst_device_monitor_get_bus(monitor_));
        GSource* watch = gst_bus_create_watch(bus.get());
        g_source_set_callback(watch, G_SOURCE_FUNC(&Monitor::onMessage), this, nullptr);
        attachToBackend(watch);
        g_source_unref(watch);
        gst_device_monitor_start(monitor_);
    }

    ObjectPtr<GstDevice> first() {
        GList* devices = gst_device_monitor_get_devices(monitor_);
        ObjectPtr<GstDevice> device =
            devices ? takeRef(static_cast<GstDevice*>(devices->data)) : nullptr;
        g_list_free_full(devices, gst_object_unref);
        return device;
    }

    std::shared_ptr<void> subscribe(GstDevice* device, std::function<void()> handler) {
        std::lock_guard lock(mutex_);
        int id = nextId_++;
        removals_.emplace(id, Removal{device, std::move(handler)});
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
            gst_object_unref(device);
        }
        return G_SOURCE_CONTINUE;
    }

    void removed(GstDevice* device) {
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

    GstDeviceMonitor* monitor_;
    std::mutex mutex_;
    int nextId_ = 0;
    std::map<int, Removal> removals_;
};

Monitor& monitor() {
    ensureGstreamer();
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
