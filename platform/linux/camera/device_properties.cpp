/*
 * Reads a device's GStreamer property structure and picks out how the camera is reached: an
 * absolute device path, or a PipeWire node id parsed from text. Each call fetches a fresh copy of
 * the properties and frees it on return.
 */
#include "platform/linux/camera/device_properties.h"

#include <charconv>
#include <cstring>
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
    // A missing path or a relative one yields nothing.
    if (!path || path[0] != '/') {
        return std::nullopt;
    }
    return std::string(path);
}

std::optional<std::uint32_t> pipewireNodeId(GstDevice* device) {
    Properties props = properties(device);
    if (!props || !gst_structure_has_name(props.get(), "pipewire-proplist")) {
        return std::nullopt;
    }
    // PipeWire hands its properties over as strings.
    const gchar* text = gst_structure_get_string(props.get(), "object.id");
    std::uint32_t id = 0;
    // from_chars refuses empty text, any sign and values beyond 32 bits, but accepts trailing text
    // after the digits, so "42x" gives 42.
    if (!text || std::from_chars(text, text + std::strlen(text), id).ec != std::errc()) {
        return std::nullopt;
    }
    return id;
}

}  // namespace platform::gst
