/*
 * Reads what identifies a camera from its device properties structure, which a unique_ptr frees. A
 * device path counts only when absolute, and a PipeWire node name only from a structure named
 * pipewire-proplist. deviceIdentity prefers the node name, so a PipeWire camera with name cam0
 * becomes pipewire:cam0. The prefixes keep a node name and a path from ever comparing equal.
 */
#include "platform/linux/camera/capture/device_properties.h"

#include <memory>

namespace platform::gst {
namespace {

struct StructureFree {
    void operator()(GstStructure* structure) const { gst_structure_free(structure); }
};

using Properties = std::unique_ptr<GstStructure, StructureFree>;

Properties properties(GstDevice* device) {
    return Properties(gst_device_get_properties(device));
}

}  // namespace

std::optional<std::string> deviceNodePath(GstDevice* device) {
    Properties props = properties(device);
    const gchar* path = props ? gst_structure_get_string(props.get(), "device.path") : nullptr;
    if (!path || path[0] != '/') {
        return std::nullopt;
    }
    return std::string(path);
}

std::optional<std::string> pipewireNodeName(GstDevice* device) {
    Properties props = properties(device);
    if (!props || !gst_structure_has_name(props.get(), "pipewire-proplist")) {
        return std::nullopt;
    }
    const gchar* name = gst_structure_get_string(props.get(), "node.name");
    // An empty node name counts as none.
    return name && *name ? std::optional<std::string>(name) : std::nullopt;
}

std::string deviceIdentity(GstDevice* device) {
    if (std::optional<std::string> node = pipewireNodeName(device)) {
        return "pipewire:" + *node;
    }
    if (std::optional<std::string> path = deviceNodePath(device)) {
        return "node:" + *path;
    }
    // Empty when the device has neither property, which the monitor treats as never matching.
    return {};
}

}  // namespace platform::gst
