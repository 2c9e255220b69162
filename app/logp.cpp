#include "app/logp.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

void logp(std::string_view message) {
    std::string line;
    line.reserve(message.size() + 1);
    line.append(message);
    line.push_back('\n');

    // Normally one write. If the kernel takes only part of the line, or a signal interrupts it,
    // the rest follows before any other thread of ours may write, so lines never interleave.
    static std::mutex writing;
    std::lock_guard lock(writing);
    const char* rest = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, rest, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        rest += written;
        left -= std::size_t(written);
    }
}
