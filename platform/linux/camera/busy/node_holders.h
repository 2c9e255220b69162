#pragma once

#include <sys/types.h>

#include <compare>
#include <string>
#include <vector>

namespace platform::gst {

// One open file descriptor of another process that refers to a device node.
struct NodeHolder {
    pid_t pid;
    int fd;
    auto operator<=>(const NodeHolder&) const = default;
};

// Every descriptor of every process but this one that refers to `canonicalPath`, in order. Only
// processes whose descriptors this process may read are seen.
std::vector<NodeHolder> scanNodeHolders(const std::string& canonicalPath, pid_t self,
                                        const std::string& procRoot = "/proc");

}  // namespace platform::gst
