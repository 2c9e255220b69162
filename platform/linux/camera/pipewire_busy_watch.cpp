/*
 * Tracks whether another process uses a PipeWire node. It runs pw-dump in monitor mode, feeds its
 * JSON stream into a PipeWireGraph, and sets the shared flag after each chunk it reads. The
 * constructor reads until the first batch parses or three seconds pass. It then hands the pipe to
 * a GLib source on the backend thread, whose callback keeps reading until the dump ends.
 */
#include "platform/linux/camera/pipewire_busy_watch.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "platform/linux/camera/backend_thread.h"

namespace platform::gst {
namespace {

// The first batch is the whole graph; a server that has not sent it by then is not answering.
constexpr std::chrono::milliseconds firstBatchTimeout{3000};

}  // namespace

PipeWireBusyWatch::PipeWireBusyWatch(std::uint32_t node, std::shared_ptr<BusyFlag> flag)
    : node_(node),
      flag_(std::move(flag)),
      dump_(ChildProcess::start({"pw-dump", "--monitor", "--no-colors"})) {
    // Without the child process no source is attached and the flag is never set here.
    if (!dump_) {
        return;
    }
    int fd = dump_->output();
    // The pipe is made non-blocking so that read() drains it until EAGAIN instead of stalling the
    // thread.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The initial value must reflect the graph as it is, so the first batch is awaited here.
    auto deadline = std::chrono::steady_clock::now() + firstBatchTimeout;
    bool open = true;
    while (open && !seenGraph_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        // A timeout or a poll failure ends the wait with open still true, so the source is
        // attached anyway.
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        open = read();
    }
    if (!open) {
        dump_.reset();
        return;
    }
    runOnBackendAndWait([this, fd] {
        output_ =
            g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
        g_source_set_callback(output_, G_SOURCE_FUNC(&PipeWireBusyWatch::onOutput), this, nullptr);
        attachToBackend(output_);
    });
}

PipeWireBusyWatch::~PipeWireBusyWatch() {
    runOnBackendAndWait([this] {
        if (output_) {
            g_source_destroy(output_);
            g_source_unref(output_);
        }
    });
}

gboolean PipeWireBusyWatch::onOutput(gint, GIOCondition, gpointer self) {
    auto* watch = static_cast<PipeWireBusyWatch*>(self);
    if (watch->read()) {
        return G_SOURCE_CONTINUE;
    }
    // Without PipeWire nobody consumes the node any more.
    watch->flag_->set(false);
    // Drops the reference held in output_ and nulls it so the destructor does not destroy the
    // source again; returning G_SOURCE_REMOVE detaches it.
    g_source_unref(watch->output_);
    watch->output_ = nullptr;
    return G_SOURCE_REMOVE;
}

bool PipeWireBusyWatch::read() {
    std::array<char, 16384> buffer;
    while (true) {
        ssize_t length = ::read(dump_->output(), buffer.data(), buffer.size());
        if (length == 0) {
            return false;
        }
        if (length < 0) {
            // EAGAIN means the pipe is drained, so the watch continues; any other error counts as
            // the end of the dump.
            return errno == EAGAIN || errno == EINTR;
        }
        for (const std::string& text : splitter_.feed(std::string_view(buffer.data(), length))) {
            if (std::optional<json::Value> batch = json::parse(text)) {
                graph_.apply(*batch);
                seenGraph_ = true;
            }
        }
        flag_->set(graph_.consumedByOtherProcess(node_, getpid()));
    }
}

}  // namespace platform::gst
