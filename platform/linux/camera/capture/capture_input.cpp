#include "platform/linux/camera/capture/capture_input.h"

#include <optional>
#include <string>

#include "platform/linux/camera/capture/capture_recipe.h"
#include "platform/linux/camera/capture/device_properties.h"
#include "platform/linux/camera/capture/pipewire_camera_source.h"

namespace platform {
namespace gst {
namespace {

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

ObjectPtr<GstElement> makeSourceElement(GstDevice* device, const std::optional<CameraMode>& mode) {
    // PipeWire's cameras are captured by our own stream, which asks the camera for the mode.
    if (std::optional<std::string> node = pipewireNodeName(device)) {
        return mode ? makePipeWireCameraSource(*node, *mode) : nullptr;
    }
    GstElement* created = gst_device_create_element(device, nullptr);
    if (!created) {
        return nullptr;
    }
    return adoptRef(GST_ELEMENT(gst_object_ref_sink(created)));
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
