/*
 * A bin that behaves as a live camera. videotestsrc, or the face overlay after it, feeds a
 * capsfilter, and jpegenc follows when the chosen mode is MJPEG; a ghost "src" pad exposes the
 * last element. Caps queries are answered from the modes read from the node file. On READY→PAUSED,
 * chooseMode picks a mode, sets the capsfilter and points the ghost pad at the capsfilter or the
 * encoder. The node file stays open from READY until NULL, and each buffer leaving the ghost pad
 * checks that the file still exists. With no picture kind set, probes on the encoder cache the
 * first encoded frame and replay it.
 */
#include "vcam_src.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "face_picture.h"
#include "vcam_modes.h"

namespace {

// The grey levels of a picture that changes every frame, far enough apart to tell on screen
// through the faint overlay, and more than two, so that a missed frame still shows a change.
constexpr std::array<guint, 4> stepColours{0xff000000, 0xff555555, 0xffaaaaaa, 0xffffffff};

}  // namespace

struct TavelinVcamSrc {
    GstBin parent;
    // The videotestsrc that makes every frame.
    GstElement* pattern;
    // The raw picture in the chosen mode's size and rate, and the encoder it goes through when
    // that mode is MJPEG.
    GstElement* raw;
    GstElement* encoder;
    // The ghost "src" pad, whose target chooseMode changes.
    GstPad* output;
    // Owned caps, replaced each time readModes runs.
    GstCaps* modes;
    // Index into stepColours of the grey now shown.
    guint step;
    // A picture that never changes is encoded once, and its first frame sent again each time:
    // a camera's own encoder costs the computer nothing, and neither should this one's.
    bool still;
    // Guards encoded between the streaming-thread probes and chooseMode.
    std::mutex encodedMutex;
    // An owned reference to the first encoded frame, or null until one is caught or after a mode
    // change.
    GstBuffer* encoded;
    // The owned node path, or null.
    gchar* node;
    // Held open from NULL→READY until READY→NULL and -1 otherwise, so a node that is missing or
    // cannot be opened read-write fails the start, as a camera would.
    int fd;
    // Atomic because the streaming thread sets it and the state change resets it. It makes the
    // unplug error post once per open.
    std::atomic<bool> unplugged;
};

struct TavelinVcamSrcClass {
    GstBinClass parent_class;
};

G_DEFINE_TYPE(TavelinVcamSrc, tavelin_vcam_src, GST_TYPE_BIN)

namespace {

// PROP_0 takes the value 0, which GObject does not allow as a property id.
enum { PROP_0, PROP_NODE, PROP_PATTERN };

// Broad on purpose: the real caps come from answerQuery.
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw; image/jpeg"));

TavelinVcamSrc* self(gpointer object) {
    return reinterpret_cast<TavelinVcamSrc*>(object);
}

void readModes(TavelinVcamSrc* src) {
    // Drops the old caps before reading, so nothing leaks when this is called again.
    gst_caps_replace(&src->modes, nullptr);
    src->modes = tavelin_vcam_modes(src->node);
}

// As a camera answers: every mode it has, whatever it sends at the moment.
gboolean answerQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    TavelinVcamSrc* src = self(parent);
    if (GST_QUERY_TYPE(query) == GST_QUERY_CAPS) {
        GstCaps* filter = nullptr;
        gst_query_parse_caps(query, &filter);
        // GST_CAPS_INTERSECT_FIRST keeps the order of the filter, so the answer follows the peer's
        // preference.
        GstCaps* caps = filter
                            ? gst_caps_intersect_full(filter, src->modes, GST_CAPS_INTERSECT_FIRST)
                            : gst_caps_ref(src->modes);
        gst_query_set_caps_result(query, caps);
        gst_caps_unref(caps);
        return TRUE;
    }
    if (GST_QUERY_TYPE(query) == GST_QUERY_ACCEPT_CAPS) {
        GstCaps* caps = nullptr;
        gst_query_parse_accept_caps(query, &caps);
        // Accepted only when every structure of the offered caps lies within our modes.
        gst_query_set_accept_caps_result(query, gst_caps_is_subset(caps, src->modes));
        return TRUE;
    }
    return gst_pad_query_default(pad, parent, query);
}

