#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace camera_test {

// Polls until `condition` holds or a generous bound passes; the bound only keeps a broken build
// from hanging, it is not what the test checks.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::seconds bound = std::chrono::seconds(15)) {
    auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace camera_test
