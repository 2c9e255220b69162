#include "platform/linux/camera/child_process.h"

#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/camera/backend_thread.h"

namespace platform::gst {
namespace {

// Runs in the child between fork and exec. The death signal follows the thread that forked,
// which is why children are started from the backend thread: it lives as long as the process.
void dieWithParent(gpointer) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

}  // namespace

std::optional<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv) {
    std::vector<gchar*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<gchar*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::optional<ChildProcess> child;
    runOnBackendAndWait([&] {
        GPid pid = 0;
        gint output = -1;
        auto flags =
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                     G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL);
        if (g_spawn_async_with_pipes(nullptr, args.data(), nullptr, flags, dieWithParent, nullptr,
                                     &pid, nullptr, &output, nullptr, nullptr)) {
            child.emplace(ChildProcess(pid, output));
        }
    });
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), output_(other.output_) {
    other.pid_ = -1;
    other.output_ = -1;
}

ChildProcess::~ChildProcess() {
    if (output_ >= 0) {
        close(output_);
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace platform::gst
