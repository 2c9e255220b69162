/*
 * A device provider that announces at most one virtual camera, whose presence follows the node
 * file named by TAVELIN_VCAM_NODE. start plugs the device if the file exists. When a path is set,
 * start also watches that file with a GFileMonitor on a private main context, run by its own
 * thread, and create or delete events add or remove the device. stop quits and joins that thread,
 * frees the monitoring objects and removes the device. Each device builds the vcam source with its
 * node path set.
 */
#include "vcam_provider.h"

#include <gio/gio.h>

#include "vcam_modes.h"
#include "vcam_src.h"

namespace {

constexpr const char* defaultName = "Tavelin Virtual Camera";

}  // namespace

struct TavelinVcamDevice {
    GstDevice parent;
    // An owned copy of the node path taken when the device is made, or null when no path is set.
    // It is handed to every element the device creates.
    gchar* node;
};

struct TavelinVcamDeviceClass {
    GstDeviceClass parent_class;
};

G_DEFINE_TYPE(TavelinVcamDevice, tavelin_vcam_device, GST_TYPE_DEVICE)

static GstElement* createElement(GstDevice* device, const gchar* name) {
    GstElement* element =
        GST_ELEMENT(g_object_new(tavelin_vcam_src_get_type(), "name", name, nullptr));
    g_object_set(element, "node", reinterpret_cast<TavelinVcamDevice*>(device)->node, nullptr);
    return element;
}

static void finalizeDevice(GObject* object) {
    g_free(reinterpret_cast<TavelinVcamDevice*>(object)->node);
    G_OBJECT_CLASS(tavelin_vcam_device_parent_class)->finalize(object);
}

static void tavelin_vcam_device_class_init(TavelinVcamDeviceClass* klass) {
    GST_DEVICE_CLASS(klass)->create_element = createElement;
    G_OBJECT_CLASS(klass)->finalize = finalizeDevice;
}

static void tavelin_vcam_device_init(TavelinVcamDevice* device) {
    device->node = nullptr;
}

// context, loop, thread and monitor are set only while started with a node path. device is the one
// currently announced, and null while unplugged.
struct TavelinVcamProvider {
    GstDeviceProvider parent;
    GMainContext* context;
    GMainLoop* loop;
    GThread* thread;
    GFileMonitor* monitor;
    GstDevice* device;
};

struct TavelinVcamProviderClass {
    GstDeviceProviderClass parent_class;
};

G_DEFINE_TYPE(TavelinVcamProvider, tavelin_vcam_provider, GST_TYPE_DEVICE_PROVIDER)

namespace {

// Read on every call rather than cached.
const gchar* nodePath() {
    return g_getenv("TAVELIN_VCAM_NODE");
}

GstDevice* makeDevice() {
    const gchar* name = g_getenv("TAVELIN_VCAM_NAME");
    // The caps are read from the file now. Later writes to the file do not change this device's
    // caps, only those of devices made afterwards.
    GstCaps* caps = tavelin_vcam_modes(nodePath());
    GstStructure* props = gst_structure_new_empty("tavelin-vcam");
    if (nodePath()) {
        gst_structure_set(props, "device.path", G_TYPE_STRING, nodePath(), nullptr);
    }
    GObject* device = static_cast<GObject*>(
        g_object_new(tavelin_vcam_device_get_type(), "display-name", name ? name : defaultName,
                     "device-class", "Video/Source", "caps", caps, "properties", props, nullptr));
    reinterpret_cast<TavelinVcamDevice*>(device)->node = g_strdup(nodePath());
    // The caps and the property structure are only needed for construction and are released here.
    gst_caps_unref(caps);
    gst_structure_free(props);
    return GST_DEVICE(device);
}

bool plugged() {
    // With no node path, the camera always counts as plugged.
    return !nodePath() || g_file_test(nodePath(), G_FILE_TEST_EXISTS);
}

TavelinVcamProvider* self(GstDeviceProvider* provider) {
    return reinterpret_cast<TavelinVcamProvider*>(provider);
}

void plug(TavelinVcamProvider* provider) {
    // Does nothing when a device is already announced, so repeated create events add it only once.
    // ref_sink makes the provider the owner of the device.
    if (!provider->device) {
        provider->device = GST_DEVICE(gst_object_ref_sink(makeDevice()));
        gst_device_provider_device_add(GST_DEVICE_PROVIDER(provider), provider->device);
    }
}

void unplug(TavelinVcamProvider* provider) {
    // Removes the announcement before dropping the provider's reference, and leaves device null
    // for the next plug.
    if (provider->device) {
        gst_device_provider_device_remove(GST_DEVICE_PROVIDER(provider), provider->device);
        gst_clear_object(&provider->device);
    }
}

void nodeChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer provider) {
    // Only creation and deletion matter, so rewriting the modes in place does not replug. The file
    // is checked again rather than trusting the event, so each event settles on the file's current
    // state.
    if (event == G_FILE_MONITOR_EVENT_CREATED || event == G_FILE_MONITOR_EVENT_DELETED) {
        plugged() ? plug(self(GST_DEVICE_PROVIDER(provider)))
                  : unplug(self(GST_DEVICE_PROVIDER(provider)));
    }
}

