#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "base/app_messages.h"
#include "base/unique_handle_win32.h"
#include "input/game_keys_rules.h"
#include "input/hook_queue.h"
#include "input/wheel_toggle.h"

namespace zelk {

struct GameKeysConfig {
    std::array<std::uint32_t, 4> codes{};  // Start, Stop, quick key, fallback; 0 = not watched
    HWND target = nullptr;                 // keys count only while this window is in front
    HWND notify = nullptr;                 // receives kMessageGameKeys
    bool exclusive = false;                // swallow Start, Stop and fallback in the game
    bool doubleWheel = false;
};

// The in-game key thread: a low-level keyboard hook plus key polling while a
// game is in front. The hook only decides, raises a bit and queues the event;
// it takes no lock and allocates nothing, so Windows never drops it as slow.
class GameKeysThread {
public:
    GameKeysThread() = default;
    ~GameKeysThread() { stop(); }
    GameKeysThread(const GameKeysThread&) = delete;
    GameKeysThread& operator=(const GameKeysThread&) = delete;

    // False (and no thread) when the event or the thread cannot be made.
    bool start(const GameKeysConfig& config);
    void stop();
    bool running() const { return thread_.joinable(); }
    const GameKeysConfig& config() const { return config_; }

    // The pending-event bits (0 Start, 1 Stop, 2 quick, 3 fallback, 4 double
    // wheel), taken and cleared at once, as on kMessageGameKeys.
    std::uint32_t takeEvents() { return pending_.exchange(0, std::memory_order_acq_rel); }
    // Key events of the watched keys as the hook saw them, oldest first.
    std::vector<QueuedKeyEvent> drainKeyEvents();
    bool hookInstalled() const { return hookInstalled_.load(std::memory_order_acquire); }

private:
    static LRESULT CALLBACK hookProcedure(int code, WPARAM wParam, LPARAM lParam);
    void run();
    void raise(std::uint32_t bits);
    void pollOnce();

    GameKeysConfig config_;
    GameKeyEntries entries_{};
    WheelToggle wheel_;
    std::atomic<std::uint32_t> pending_{0};
    std::atomic<bool> hookInstalled_{false};
    HookEventQueue events_;
    zelk::UniqueHandle stopEvent_;
    std::thread thread_;
};

}  // namespace zelk
