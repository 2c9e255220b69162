#include "platform/linux/camera/capture_input.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/camera/camera_caps.h"
#include "platform/linux/camera/device_properties.h"
#include "platform/linux/camera/pipewire_camera_source.h"
#include "platform/linux/camera/pipewire_video_format.h"

namespace platform {
namespace gst {
namespace {

// Opens the device as the pipeline would (sources open their device on the way to READY) and
// closes it again; the error says why it failed.
bool opens(GstElement* source, std::string* error) {
    ObjectPtr<GstBus> bus = adoptRef(gst_bus_new());
    gst_element_set_bus(source, bus.get());
    bool opened = gst_element_set_state(source, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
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

ObjectPtr<GstElement> makeSourceElement(GstDevice* device) {
    // PipeWire's cameras are captured by our own stream, asked for the mode chosen from what the
    // camera offers (the caps its device shows are the node's formats).
    if (std::optional<std::string> node = pipewireNodeName(device)) {
        MiniObjectPtr<GstCaps> caps(gst_device_get_caps(device));
        std::vector<CameraMode> modes = caps ? cameraModes(caps.get()) : std::vector<CameraMode>{};
        std::erase_if(modes, [](const CameraMode& mode) { return !pipewireCarries(mode); });
        std::optional<CameraMode> mode = chooseCameraMode(modes);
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
    gst::ObjectPtr<GstElement> source = gst::makeSourceElement(camera->gstDevice());
    if (!source) {
        if (error) {
            *error = "the camera offers no source element";
        }
        return nullptr;
    }
    if (!gst::opens(source.get(), error)) {
        return nullptr;
    }
    return std::make_shared<gst::GstCaptureDeviceInput>(std::move(camera), std::move(source));
}

}  // namespace platform
