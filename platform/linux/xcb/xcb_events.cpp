/*
 * Passes each X event Qt reads through one filter for the whole process, which calls the listeners
 * in the order they were added. The first listener that returns true stops the rest and keeps the
 * event from Qt.
 */
#include "platform/linux/xcb/xcb_events.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <vector>

namespace platform::linux_desktop {

namespace {

class Filter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        // Events of any other native type go on to Qt untouched.
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto& event = *static_cast<const xcb_generic_event_t*>(message);
        // By index: a listener may add another.
        for (std::size_t i = 0; i < listeners.size(); ++i) {
            if (listeners[i](event))
                return true;
        }
        return false;
    }

    std::vector<XcbEventListener> listeners;
};

Filter& filter() {
    // Never deleted, so the filter stays valid for as long as Qt might call it.
    static auto* instance = new Filter;
    return *instance;
}

}  // namespace

void installXcbEventFilter(QCoreApplication& app) {
    app.installNativeEventFilter(&filter());
}

void addXcbEventListener(XcbEventListener listener) {
    filter().listeners.push_back(std::move(listener));
}

}  // namespace platform::linux_desktop
