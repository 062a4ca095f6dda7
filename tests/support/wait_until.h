#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace zelk::test {

// Polls condition every few milliseconds until it holds or timeoutMs have
// passed; answers whether it held. A test waits on what it needs, never on a
// fixed time that a loaded machine may not meet.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace zelk::test
