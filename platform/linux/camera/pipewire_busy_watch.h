#pragma once

#include <glib.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/linux/camera/busy_flag.h"
#include "platform/linux/camera/child_process.h"
#include "platform/linux/camera/json_value.h"
#include "platform/linux/camera/pipewire_graph.h"

namespace platform::gst {

// Keeps `flag` true while a client of another process consumes the PipeWire node. PipeWire's
// own dump tool, in monitor mode, reports every client, node and link as it comes and goes.
class PipeWireBusyWatch {
public:
    PipeWireBusyWatch(std::uint32_t node, std::shared_ptr<BusyFlag> flag);
    ~PipeWireBusyWatch();
    PipeWireBusyWatch(const PipeWireBusyWatch&) = delete;
    PipeWireBusyWatch& operator=(const PipeWireBusyWatch&) = delete;

private:
    static gboolean onOutput(gint fd, GIOCondition condition, gpointer self);
    // Reads what is available; false once the dump has ended.
    bool read();

    std::uint32_t node_;
    std::shared_ptr<BusyFlag> flag_;
    std::optional<ChildProcess> dump_;
    json::StreamSplitter splitter_;
    PipeWireGraph graph_;
    bool seenGraph_ = false;
    GSource* output_ = nullptr;
};

}  // namespace platform::gst