// Takes the first of our modes that the pipeline accepts (the first of all when it accepts
// none, and negotiation fails as it would with a camera): the raw picture is made in its size and
// rate, and encoded when the mode is MJPEG.
void chooseMode(TavelinVcamSrc* src) {
    // Asks the peer with our modes as the filter, so the answer can be empty.
    GstCaps* asked = gst_pad_peer_query_caps(src->output, src->modes);
    guint chosen = 0;
    // Walks from the last mode to the first, and each match overwrites chosen, so it ends at the
    // lowest matching index. For example, with modes [YUY2 720p, MJPEG 1080p, YUY2 480p] and a
    // peer taking only image/jpeg, chosen is 1. If the peer takes nothing, chosen stays 0.
    for (guint i = gst_caps_get_size(src->modes); i-- > 0;) {
        GstCaps* mode = gst_caps_copy_nth(src->modes, i);
        if (gst_caps_can_intersect(mode, asked)) {
            chosen = i;
        }
        gst_caps_unref(mode);
    }
    gst_caps_unref(asked);
    // Fixation gives the capsfilter single values. For MJPEG, the raw side becomes I420 of the
    // same size and rate, which jpegenc then encodes.
    GstCaps* mode = gst_caps_fixate(gst_caps_copy_nth(src->modes, chosen));
    GstStructure* structure = gst_caps_get_structure(mode, 0);
    const bool jpeg = gst_structure_has_name(structure, "image/jpeg");
    if (jpeg) {
        gst_structure_set_name(structure, "video/x-raw");
        gst_structure_set(structure, "format", G_TYPE_STRING, "I420", nullptr);
    }
    {
        std::lock_guard lock(src->encodedMutex);
        // Drops a frame cached in the previous mode, so a still picture never replays a frame of
        // the wrong size or format.
        gst_clear_buffer(&src->encoded);
    }
    g_object_set(src->raw, "caps", mode, nullptr);
    gst_caps_unref(mode);
    // The ghost pad is detached while the chain behind it is rewired.
    gst_ghost_pad_set_target(GST_GHOST_PAD(src->output), nullptr);
    // Without an encoder installed, an MJPEG mode sends raw video, and negotiation fails.
    GstElement* last = src->raw;
    if (src->encoder) {
        // Unlinks in every case, so a link kept from an earlier MJPEG mode does not linger when
        // the new mode is raw.
        gst_element_unlink(src->raw, src->encoder);
        if (jpeg && gst_element_link(src->raw, src->encoder)) {
            last = src->encoder;
        }
    }
    GstPad* target = gst_element_get_static_pad(last, "src");
    gst_ghost_pad_set_target(GST_GHOST_PAD(src->output), target);
    gst_object_unref(target);
}

// Sits on the encoder's output and keeps only the first frame it encodes while the picture is
// still. Every buffer passes on unchanged.
GstPadProbeReturn keepEncoded(GstPad*, GstPadProbeInfo* info, gpointer data) {
    TavelinVcamSrc* src = self(data);
    std::lock_guard lock(src->encodedMutex);
    if (src->still && !src->encoded) {
        src->encoded = gst_buffer_ref(GST_PAD_PROBE_INFO_BUFFER(info));
    }
    return GST_PAD_PROBE_OK;
}

// Once the still picture is encoded, each raw frame is replaced by the encoded one, timed alike.
GstPadProbeReturn sendEncoded(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    TavelinVcamSrc* src = self(data);
    GstBuffer* frame = nullptr;
    {
        std::lock_guard lock(src->encodedMutex);
        if (!src->encoded) {
            return GST_PAD_PROBE_OK;
        }
        // The cached buffer is copied under the lock, so changing the timestamps below never
        // touches it.
        frame = gst_buffer_copy(src->encoded);
    }
    GstBuffer* raw = GST_PAD_PROBE_INFO_BUFFER(info);
    GST_BUFFER_PTS(frame) = GST_BUFFER_PTS(raw);
    GST_BUFFER_DTS(frame) = GST_BUFFER_DTS(raw);
    GST_BUFFER_DURATION(frame) = GST_BUFFER_DURATION(raw);
    GstElement* encoder = gst_pad_get_parent_element(pad);
    GstPad* encoderOutput = gst_element_get_static_pad(encoder, "src");
    // Pushes straight out of the encoder's source pad. Returning DROP keeps the raw frame from
    // reaching the encoder, so nothing is encoded after the first frame.
    gst_pad_push(encoderOutput, frame);
    gst_object_unref(encoderOutput);
    gst_object_unref(encoder);
    return GST_PAD_PROBE_DROP;
}

