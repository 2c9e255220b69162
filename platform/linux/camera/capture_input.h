#pragma once

#include <gst/gst.h>

#include <atomic>
#include <memory>

#include "platform/camera.h"
#include "platform/linux/camera/capture_device.h"
#include "platform/linux/camera/gst_ptr.h"

namespace platform::gst {

// The device's source element, shown to open; one session may take it.
class GstCaptureDeviceInput final : public CaptureDeviceInput {
public:
    GstCaptureDeviceInput(std::shared_ptr<GstCaptureDevice> device, ObjectPtr<GstElement> source)
        : device_(std::move(device)), source_(std::move(source)) {}

    const std::shared_ptr<GstCaptureDevice>& gstDevice() const { return device_; }
    GstElement* source() const { return source_.get(); }
    // True for the first caller only: an element lives in one pipeline.
    bool claim() { return !claimed_.exchange(true); }
    bool claimed() const { return claimed_; }

private:
    std::shared_ptr<GstCaptureDevice> device_;
    ObjectPtr<GstElement> source_;
    std::atomic<bool> claimed_ = false;
};

// A new source element for the device, set up as the capture pipeline needs it; not yet opened.
ObjectPtr<GstElement> makeSourceElement(GstDevice* device);

}  // namespace platform::gst
