#include "platform/linux/camera/pipewire_graph.h"

#include <string_view>

namespace platform::gst {
namespace {

std::optional<std::uint32_t> id(const json::Value* value) {
    std::optional<double> number = value ? value->number() : std::nullopt;
    if (!number || *number < 0 || *number > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*number);
}

const json::Value* property(const json::Value& info, std::string_view key) {
    const json::Value* props = info.member("props");
    return props ? props->member(key) : nullptr;
}

}  // namespace

void PipeWireGraph::apply(const json::Value& batch) {
    if (const json::Array* objects = batch.array()) {
        for (const json::Value& object : *objects) {
            applyObject(object);
        }
    }
}

void PipeWireGraph::applyObject(const json::Value& object) {
    std::optional<std::uint32_t> objectId = id(object.member("id"));
    const json::Value* info = object.member("info");
    if (!objectId || !info) {
        return;
    }
    if (info->isNull()) {
        clientPids_.erase(*objectId);
        nodeClients_.erase(*objectId);
        links_.erase(*objectId);
        return;
    }
    const std::string* type = object.member("type") ? object.member("type")->string() : nullptr;
    if (!type) {
        return;
    }
    if (*type == "PipeWire:Interface:Client") {
        // The server takes this from the socket's credentials; the client cannot forge it.
        if (std::optional<std::uint32_t> pid = id(property(*info, "pipewire.sec.pid"))) {
            clientPids_[*objectId] = static_cast<pid_t>(*pid);
        }
    } else if (*type == "PipeWire:Interface:Node") {
        if (std::optional<std::uint32_t> client = id(property(*info, "client.id"))) {
            nodeClients_[*objectId] = *client;
        }
    } else if (*type == "PipeWire:Interface:Link") {
        std::optional<std::uint32_t> output = id(info->member("output-node-id"));
        std::optional<std::uint32_t> input = id(info->member("input-node-id"));
        if (output && input) {
            links_[*objectId] = Link{*output, *input};
        }
    }
}

bool PipeWireGraph::consumedByOtherProcess(std::uint32_t node, pid_t self) const {
    for (const auto& [linkId, link] : links_) {
        if (link.outputNode != node) {
            continue;
        }
        auto client = nodeClients_.find(link.inputNode);
        if (client == nodeClients_.end()) {
            return true;
        }
        auto pid = clientPids_.find(client->second);
        if (pid == clientPids_.end() || pid->second != self) {
            return true;
        }
    }
    return false;
}

}  // namespace platform::gst
