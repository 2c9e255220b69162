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
    std::lock_guard lock(mutex_);
    return value_;
}

void BusyFlag::set(bool busy) {
    std::lock_guard lock(mutex_);
    if (busy == value_) {
        return;
    }
    value_ = busy;
    // A handler may end observations, its own included.
    std::vector<std::shared_ptr<Observer>> observers = observers_;
    for (const auto& observer : observers) {
        if (observer->active) {
            observer->deliver(busy);
        }
    }
}

std::unique_ptr<Observation> BusyFlag::observe(int options, Handler handler) {
    std::lock_guard lock(mutex_);
    auto observer = std::make_shared<Observer>(Observer{std::move(handler), options});
    observers_.push_back(observer);
    if (options & keyValueObservingOptionInitial) {
        observer->deliver(value_);
    }
    std::weak_ptr<BusyFlag> weakSelf = weak_from_this();
    return std::make_unique<Token>([weakSelf, observer] {
        if (auto self = weakSelf.lock()) {
            self->remove(observer);
        }
    });
}

std::size_t BusyFlag::observerCount() const {
    std::lock_guard lock(mutex_);
    return observers_.size();
}

void BusyFlag::remove(const std::shared_ptr<Observer>& observer) {
    std::lock_guard lock(mutex_);
    observer->active = false;
    std::erase(observers_, observer);
}

}  // namespace platform
