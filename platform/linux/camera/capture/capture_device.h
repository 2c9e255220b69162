#pragma once

#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "platform/camera.h"
#include "platform/common/busy_flag.h"
#include "platform/linux/camera/busy/node_busy_watch.h"
#include "platform/linux/camera/busy/pipewire_busy_watch.h"
#include "platform/linux/camera/capture/gst_ptr.h"

namespace platform::gst {

class GstCaptureDevice final : public CaptureDevice {
public:
    explicit GstCaptureDevice(ObjectPtr<GstDevice> device);

    std::string localizedName() const override;
    bool isInUseByAnotherApplication() const override;
    std::unique_ptr<Observation> observeInUseByAnotherApplication(
        int options, std::function<void(std::optional<bool>)> handler) override;

    GstDevice* gstDevice() const { return device_.get(); }

private:
    // Watching starts on first interest: it costs a PipeWire connection or an inotify descriptor.
    BusyFlag& busy() const;

    ObjectPtr<GstDevice> device_;
    std::string name_;
    std::shared_ptr<BusyFlag> busy_ = std::make_shared<BusyFlag>();
    mutable std::once_flag watchStarted_;
    // A camera that is neither a PipeWire node nor a device node has nobody to watch.
    mutable std::variant<std::monostate, std::unique_ptr<NodeBusyWatch>,
                         std::unique_ptr<PipeWireBusyWatch>>
        watch_;
};

}  // namespace platform::gst
