/*
 * An Observable owns a shared list of handler entries, created by the first addChangeHandler. Each
 * Subscription holds a weak reference to that list and a shared reference to its own entry.
 * Resetting a subscription marks its entry inactive and removes it from the list if the list still
 * exists. changed() calls the active entries from a copy of the list.
 */
#include "platform/desktop.h"

namespace platform {

struct Observable::Subscription::Handler {
    std::function<void()> call;
    bool active = true;
};

// This subscription ends its own handler before taking over the other's, which is left empty.
Observable::Subscription& Observable::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        handlers_ = std::move(other.handlers_);
        handler_ = std::move(other.handler_);
    }
    return *this;
}

void Observable::Subscription::reset() {
    if (!handler_)
        return;
    handler_->active = false;
    // The lock fails once the observable's list is gone; then only the active flag changes.
    if (auto handlers = handlers_.lock())
        std::erase(*handlers, handler_);
    handlers_.reset();
    handler_.reset();
}

Observable::Subscription Observable::addChangeHandler(std::function<void()> handler) {
    if (!handlers_)
        handlers_ = std::make_shared<Subscription::Handlers>();
    // The entry is shared, so the subscription and a copy of the list taken in changed() see the
    // same active flag.
    auto added = std::make_shared<Subscription::Handler>(std::move(handler));
    handlers_->push_back(added);
    return Subscription(handlers_, std::move(added));
}

void Observable::changed() const {
    if (!handlers_)
        return;
    // A handler may add or end subscriptions; one ended meanwhile is not called.
    const auto handlers = *handlers_;
    for (const auto& handler : handlers) {
        if (handler->active)
            handler->call();
    }
}

}  // namespace platform
