#pragma once

#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <optional>

#include "platform/camera.h"
#include "platform/linux/camera/capture/camera_mode.h"
#include "platform/linux/camera/capture/capture_device.h"
#include "platform/linux/camera/capture/gst_ptr.h"

namespace platform::gst {

// The device's source element, shown to open, and the mode to capture with; one session may
// take it.
class GstCaptureDeviceInput final : public CaptureDeviceInput {
public:
    GstCaptureDeviceInput(std::shared_ptr<GstCaptureDevice> device, ObjectPtr<GstElement> source,
                          std::optional<CameraMode> mode)
        : device_(std::move(device)), source_(std::move(source)), mode_(std::move(mode)) {}

    const std::shared_ptr<GstCaptureDevice>& gstDevice() const { return device_; }
    GstElement* source() const { return source_.get(); }
    // Empty when the camera lists no mode this program can show.
    const std::optional<CameraMode>& mode() const { return mode_; }
    // True for the first caller only: an element lives in one pipeline.
    bool claim() { return !claimed_.exchange(true); }
    bool claimed() const { return claimed_; }

private:
    std::shared_ptr<GstCaptureDevice> device_;
    ObjectPtr<GstElement> source_;
    std::optional<CameraMode> mode_;
    std::atomic<bool> claimed_ = false;
};

// A new source element for the device, set up as the capture pipeline needs it; not yet opened.
// `mode` is the mode chosen from the device's caps (see deviceMode in capture_recipe.h), empty
// when they list none. The pipeline asks the source for exactly that mode with a caps filter
// after it; a source that negotiates its format with the camera itself takes the mode from here.
ObjectPtr<GstElement> makeSourceElement(GstDevice* device, const std::optional<CameraMode>& mode);

}  // namespace platform::gst
