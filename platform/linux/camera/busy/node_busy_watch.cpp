/*
 * Keeps a shared busy flag in step with whether other processes hold a device node open. An
 * inotify watch on the resolved node path wakes the backend thread on opens, closes and removal.
 * Each wake rescans the node's holders, leaving out this process, and feeds them to a
 * HolderTracker. The tracker's verdict sets the flag and may arm a one-shot timer that rescans
 * when a young holder's grace period ends. Both sources run only on the backend thread, and the
 * destructor removes them there before it closes the descriptor.
 */
#include "platform/linux/camera/busy/node_busy_watch.h"

#include <glib-unix.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>

#include "platform/linux/camera/capture/backend_thread.h"

namespace platform::gst {
namespace {

// Longer than a program needs to open a camera, read its capabilities and close it again.
constexpr std::chrono::milliseconds probeGrace{500};

// Resolving links makes the watch and the holder scan use the node's real path; if resolution
// fails, the given path is used as is.
std::string canonical(const std::string& path) {
    std::array<char, PATH_MAX> resolved;
    return realpath(path.c_str(), resolved.data()) ? std::string(resolved.data()) : path;
}

}  // namespace

NodeBusyWatch::NodeBusyWatch(const std::string& nodePath, std::shared_ptr<BusyFlag> flag)
    : path_(canonical(nodePath)), flag_(std::move(flag)), tracker_(probeGrace) {
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0 ||
        inotify_add_watch(inotify_, path_.c_str(),
                          IN_OPEN | IN_CLOSE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        // Without inotify no scan is made and no source is attached, so this watch never sets the
        // flag.
        return;
    }
    publish(tracker_.adopt(scanNodeHolders(path_, getpid()), HolderTracker::Clock::now()));
    backendQueue().postAndWait([this] {
        events_ = g_unix_fd_source_new(inotify_, G_IO_IN);
        g_source_set_callback(events_, G_SOURCE_FUNC(&NodeBusyWatch::onEvents), this, nullptr);
        attachToBackend(events_);
    });
}

NodeBusyWatch::~NodeBusyWatch() {
    // Sources are only dispatched on the backend thread; removing them there means no callback
    // is running or will run once this returns.
    backendQueue().postAndWait([this] {
        for (GSource* source : {events_, recheck_}) {
            if (source) {
                g_source_destroy(source);
                g_source_unref(source);
            }
        }
    });
    if (inotify_ >= 0) {
        close(inotify_);
    }
}

gboolean NodeBusyWatch::onEvents(gint fd, GIOCondition, gpointer self) {
    alignas(inotify_event) std::array<char, 4096> events;
    bool gone = false;
    ssize_t length;
    // The descriptor is non-blocking, so the loop drains every queued event and stops once read
    // yields no more bytes.
    while ((length = read(fd, events.data(), events.size())) > 0) {
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events.data() + offset);
            // IN_IGNORED arrives once the kernel drops the watch, as after the node is deleted;
            // the source is then removed after one last rescan.
            gone = gone || (event->mask & IN_IGNORED);
            offset += sizeof(inotify_event) + event->len;
        }
    }
    auto* watch = static_cast<NodeBusyWatch*>(self);
    watch->rescan();
    if (gone) {
        g_source_unref(watch->events_);
        watch->events_ = nullptr;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean NodeBusyWatch::onRecheck(gpointer self) {
    auto* watch = static_cast<NodeBusyWatch*>(self);
    g_source_unref(watch->recheck_);
    watch->recheck_ = nullptr;
    watch->rescan();
    return G_SOURCE_REMOVE;
}

void NodeBusyWatch::rescan() {
    publish(tracker_.update(scanNodeHolders(path_, getpid()), HolderTracker::Clock::now()));
}

void NodeBusyWatch::publish(const HolderTracker::Verdict& verdict) {
    flag_->set(verdict.busy);
    // At most one recheck timer is pending, and a later verdict that arrives while it waits does
    // not move it.
    if (!verdict.recheckAt || recheck_) {
        return;
    }
    // Rounded up to whole milliseconds so the timer does not fire just before the grace period
    // ends; a time already past gives zero.
    auto delay = std::chrono::ceil<std::chrono::milliseconds>(*verdict.recheckAt -
                                                              HolderTracker::Clock::now());
    recheck_ = g_timeout_source_new(static_cast<guint>(std::max<long>(delay.count(), 0)));
    g_source_set_callback(recheck_, &NodeBusyWatch::onRecheck, this, nullptr);
    attachToBackend(recheck_);
}

}  // namespace platform::gst
