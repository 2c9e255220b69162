#include "vcam_src.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "face_picture.h"

namespace {

constexpr const char* defaultCaps = "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1";

}  // namespace

struct TavelinVcamSrc {
    GstBin parent;
    GstElement* pattern;
    GstElement* mode;
    gchar* node;
    int fd;
    std::atomic<bool> unplugged;
};

struct TavelinVcamSrcClass {
    GstBinClass parent_class;
};

G_DEFINE_TYPE(TavelinVcamSrc, tavelin_vcam_src, GST_TYPE_BIN)

namespace {

enum { PROP_0, PROP_NODE, PROP_PATTERN };

GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

TavelinVcamSrc* self(gpointer object) {
    return reinterpret_cast<TavelinVcamSrc*>(object);
}

void setMode(TavelinVcamSrc* src, const char* text) {
    GstCaps* caps = gst_caps_from_string(text);
    if (caps) {
        g_object_set(src->mode, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
}

// The mode written in the node, or the default one when the node is empty.
void readMode(TavelinVcamSrc* src) {
    std::array<char, 512> text{};
    ssize_t length = pread(src->fd, text.data(), text.size() - 1, 0);
    setMode(src, length > 0 ? g_strstrip(text.data()) : defaultCaps);
}

GstPadProbeReturn checkPlugged(GstPad*, GstPadProbeInfo*, gpointer data) {
    TavelinVcamSrc* src = self(data);
    if (!src->node || access(src->node, F_OK) == 0) {
        return GST_PAD_PROBE_OK;
    }
    if (!src->unplugged.exchange(true)) {
        GST_ELEMENT_ERROR(src, RESOURCE, NOT_FOUND, ("Camera %s was unplugged", src->node),
                          (nullptr));
    }
    return GST_PAD_PROBE_DROP;
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    TavelinVcamSrc* src = self(element);
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && src->node) {
        src->fd = open(src->node, O_RDWR | O_CLOEXEC);
        if (src->fd < 0) {
            GST_ELEMENT_ERROR(src, RESOURCE, OPEN_READ_WRITE,
                              ("Could not open camera %s: %s", src->node, std::strerror(errno)),
                              (nullptr));
            return GST_STATE_CHANGE_FAILURE;
        }
        src->unplugged = false;
        readMode(src);
    }
    GstStateChangeReturn result =
        GST_ELEMENT_CLASS(tavelin_vcam_src_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_READY_TO_NULL && src->fd >= 0) {
        close(src->fd);
        src->fd = -1;
    }
    return result;
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    TavelinVcamSrc* src = self(object);
    if (id == PROP_NODE) {
        g_free(src->node);
        src->node = g_value_dup_string(value);
    } else if (id == PROP_PATTERN) {
        gst_util_set_object_arg(G_OBJECT(src->pattern), "pattern", g_value_get_string(value));
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    TavelinVcamSrc* src = self(object);
    if (id == PROP_NODE) {
        g_value_set_string(value, src->node);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void finalize(GObject* object) {
    g_free(self(object)->node);
    G_OBJECT_CLASS(tavelin_vcam_src_parent_class)->finalize(object);
}

}  // namespace

static void tavelin_vcam_src_class_init(TavelinVcamSrcClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;
    auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        objectClass, PROP_NODE,
        g_param_spec_string("node", "Node", "File standing for the camera's device node", nullptr,
                            flags));
    g_object_class_install_property(
        objectClass, PROP_PATTERN,
        g_param_spec_string("pattern", "Pattern", "videotestsrc pattern to show", "smpte",
                            static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    elementClass->change_state = changeState;
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "Tavelin virtual camera", "Source/Video",
                                          "Live test pattern behind a stand-in device node",
                                          "Tavelin");
}

static void tavelin_vcam_src_init(TavelinVcamSrc* src) {
    new (&src->unplugged) std::atomic<bool>(false);
    src->node = nullptr;
    src->fd = -1;
    src->pattern = gst_element_factory_make("videotestsrc", nullptr);
    src->mode = gst_element_factory_make("capsfilter", nullptr);
    g_object_set(src->pattern, "is-live", TRUE, nullptr);
    setMode(src, defaultCaps);
    gst_bin_add_many(GST_BIN(src), src->pattern, src->mode, nullptr);
    // For demonstrations: a moving person instead of the pattern.
    GstElement* picture = src->pattern;
    if (g_strcmp0(g_getenv("TAVELIN_VCAM_PICTURE"), "face") == 0) {
        picture = tavelinAddFacePicture(GST_BIN(src), src->pattern);
    }
    gst_element_link(picture, src->mode);
    GstPad* output = gst_element_get_static_pad(src->mode, "src");
    gst_pad_add_probe(output, GST_PAD_PROBE_TYPE_BUFFER, checkPlugged, src, nullptr);
    gst_element_add_pad(GST_ELEMENT(src), gst_ghost_pad_new("src", output));
    gst_object_unref(output);
}
