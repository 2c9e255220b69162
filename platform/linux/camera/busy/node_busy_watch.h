#pragma once

#include <glib.h>

#include <memory>
#include <string>

#include "platform/common/busy_flag.h"
#include "platform/linux/camera/busy/holder_tracker.h"

namespace platform::gst {

// Keeps `flag` true while another process holds the device node open: inotify reports opens and
// closes of the node, and each one leads to a scan of the processes' descriptors.
class NodeBusyWatch {
public:
    NodeBusyWatch(const std::string& nodePath, std::shared_ptr<BusyFlag> flag);
    ~NodeBusyWatch();
    NodeBusyWatch(const NodeBusyWatch&) = delete;
    NodeBusyWatch& operator=(const NodeBusyWatch&) = delete;

private:
    static gboolean onEvents(gint fd, GIOCondition condition, gpointer self);
    static gboolean onRecheck(gpointer self);
    void rescan();
    void publish(const HolderTracker::Verdict& verdict);

    std::string path_;
    std::shared_ptr<BusyFlag> flag_;
    HolderTracker tracker_;
    int inotify_ = -1;
    GSource* events_ = nullptr;
    GSource* recheck_ = nullptr;
};

}  // namespace platform::gst
