/*
 * Keeps PipeWire clients, nodes and links by object id, and answers whether a named node feeds a
 * node that belongs to a process other than the caller.
 */
#include "platform/linux/camera/pipewire_graph.h"

#include <pipewire/pipewire.h>

#include <charconv>
#include <cstring>

namespace platform::gst {
namespace {

// Null props, a missing key, or text that does not start with an unsigned decimal all give
// nullopt, so "-1" yields nothing while "42" yields 42.
std::optional<std::uint32_t> number(const spa_dict* props, const char* key) {
    const char* text = props ? spa_dict_lookup(props, key) : nullptr;
    std::uint32_t value = 0;
    if (!text || std::from_chars(text, text + std::strlen(text), value).ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

void PipeWireGraph::add(std::uint32_t id, std::string_view type, const spa_dict* props) {
    if (type == PW_TYPE_INTERFACE_Client) {
        // The server takes this from the socket's credentials; the client cannot forge it.
        if (std::optional<std::uint32_t> pid = number(props, PW_KEY_SEC_PID)) {
            clientPids_[id] = static_cast<pid_t>(*pid);
        }
    } else if (type == PW_TYPE_INTERFACE_Node) {
        const char* name = props ? spa_dict_lookup(props, PW_KEY_NODE_NAME) : nullptr;
        // A node without a name gets an empty one, and a node without a client id keeps no client.
        nodes_[id] = Node{name ? name : "", number(props, PW_KEY_CLIENT_ID)};
    } else if (type == PW_TYPE_INTERFACE_Link) {
        std::optional<std::uint32_t> output = number(props, PW_KEY_LINK_OUTPUT_NODE);
        std::optional<std::uint32_t> input = number(props, PW_KEY_LINK_INPUT_NODE);
        // A link missing either end is not recorded.
        if (output && input) {
            links_[id] = Link{*output, *input};
        }
    }
}

// Erases the id from all three maps; an id absent from a map is ignored.
void PipeWireGraph::remove(std::uint32_t id) {
    clientPids_.erase(id);
    nodes_.erase(id);
    links_.erase(id);
}

bool PipeWireGraph::consumedByOtherProcess(std::string_view nodeName, pid_t self) const {
    for (const auto& [linkId, link] : links_) {
        auto output = nodes_.find(link.outputNode);
        if (output != nodes_.end() && output->second.name == nodeName &&
            !isProcess(link.inputNode, self)) {
            return true;
        }
    }
    return false;
}

bool PipeWireGraph::isProcess(std::uint32_t node, pid_t pid) const {
    auto found = nodes_.find(node);
    if (found == nodes_.end() || !found->second.client) {
        return false;
    }
    auto client = clientPids_.find(*found->second.client);
    return client != clientPids_.end() && client->second == pid;
}

}  // namespace platform::gst
