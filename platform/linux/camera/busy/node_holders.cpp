/*
 * Lists the open descriptors of other processes that point at a given path by walking every
 * numeric entry under the proc root and, in each, every numeric entry of its fd directory. Each
 * descriptor's link target is read with readlink and compared exactly with the path. Processes or
 * descriptor directories that cannot be opened are skipped silently, and the matches are returned
 * sorted by pid, then descriptor.
 */
#include "platform/linux/camera/busy/node_holders.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <optional>

namespace platform::gst {
namespace {

struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Accepts only names made wholly of a decimal number: "1234" gives 1234, while "self", "." and the
// empty name give nullopt because the parse fails, stops early or consumes nothing.
std::optional<int> number(const char* name) {
    int value = 0;
    const char* end = name + std::char_traits<char>::length(name);
    auto [last, error] = std::from_chars(name, end, value);
    if (error != std::errc() || last != end || last == name) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::vector<NodeHolder> scanNodeHolders(const std::string& canonicalPath, pid_t self,
                                        const std::string& procRoot) {
    std::vector<NodeHolder> holders;
    // A proc root that cannot be opened yields an empty list, the same as no holders.
    std::unique_ptr<DIR, DirClose> proc(opendir(procRoot.c_str()));
    if (!proc) {
        return holders;
    }
    std::array<char, 4096> target;
    while (dirent* process = readdir(proc.get())) {
        std::optional<int> pid = number(process->d_name);
        if (!pid || *pid == self) {
            continue;
        }
        std::string fdDir = procRoot + "/" + process->d_name + "/fd";
        std::unique_ptr<DIR, DirClose> fds(opendir(fdDir.c_str()));
        if (!fds) {
            continue;
        }
        while (dirent* entry = readdir(fds.get())) {
            std::optional<int> fd = number(entry->d_name);
            if (!fd) {
                continue;
            }
            // readlink never blocks on the file itself, unlike stat on a hung mount.
            std::string link = fdDir + "/" + entry->d_name;
            // readlink does not terminate the buffer, so the comparison uses the returned length;
            // a failed read gives -1 and is skipped.
            ssize_t length = readlink(link.c_str(), target.data(), target.size());
            if (length > 0 && std::string_view(target.data(), length) == canonicalPath) {
                holders.push_back({*pid, *fd});
            }
        }
    }
    // Sorting gives a stable order, so two scans of the same holders compare equal.
    std::sort(holders.begin(), holders.end());
    return holders;
}

}  // namespace platform::gst