// Runs the node monitor's loop on its own thread until stop quits it.
gpointer runLoop(gpointer loop) {
    g_main_loop_run(static_cast<GMainLoop*>(loop));
    return nullptr;
}

GList* probe(GstDeviceProvider*) {
    // Each call makes a fresh device, owned by the returned list and separate from
    // provider->device.
    return plugged() ? g_list_append(nullptr, gst_object_ref_sink(makeDevice())) : nullptr;
}

gboolean start(GstDeviceProvider* base) {
    TavelinVcamProvider* provider = self(base);
    if (plugged()) {
        plug(provider);
    }
    // Without a node path there is nothing to watch: the device stays plugged until stop.
    if (!nodePath()) {
        return TRUE;
    }
    provider->context = g_main_context_new();
    provider->loop = g_main_loop_new(provider->context, FALSE);
    // The monitor reports on the context that is the thread default when it is made.
    g_main_context_push_thread_default(provider->context);
    GFile* node = g_file_new_for_path(nodePath());
    provider->monitor = g_file_monitor_file(node, G_FILE_MONITOR_NONE, nullptr, nullptr);
    g_object_unref(node);
    g_main_context_pop_thread_default(provider->context);
    // Change events are dispatched on the "vcam-node" thread, so plug and unplug run there.
    g_signal_connect(provider->monitor, "changed", G_CALLBACK(nodeChanged), provider);
    // The thread starts only once the monitor is connected.
    provider->thread = g_thread_new("vcam-node", runLoop, provider->loop);
    return TRUE;
}

void stop(GstDeviceProvider* base) {
    TavelinVcamProvider* provider = self(base);
    if (provider->thread) {
        // The loop must be told to quit first, or the join would wait forever. The monitor is
        // cleared after the join, so no callback can still be running.
        g_main_loop_quit(provider->loop);
        g_thread_join(provider->thread);
        provider->thread = nullptr;
        g_clear_object(&provider->monitor);
        g_clear_pointer(&provider->loop, g_main_loop_unref);
        g_clear_pointer(&provider->context, g_main_context_unref);
    }
    // Runs in every case, so a device plugged without a node path is also removed.
    unplug(provider);
}

}  // namespace

static void tavelin_vcam_provider_class_init(TavelinVcamProviderClass* klass) {
    GstDeviceProviderClass* providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    providerClass->probe = probe;
    providerClass->start = start;
    providerClass->stop = stop;
    gst_device_provider_class_set_static_metadata(
        providerClass, "Tavelin virtual camera provider", "Source/Video",
        "Offers the virtual camera of Tavelin's tests", "Tavelin");
}

// The null fields let stop and plug tell what start has set up.
static void tavelin_vcam_provider_init(TavelinVcamProvider* provider) {
    provider->context = nullptr;
    provider->loop = nullptr;
    provider->thread = nullptr;
    provider->monitor = nullptr;
    provider->device = nullptr;
}
