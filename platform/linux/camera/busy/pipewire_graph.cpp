/*
 * Keeps the registry's clients, nodes and links in three maps keyed by global id and answers
 * whether a named node is consumed by another process. add() sorts each global by type;
 * addClientInfo() fills in the application's process for portal-made clients; remove() drops an id
 * from all three maps. consumedByOtherProcess() goes from node to its client id to that client's
 * pid, treating any gap in that chain as another process.
 */
#include "platform/linux/camera/busy/pipewire_graph.h"

#include <pipewire/pipewire.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace platform::gst {
namespace {

// A missing dictionary, a missing key or text that does not begin with a number gives nullopt.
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
        // operator[] creates the entry or reuses one announced before under the same id.
        Client& client = clients_[id];
        // For a portal-made client the announced pid is ignored and the pid stays unset until
        // addClientInfo supplies one.
        client.awaitingProcess = madeByPortal(props);
        // The server takes this from the socket's credentials; the client cannot forge it.
        std::optional<std::uint32_t> pid = number(props, PW_KEY_SEC_PID);
        if (pid && !client.awaitingProcess) {
            client.pid = static_cast<pid_t>(*pid);
        }
    } else if (type == PW_TYPE_INTERFACE_Node) {
        const char* name = props ? spa_dict_lookup(props, PW_KEY_NODE_NAME) : nullptr;
        const char* mediaClass = props ? spa_dict_lookup(props, PW_KEY_MEDIA_CLASS) : nullptr;
        const char* role = props ? spa_dict_lookup(props, PW_KEY_MEDIA_ROLE) : nullptr;
        // A node without a name is stored with the empty name; it is a camera stream only when
        // both the media class and the role match exactly.
        nodes_[id] = Node{name ? name : "", number(props, PW_KEY_CLIENT_ID),
                          mediaClass && std::string_view(mediaClass) == "Stream/Input/Video" &&
                              role && std::string_view(role) == "Camera"};
    } else if (type == PW_TYPE_INTERFACE_Link) {
        std::optional<std::uint32_t> output = number(props, PW_KEY_LINK_OUTPUT_NODE);
        std::optional<std::uint32_t> input = number(props, PW_KEY_LINK_INPUT_NODE);
        // A link whose properties lack either end node is not recorded.
        if (output && input) {
            links_[id] = Link{*output, *input};
        }
    }
}

void PipeWireGraph::addClientInfo(std::uint32_t id, const spa_dict* props) {
    auto client = clients_.find(id);
    if (client == clients_.end()) {
        return;
    }
    // The wait ends even when no process id is given, so such a client keeps no pid and its nodes
    // count as another process's.
    client->second.awaitingProcess = false;
    // What the application says of itself: a false claim only makes its use of the camera look
    // like ours.
    if (std::optional<std::uint32_t> pid = number(props, PW_KEY_APP_PROCESS_ID)) {
        client->second.pid = static_cast<pid_t>(*pid);
    }
}

bool PipeWireGraph::madeByPortal(const spa_dict* props) {
    const char* access = props ? spa_dict_lookup(props, PW_KEY_ACCESS) : nullptr;
    return access && std::string_view(access) == "portal";
}

bool PipeWireGraph::awaitingClients() const {
    for (const auto& [id, client] : clients_) {
        if (client.awaitingProcess) {
            return true;
        }
    }
    return false;
}

void PipeWireGraph::remove(std::uint32_t id) {
    // Registry ids are used once across all types, so erasing the id from all three maps removes
    // whatever it was.
    clients_.erase(id);
    nodes_.erase(id);
    links_.erase(id);
}

bool PipeWireGraph::consumedByOtherProcess(std::string_view nodeName, pid_t self) const {
    for (const auto& [nodeId, node] : nodes_) {
        // A camera stream whose node has no known client or pid counts, because isProcess then
        // answers false.
        if (node.cameraStream && !isProcess(nodeId, self)) {
            return true;
        }
    }
    for (const auto& [linkId, link] : links_) {
        // Links whose output node is unknown are skipped; the input side counts as another process
        // unless its node leads to a client with our pid.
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
    // A node missing from the map, or without a client id, belongs to no known process.
    if (found == nodes_.end() || !found->second.client) {
        return false;
    }
    auto client = clients_.find(*found->second.client);
    return client != clients_.end() && client->second.pid == pid;
}

bool PipeWireGraph::hasNode(std::string_view nodeName) const {
    return std::any_of(nodes_.begin(), nodes_.end(),
                       [&](const auto& entry) { return entry.second.name == nodeName; });
}

}  // namespace platform::gst
