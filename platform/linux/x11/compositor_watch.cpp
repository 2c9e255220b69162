#include "platform/linux/x11/compositor_watch.h"

#include <xcb/xfixes.h>

#include <string>
#include <vector>

#include "platform/linux/qt_application.h"
#include "platform/linux/x11/x11_properties.h"
#include "platform/linux/x11/xcb_events.h"

namespace platform::linux_desktop {

namespace {

class CompositorWatch {
public:
    CompositorWatch() : selection_("_NET_WM_CM_S" + std::to_string(screenNumber())) {
        auto* connection = xcbConnection();
        const auto* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (xfixes && xfixes->present) {
            xfixesEvent_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
            std::free(xcb_xfixes_query_version_reply(
                connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
            xcb_xfixes_select_selection_input(
                connection, rootWindow(), atom(selection_),
                XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                    XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                    XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            addXcbEventListener([this](const xcb_generic_event_t& event) { return handle(event); });
        }
        running_ = selectionOwner(selection_).has_value();
    }

    bool running() const { return running_; }
    void add(std::function<void(bool)> handler) { handlers_.push_back(std::move(handler)); }

private:
    bool handle(const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) != xfixesEvent_)
            return false;
        const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
        if (notify.selection != atom(selection_))
            return false;
        // A compositor replacing another sends several notifications; ask who owns it now.
        const bool running = selectionOwner(selection_).has_value();
        if (running != running_) {
            running_ = running;
            for (std::size_t i = 0; i < handlers_.size(); ++i)
                handlers_[i](running);
        }
        return true;
    }

    std::string selection_;
    int xfixesEvent_ = -1;
    bool running_ = false;
    std::vector<std::function<void(bool)>> handlers_;
};

CompositorWatch& watch() {
    static auto* instance = new CompositorWatch;
    return *instance;
}

}  // namespace

bool compositorRunning() {
    return watch().running();
}

void onCompositorChange(std::function<void(bool running)> handler) {
    watch().add(std::move(handler));
}

}  // namespace platform::linux_desktop
