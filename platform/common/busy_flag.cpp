/*
 * Implements BusyFlag: set and observe hold deliveries_ through every delivery, so changes reach
 * handlers one at a time and in order. A Token's destruction removes its observer and waits for
 * any delivery under way. state_ guards only the value and the observer list, and is released
 * before handlers run.
 */
#include "platform/common/busy_flag.h"

#include <algorithm>

namespace platform {
namespace {

class Token final : public Observation {
public:
    explicit Token(std::function<void()> end) : end_(std::move(end)) {}
    ~Token() override { end_(); }

private:
    std::function<void()> end_;
};

}  // namespace

bool BusyFlag::value() const {
    std::lock_guard lock(state_);
    return value_;
}

void BusyFlag::set(bool busy) {
    std::lock_guard delivering(deliveries_);
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard lock(state_);
        // Setting the current value again delivers nothing.
        if (busy == value_)
            return;
        value_ = busy;
        // A handler may end observations, its own included.
        observers = observers_;
    }
    for (const auto& observer : observers) {
        // The copy may hold observers that a handler has just removed on this thread; those are
        // skipped.
        if (observer->active)
            observer->deliver(busy);
    }
}

std::unique_ptr<Observation> BusyFlag::observe(int options, Handler handler) {
    std::lock_guard delivering(deliveries_);
    auto observer = std::make_shared<Observer>(Observer{std::move(handler), options});
    bool current;
    {
        std::lock_guard lock(state_);
        observers_.push_back(observer);
        current = value_;
    }
    if (options & keyValueObservingOptionInitial)
        observer->deliver(current);
    // When the flag is gone, or was never owned by a shared_ptr, dropping the token does nothing.
    std::weak_ptr<BusyFlag> weakSelf = weak_from_this();
    return std::make_unique<Token>([weakSelf, observer] {
        if (auto self = weakSelf.lock())
            self->remove(observer);
    });
}

std::size_t BusyFlag::observerCount() const {
    std::lock_guard lock(state_);
    return observers_.size();
}

void BusyFlag::remove(const std::shared_ptr<Observer>& observer) {
    std::lock_guard delivering(deliveries_);
    observer->active = false;
    std::lock_guard lock(state_);
    std::erase(observers_, observer);
}

}  // namespace platform
