#include "platform/linux/camera/capture_input.h"

#include <string>

#include "platform/linux/camera/capture_recipe.h"

namespace platform {
namespace gst {
namespace {

// A PipeWire stream without a media type is left unlinked by the session manager; these make it
// an ordinary camera consumer.
void describeAsCameraStream(GstElement* source) {
    GObjectClass* klass = G_OBJECT_GET_CLASS(source);
    GParamSpec* property = g_object_class_find_property(klass, "stream-properties");
    if (!property || property->value_type != GST_TYPE_STRUCTURE) {
        return;
    }
    GstStructure* given = nullptr;
    g_object_get(source, "stream-properties", &given, nullptr);
    if (given) {
        gst_structure_free(given);
        return;
    }
    GstStructure* props =
        gst_structure_new("props", "media.type", G_TYPE_STRING, "Video", "media.category",
                          G_TYPE_STRING, "Capture", "media.role", G_TYPE_STRING, "Camera", nullptr);
    g_object_set(source, "stream-properties", props, nullptr);
    gst_structure_free(props);
}

// PipeWire sources hand out the producer's shared memory by default; a producer that vanishes
// takes it away while the converter may still be reading a frame.
void copyFramesOutOfSharedMemory(GstElement* source) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "always-copy")) {
        g_object_set(source, "always-copy", TRUE, nullptr);
    }
}

// Opens the device as the pipeline would (sources open their device on the way to READY) and
// closes it again; the error says why it failed. The mode is checked against what the opened
// source takes: a camera that would refuse it is asked for one it takes, or for none.
bool opens(GstElement* source, std::optional<CameraMode>& mode, std::string* error) {
    ObjectPtr<GstBus> bus = adoptRef(gst_bus_new());
    gst_element_set_bus(source, bus.get());
    bool opened = gst_element_set_state(source, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    if (opened) {
        mode = sourceMode(source, mode);
    }
    gst_element_set_state(source, GST_STATE_NULL);
    if (!opened && error) {
        MiniObjectPtr<GstMessage> message(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        GError* failure = nullptr;
        if (message) {
            gst_message_parse_error(message.get(), &failure, nullptr);
        }
        *error = failure ? failure->message : "the camera could not be opened";
        g_clear_error(&failure);
    }
    gst_element_set_bus(source, nullptr);
    return opened;
}

}  // namespace

ObjectPtr<GstElement> makeSourceElement(GstDevice* device, const std::optional<CameraMode>&) {
    GstElement* created = gst_device_create_element(device, nullptr);
    if (!created) {
        return nullptr;
    }
    ObjectPtr<GstElement> source = adoptRef(GST_ELEMENT(gst_object_ref_sink(created)));
    describeAsCameraStream(source.get());
    copyFramesOutOfSharedMemory(source.get());
    return source;
}

}  // namespace gst

std::shared_ptr<CaptureDeviceInput> makeCaptureDeviceInput(std::shared_ptr<CaptureDevice> device,
                                                           std::string* error) {
    auto camera = std::dynamic_pointer_cast<gst::GstCaptureDevice>(device);
    if (!camera) {
        if (error) {
            *error = "not a camera of this platform";
        }
        return nullptr;
    }
    std::optional<gst::CameraMode> mode = gst::deviceMode(camera->gstDevice());
    gst::ObjectPtr<GstElement> source = gst::makeSourceElement(camera->gstDevice(), mode);
    if (!source) {
        if (error) {
            *error = "the camera offers no source element";
        }
        return nullptr;
    }
    if (!gst::opens(source.get(), mode, error)) {
        return nullptr;
    }
    return std::make_shared<gst::GstCaptureDeviceInput>(std::move(camera), std::move(source),
                                                        std::move(mode));
}

}  // namespace platform
