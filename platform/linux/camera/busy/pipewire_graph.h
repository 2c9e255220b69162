#pragma once

#include <spa/utils/dict.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::gst {

// What PipeWire's registry says about who consumes which node: clients with the process behind
// them, nodes with their name and client, and links between nodes.
class PipeWireGraph {
public:
    // A global the registry announced, with its properties; only clients, nodes and links matter.
    void add(std::uint32_t id, std::string_view type, const spa_dict* props);
    // The full properties of a client the portal made, once known.
    void addClientInfo(std::uint32_t id, const spa_dict* props);
    void remove(std::uint32_t id);

    // Whether the client's connection was made by the desktop portal on behalf of an
    // application: the server then knows only the portal's process, and the application's own
    // is in the client's full properties, which the registry does not announce.
    static bool madeByPortal(const spa_dict* props);
    // Portal-made clients whose full properties have not been given yet.
    bool awaitingClients() const;

    // Whether a link feeds a node of that name into a node of a process other than `self`, or
    // a process other than `self` has a camera stream open, linked or not. A consumer whose
    // process is not known counts as another one. Nodes are followed by name, so a camera that
    // vanishes and returns as a new node is the same camera.
    //
    // An open camera stream counts before it is linked because a camera node that already
    // streams to us cannot serve a second consumer: the session manager links that one only
    // once we let go, and the registry does not say which camera a stream asks for.
    bool consumedByOtherProcess(std::string_view nodeName, pid_t self) const;

    // Whether a node of that name is there.
    bool hasNode(std::string_view nodeName) const;

private:
    struct Node {
        std::string name;
        std::optional<std::uint32_t> client;
        bool cameraStream = false;
    };
    struct Link {
        std::uint32_t outputNode;
        std::uint32_t inputNode;
    };

    bool isProcess(std::uint32_t node, pid_t pid) const;

    struct Client {
        std::optional<pid_t> pid;
        bool awaitingProcess = false;
    };

    std::map<std::uint32_t, Client> clients_;
    std::map<std::uint32_t, Node> nodes_;
    std::map<std::uint32_t, Link> links_;
};

}  // namespace platform::gst
