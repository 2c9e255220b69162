#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>

#include "platform/linux/camera/json_value.h"

namespace platform::gst {

// What PipeWire's object dumps say about who consumes which node: clients with the process
// behind them, nodes with their client, and links between nodes.
class PipeWireGraph {
public:
    // Applies one batch of a `pw-dump --monitor` stream: objects added or changed in full, and
    // removed ones as an id with null info.
    void apply(const json::Value& batch);

    // Whether a link feeds the node into a node of a process other than `self`. A consumer whose
    // process is not known counts as another one.
    bool consumedByOtherProcess(std::uint32_t node, pid_t self) const;

private:
    struct Link {
        std::uint32_t outputNode;
        std::uint32_t inputNode;
    };

    void applyObject(const json::Value& object);

    std::map<std::uint32_t, pid_t> clientPids_;
    std::map<std::uint32_t, std::uint32_t> nodeClients_;
    std::map<std::uint32_t, Link> links_;
};

}  // namespace platform::gst
