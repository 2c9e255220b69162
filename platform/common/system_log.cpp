/*
 * Routes messages either to syslog or to a size-capped file, choosing once, on the first message,
 * under a mutex that every writer shares. The choice tries /dev/log with a datagram socket and
 * then with a stream socket; when neither connects and a runtime directory is set, an append-only
 * file there is used. Otherwise messages are dropped.
 */
#include "platform/common/system_log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

namespace {

// 1 MiB. The size is checked before a line is written, so the last accepted line can take the file
// a little past it.
constexpr off_t fallbackLimit = 1 << 20;

// What syslog(3) itself would connect to.
bool systemLogReachable() {
    for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
        const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // "/dev/log" and its terminating nul fit easily in sun_path.
        std::strcpy(address.sun_path, "/dev/log");
        const bool connected =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (connected)
            return true;
    }
    return false;
}

struct Destination {
    std::mutex mutex;
    bool chosen = false;
    bool useSyslog = false;
    int fallbackFd = -1;
    off_t fallbackSize = 0;

    void chooseLocked() {
        chosen = true;
        useSyslog = systemLogReachable();
        if (useSyslog) {
            ::openlog("tavelin", LOG_PID, LOG_USER);
            return;
        }
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // A missing or relative runtime directory leaves fallbackFd at -1, so later messages are
        // dropped.
        if (!runtime || runtime[0] != '/')
            return;
        const std::string path = std::string(runtime) + "/tavelin.log";
        // O_NOFOLLOW makes open fail when the final path component is a symbolic link; 0600 gives
        // read and write to the owner only.
        fallbackFd =
            ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        struct stat status;
        // A FIFO or device at that path is closed again, so writes never go to it.
        if (fallbackFd >= 0 && (::fstat(fallbackFd, &status) != 0 || !S_ISREG(status.st_mode))) {
            ::close(fallbackFd);
            fallbackFd = -1;
        }
        if (fallbackFd >= 0)
            fallbackSize = status.st_size;
    }
};

Destination& destination() {
    static auto* instance = new Destination;  // never destroyed: any thread may log at exit
    return *instance;
}

}  // namespace

void writeSystemLog(int priority, std::string_view source, std::string_view message) {
    auto& to = destination();
    std::lock_guard lock(to.mutex);
    // chosen is set at the start of chooseLocked, so a choice that found no destination is not
    // retried.
    if (!to.chosen)
        to.chooseLocked();
    if (to.useSyslog) {
        ::syslog(priority, "%.*s: %.*s", int(source.size()), source.data(), int(message.size()),
                 message.data());
        return;
    }
    if (to.fallbackFd < 0 || to.fallbackSize >= fallbackLimit)
        return;
    std::string line = "tavelin[" + std::to_string(::getpid()) + "] ";
    line.append(source).append(": ").append(message);
    // A message that already ends in a newline gets no second one.
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    const ssize_t written = ::write(to.fallbackFd, line.data(), line.size());
    // A failed write adds nothing; a short write adds only the bytes actually written.
    if (written > 0)
        to.fallbackSize += written;
}

}  // namespace platform
