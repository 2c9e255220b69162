#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/common/busy_flag.h"

namespace platform::gst {

class PipeWireConnection;

// Keeps `flag` true while a client of another process consumes the PipeWire node of that name.
// PipeWire's registry reports every client, node and link as it comes and goes; its loop runs
// on the camera backend's thread, so neither construction nor events ever wait for the server.
// When PipeWire goes away the node counts as free, the desktop is told that the camera's service
// is missing, and the watch connects again, with growing pauses, until PipeWire is back.
class PipeWireBusyWatch {
public:
    // `presence`, when given, is called on the backend thread each time the node comes or goes,
    // PipeWire going away included; the node counts as there to begin with.
    PipeWireBusyWatch(std::string nodeName, std::shared_ptr<BusyFlag> flag,
                      std::function<void(bool present)> presence = nullptr);
    ~PipeWireBusyWatch();
    PipeWireBusyWatch(const PipeWireBusyWatch&) = delete;
    PipeWireBusyWatch& operator=(const PipeWireBusyWatch&) = delete;

private:
    // Lives and dies on the backend thread.
    std::shared_ptr<PipeWireConnection> connection_;
};

}  // namespace platform::gst
