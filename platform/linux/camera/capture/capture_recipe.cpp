#include "platform/linux/camera/capture/capture_recipe.h"

#include <gst/app/gstappsink.h>

#include <vector>

#include "platform/linux/camera/capture/camera_caps.h"
#include "platform/linux/camera/picture/yuy2_rows.h"

namespace platform::gst {
namespace {

// Ranges, not sizes: the converter keeps a smaller picture as it is rather than enlarging it.
// YUY2, what most cameras send uncompressed, passes through the converter untouched and is
// turned into BGRA here, several times faster, a row at a time as the overlay draws it; other
// formats are converted to whichever of the two is closer. Without vector rows for that,
// GStreamer's own converter is the faster one, and it delivers BGRA only.
constexpr const char* deliveredCaps =
    "video/x-raw, format=(string){ YUY2, BGRA }, width=(int)[1, 1280], height=(int)[1, 720], "
    "pixel-aspect-ratio=(fraction)1/1";
constexpr const char* deliveredBgraCaps =
    "video/x-raw, format=(string)BGRA, width=(int)[1, 1280], height=(int)[1, 720], "
    "pixel-aspect-ratio=(fraction)1/1";

constexpr const char* modeFactory = "capsfilter";
constexpr const char* decodeFactory = "jpegdec";
constexpr const char* convertFactory = "videoconvertscale";
constexpr const char* sinkFactory = "appsink";

std::optional<CameraMode> chosenFrom(GstCaps* caps) {
    const std::vector<CameraMode> modes = cameraModes(caps);
    if (caps) {
        gst_caps_unref(caps);
    }
    return chooseCameraMode(modes);
}

std::vector<const char*> factoriesFor(const CameraMode& mode) {
    std::vector<const char*> factories{modeFactory};
    if (mode.encoding == CameraMode::Encoding::mjpeg) {
        factories.push_back(decodeFactory);
    }
    factories.push_back(convertFactory);
    factories.push_back(sinkFactory);
    return factories;
}

// The elements after the camera, in order, set up for `mode`; empty when one is not installed.
std::vector<GstElement*> makeElements(const CameraMode& mode) {
    std::vector<GstElement*> elements;
    for (const char* factory : factoriesFor(mode)) {
        GstElement* element = gst_element_factory_make(factory, nullptr);
        if (!element) {
            for (GstElement* made : elements) {
                gst_object_unref(gst_object_ref_sink(made));
            }
            return {};
        }
        elements.push_back(element);
    }

    MiniObjectPtr<GstCaps> wanted = capsFor(mode);
    g_object_set(elements.front(), "caps", wanted.get(), nullptr);
    GstElement* convert = elements[elements.size() - 2];
    // No dithering and no chroma filtering (each pixel takes its nearest colour sample): both
    // cost time, a camera picture has noise enough, and it is shown faint and vignetted. This
    // brings the path below GStreamer's default conversion in CPU use.
    g_object_set(convert, "dither", 0, "chroma-mode", 3, nullptr);
    const bool vectorRows = avx2Yuy2Row() != nullptr;
    MiniObjectPtr<GstCaps> delivered(
        gst_caps_from_string(vectorRows ? deliveredCaps : deliveredBgraCaps));
    // One buffer, the newest: a slow reader gets the present, not a backlog. No clock sync and
    // no preroll: the camera is live and frames are shown as they come.
    g_object_set(elements.back(), "caps", delivered.get(), "drop", TRUE, "max-buffers", 1, "sync",
                 FALSE, "async", FALSE, "enable-last-sample", FALSE, "qos", FALSE, nullptr);
    return elements;
}

bool linkInOrder(const std::vector<GstElement*>& elements) {
    for (std::size_t i = 1; i < elements.size(); ++i) {
        if (!gst_element_link(elements[i - 1], elements[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<CameraMode> deviceMode(GstDevice* device) {
    return chosenFrom(gst_device_get_caps(device));
}

std::optional<CameraMode> sourceMode(GstElement* source, const std::optional<CameraMode>& chosen) {
    ObjectPtr<GstPad> pad = adoptRef(gst_element_get_static_pad(source, "src"));
    if (!pad) {
        return std::nullopt;
    }
    const auto accepted = [&pad](const std::optional<CameraMode>& mode) {
        return mode && gst_pad_query_accept_caps(pad.get(), capsFor(*mode).get());
    };
    if (accepted(chosen)) {
        return chosen;
    }
    std::optional<CameraMode> offered = chosenFrom(gst_pad_query_caps(pad.get(), nullptr));
    return accepted(offered) ? offered : std::nullopt;
}

bool recipeInstalled(const CameraMode& mode) {
    for (const char* name : factoriesFor(mode)) {
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory) {
            return false;
        }
        gst_object_unref(factory);
    }
    return true;
}

bool recipeAccepts(const CameraMode& mode) {
    const std::vector<GstElement*> elements = makeElements(mode);
    if (elements.empty()) {
        return false;
    }
    ObjectPtr<GstElement> bin(GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr))));
    for (GstElement* element : elements) {
        gst_bin_add(GST_BIN(bin.get()), element);
    }
    if (!linkInOrder(elements)) {
        return false;
    }
    GstPad* entry = gst_element_get_static_pad(elements.front(), "sink");
    MiniObjectPtr<GstCaps> wanted = capsFor(mode);
    const bool accepted = gst_pad_query_accept_caps(entry, wanted.get());
    gst_object_unref(entry);
    return accepted;
}

std::optional<CapturePipeline> buildCapturePipeline(GstElement* source, const CameraMode& mode) {
    std::vector<GstElement*> elements = makeElements(mode);
    if (elements.empty()) {
        return std::nullopt;
    }
    CapturePipeline built;
    built.pipeline.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    gst_bin_add(GST_BIN(built.pipeline.get()), source);
    for (GstElement* element : elements) {
        gst_bin_add(GST_BIN(built.pipeline.get()), element);
    }
    elements.insert(elements.begin(), source);
    if (!linkInOrder(elements)) {
        gst_bin_remove(GST_BIN(built.pipeline.get()), source);
        return std::nullopt;
    }
    built.sink = elements.back();
    built.cameraPad = gst_element_get_static_pad(elements[1], "src");
    // The pipeline holds the pad as long as the element: the reference taken here is not needed.
    gst_object_unref(built.cameraPad);
    return built;
}

}  // namespace platform::gst