// A picture that changes every frame: the next frame takes the next grey.
GstPadProbeReturn nextStep(GstPad*, GstPadProbeInfo*, gpointer data) {
    // Sits on the videotestsrc output, so the colour changes once per frame. For example, step 3
    // wraps to (3 + 1) % 4 = 0, black.
    TavelinVcamSrc* src = self(data);
    src->step = (src->step + 1) % stepColours.size();
    g_object_set(src->pattern, "foreground-color", stepColours[src->step], nullptr);
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn checkPlugged(GstPad*, GstPadProbeInfo*, gpointer data) {
    TavelinVcamSrc* src = self(data);
    // access(F_OK) only tests that the file exists. With no node, every buffer passes.
    if (!src->node || access(src->node, F_OK) == 0) {
        return GST_PAD_PROBE_OK;
    }
    // exchange returns the previous value, so only the first buffer after removal posts the error.
    // Later ones are dropped silently until the next NULL→READY.
    if (!src->unplugged.exchange(true)) {
        GST_ELEMENT_ERROR(src, RESOURCE, NOT_FOUND, ("Camera %s was unplugged", src->node),
                          (nullptr));
    }
    return GST_PAD_PROBE_DROP;
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    TavelinVcamSrc* src = self(element);
    // Opening before chaining to the bin means a missing node fails the change before any child
    // starts.
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && src->node) {
        src->fd = open(src->node, O_RDWR | O_CLOEXEC);
        if (src->fd < 0) {
            GST_ELEMENT_ERROR(src, RESOURCE, OPEN_READ_WRITE,
                              ("Could not open camera %s: %s", src->node, std::strerror(errno)),
                              (nullptr));
            return GST_STATE_CHANGE_FAILURE;
        }
        src->unplugged = false;
    }
    if (transition == GST_STATE_CHANGE_NULL_TO_READY) {
        // Re-read on each start, so edits to the file between runs take effect.
        readModes(src);
    }
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        // Runs before the bin moves its children to PAUSED, so the capsfilter and the ghost target
        // are set before any frame is made.
        chooseMode(src);
    }
    GstStateChangeReturn result =
        GST_ELEMENT_CLASS(tavelin_vcam_src_parent_class)->change_state(element, transition);
    // Closed only after the children have gone down to NULL.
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
        // Re-read at once, so caps queries reflect the new node even before READY.
        readModes(src);
    } else if (id == PROP_PATTERN) {
        // Any explicit pattern turns off still-frame caching. gst_util_set_object_arg turns the
        // name into videotestsrc's enum value.
        src->still = false;
        gst_util_set_object_arg(G_OBJECT(src->pattern), "pattern", g_value_get_string(value));
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

// "pattern" is write-only, so only "node" is readable.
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
    gst_caps_replace(&self(object)->modes, nullptr);
    gst_clear_buffer(&self(object)->encoded);
    // The mutex was built with placement new in init, and GObject frees the instance memory
    // without running C++ destructors.
    self(object)->encodedMutex.~mutex();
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
    // Write-only, with videotestsrc's own default pattern as its default.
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
    // GObject allocates the instance without running C++ constructors, so these members are built
    // in place.
    new (&src->unplugged) std::atomic<bool>(false);
    new (&src->encodedMutex) std::mutex();
    src->encoded = nullptr;
    src->node = nullptr;
    src->fd = -1;
    src->step = 0;
    src->modes = nullptr;
    // No node is set yet, so this loads the default mode, leaving caps queries an answer from the
    // start.
    readModes(src);
    src->pattern = gst_element_factory_make("videotestsrc", nullptr);
    src->raw = gst_element_factory_make("capsfilter", nullptr);
    src->encoder = gst_element_factory_make("jpegenc", nullptr);
    // Being live makes videotestsrc produce frames at their rate against the clock, as a camera
    // does.
    g_object_set(src->pattern, "is-live", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(src), src->pattern, src->raw, src->encoder, nullptr);
    GstElement* picture = src->pattern;
    const gchar* kind = g_getenv("TAVELIN_VCAM_PICTURE");
    // For demonstrations: a moving person instead of the pattern.
    if (g_strcmp0(kind, "face") == 0) {
        picture = tavelinAddFacePicture(GST_BIN(src), src->pattern);
    }
    // For counting frames on screen.
    if (g_strcmp0(kind, "steps") == 0) {
        // A solid grey that nextStep changes each frame, starting from black.
        gst_util_set_object_arg(G_OBJECT(src->pattern), "pattern", "solid-color");
        g_object_set(src->pattern, "foreground-color", stepColours[0], nullptr);
        GstPad* made = gst_element_get_static_pad(src->pattern, "src");
        gst_pad_add_probe(made, GST_PAD_PROBE_TYPE_BUFFER, nextStep, src, nullptr);
        gst_object_unref(made);
    }
    // The picture is still only when TAVELIN_VCAM_PICTURE is unset. "face", "steps" and any other
    // value encode every frame.
    src->still = !kind;
    if (src->still && src->encoder) {
        GstPad* input = gst_element_get_static_pad(src->encoder, "sink");
        // Both encoder pads get probes: sendEncoded on the input replays the cached frame, and
        // keepEncoded on the output catches it.
        gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_BUFFER, sendEncoded, src, nullptr);
        gst_object_unref(input);
        GstPad* encoded = gst_element_get_static_pad(src->encoder, "src");
        gst_pad_add_probe(encoded, GST_PAD_PROBE_TYPE_BUFFER, keepEncoded, src, nullptr);
        gst_object_unref(encoded);
    }
    // The encoder is linked later, by chooseMode, only for MJPEG modes.
    gst_element_link(picture, src->raw);
    GstPad* raw = gst_element_get_static_pad(src->raw, "src");
    // The ghost pad starts out targeting the capsfilter, and chooseMode may move it to the
    // encoder.
    src->output = gst_ghost_pad_new("src", raw);
    gst_object_unref(raw);
    // Replaces the ghost pad's query handling, so caps queries report the listed modes rather than
    // what the chain inside could make.
    gst_pad_set_query_function(src->output, answerQuery);
    // On the ghost pad, the check sees every buffer that leaves the bin, raw or encoded.
    gst_pad_add_probe(src->output, GST_PAD_PROBE_TYPE_BUFFER, checkPlugged, src, nullptr);
    gst_element_add_pad(GST_ELEMENT(src), src->output);
}
