#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/camera.h"

namespace platform {

// A camera's "in use by another application" value and its observers. The backend sets it, on
// the thread its observers are to hear it on; each observer hears the value at registration (if
// asked) and then every change, in order, never after its token is gone.
class BusyFlag : public std::enable_shared_from_this<BusyFlag> {
public:
    using Handler = std::function<void(std::optional<bool>)>;

    bool value() const;
    void set(bool busy);
    std::unique_ptr<Observation> observe(int options, Handler handler);
    // Observations whose token is held.
    std::size_t observerCount() const;

private:
    struct Observer {
        Handler handler;
        int options;
        bool active = true;  // guarded by deliveries_

        // Without the "new" option the observer is told that the value changed, not to what.
        void deliver(bool busy) const {
            handler(options & keyValueObservingOptionNew ? std::optional<bool>(busy)
                                                         : std::nullopt);
        }
    };

    void remove(const std::shared_ptr<Observer>& observer);

    // Held while handlers run, so that an observation's end waits for a delivery under way and
    // registration's initial value never overtakes a change.
    std::recursive_mutex deliveries_;
    // Never held while a handler runs, so handlers and their waiters may ask for the value.
    mutable std::mutex state_;
    bool value_ = false;
    std::vector<std::shared_ptr<Observer>> observers_;
};

}  // namespace platform
