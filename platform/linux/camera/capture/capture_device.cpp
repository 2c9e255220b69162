/*
 * Presents GStreamer devices as the platform's CaptureDevice. The default device is the first
 * video source found, whatever media type is asked for. The busy state is watched lazily: the
 * first query through busy() starts a PipeWire node watch or a device node watch feeding the
 * shared flag, and later queries reuse that flag.
 */
#include "platform/linux/camera/capture/capture_device.h"

#include "platform/linux/camera/capture/device_monitor.h"
#include "platform/linux/camera/capture/device_properties.h"

namespace platform {

std::shared_ptr<CaptureDevice> defaultDeviceWithMediaType(MediaType) {
    gst::ObjectPtr<GstDevice> device = gst::firstVideoSource();
    // Null when no video source is found.
    return device ? std::make_shared<gst::GstCaptureDevice>(std::move(device)) : nullptr;
}

namespace gst {
namespace {

std::string displayName(GstDevice* device) {
    GCharPtr name(gst_device_get_display_name(device));
    // A device without a display name gets an empty name.
    return name ? std::string(name.get()) : std::string();
}

}  // namespace

GstCaptureDevice::GstCaptureDevice(ObjectPtr<GstDevice> device)
    : device_(std::move(device)), name_(displayName(device_.get())) {}

std::string GstCaptureDevice::localizedName() const {
    return name_;
}

bool GstCaptureDevice::isInUseByAnotherApplication() const {
    return busy().value();
}

std::unique_ptr<Observation> GstCaptureDevice::observeInUseByAnotherApplication(
    int options, std::function<void(std::optional<bool>)> handler) {
    return busy().observe(options, std::move(handler));
}

BusyFlag& GstCaptureDevice::busy() const {
    // call_once ensures concurrent first queries start a single watch. A device with neither a
    // node name nor a path gets no watch, so no watch ever updates its flag.
    std::call_once(watchStarted_, [this] {
        // The PipeWire node is tried first, so a camera reachable both ways is watched through
        // PipeWire.
        if (std::optional<std::string> node = pipewireNodeName(device_.get())) {
            watch_ = std::make_unique<PipeWireBusyWatch>(std::move(*node), busy_);
        } else if (std::optional<std::string> path = deviceNodePath(device_.get())) {
            watch_ = std::make_unique<NodeBusyWatch>(*path, busy_);
        }
    });
    return *busy_;
}

}  // namespace gst
}  // namespace platform
