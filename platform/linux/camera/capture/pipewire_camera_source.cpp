#include "platform/linux/camera/capture/pipewire_camera_source.h"

#include <gst/app/gstappsrc.h>

#include <memory>

#include "platform/linux/camera/capture/camera_caps.h"
#include "platform/linux/camera/capture/pipewire_camera_stream.h"
#include "platform/linux/camera/capture/pipewire_video_format.h"

namespace platform::gst {
namespace {

struct TavelinPipeWireCameraSrc {
    GstBin parent;
    std::shared_ptr<PipeWireCameraStream>* stream;
};

struct TavelinPipeWireCameraSrcClass {
    GstBinClass parent;
};

GType tavelinPipeWireCameraSrcType();
GstElementClass* parentClass = nullptr;

TavelinPipeWireCameraSrc* asSource(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, tavelinPipeWireCameraSrcType(),
                                      TavelinPipeWireCameraSrc);
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    PipeWireCameraStream& stream = **asSource(element)->stream;
    // Frames stop before the appsrc flushes, and start once it can take them.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        stream.stop();
    }
    GstStateChangeReturn result = parentClass->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && result != GST_STATE_CHANGE_FAILURE) {
        stream.start();
    }
    return result;
}

void finalize(GObject* object) {
    std::shared_ptr<PipeWireCameraStream>* stream = asSource(object)->stream;
    if (stream) {
        // No frame may reach the appsrc once it is gone, even if nobody stopped the stream.
        (*stream)->stop();
        delete stream;
    }
    G_OBJECT_CLASS(parentClass)->finalize(object);
}

void classInit(gpointer klass, gpointer) {
    parentClass = GST_ELEMENT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = &finalize;
    GST_ELEMENT_CLASS(klass)->change_state = &changeState;
}

GType tavelinPipeWireCameraSrcType() {
    static const GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(TavelinPipeWireCameraSrcClass);
        info.class_init = &classInit;
        info.instance_size = sizeof(TavelinPipeWireCameraSrc);
        return g_type_register_static(GST_TYPE_BIN, "TavelinPipeWireCameraSrc", &info,
                                      static_cast<GTypeFlags>(0));
    }();
    return type;
}

// A live source that keeps only the newest frames: a slow pipeline gets the present, not a
// backlog, and the camera never waits for it.
GstElement* makeAppSource(const CameraMode& mode) {
    GstElement* appsrc = gst_element_factory_make("appsrc", nullptr);
    if (!appsrc) {
        return nullptr;
    }
    MiniObjectPtr<GstCaps> caps = capsFor(mode);
    g_object_set(appsrc, "caps", caps.get(), "is-live", TRUE, "format", GST_FORMAT_TIME,
                 "do-timestamp", TRUE, "block", FALSE, "max-bytes", guint64{0}, "max-buffers",
                 guint64{2}, "leaky-type", GST_APP_LEAKY_TYPE_DOWNSTREAM, nullptr);
    return appsrc;
}

}  // namespace

ObjectPtr<GstElement> makePipeWireCameraSource(const std::string& nodeName,
                                               const CameraMode& mode) {
    if (!pipewireCarries(mode)) {
        return nullptr;
    }
    GstElement* appsrc = makeAppSource(mode);
    if (!appsrc) {
        return nullptr;
    }
    auto* bin = static_cast<GstElement*>(g_object_new(tavelinPipeWireCameraSrcType(), nullptr));
    ObjectPtr<GstElement> source = adoptRef(GST_ELEMENT(gst_object_ref_sink(bin)));
    gst_bin_add(GST_BIN(bin), appsrc);
    GstPad* pad = gst_element_get_static_pad(appsrc, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    // The appsrc lives in the bin, so as long as the stream that feeds it.
    asSource(bin)->stream = new std::shared_ptr<PipeWireCameraStream>(PipeWireCameraStream::create(
        nodeName, mode,
        [appsrc](GstBuffer* frame) { gst_app_src_push_buffer(GST_APP_SRC(appsrc), frame); }));
    return source;
}

}  // namespace platform::gst
