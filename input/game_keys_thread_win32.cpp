/*
 * Watches up to four keys and the middle mouse button on a worker thread and notifies a window
 * when one is pressed. Presses come in through the keyboard hook and through polling; Windows
 * calls the hook on the thread that installed it, so both update the shared entries without a
 * lock. Results leave as bits in an atomic word, announced by a posted message, and hook events
 * also go into a queue. The setup fields are written while no worker runs, which is why starting
 * first stops the old thread.
 */
#include "input/game_keys_thread_win32.h"

namespace zelk {

namespace {

// The hook procedure has no context argument; it runs on the thread that
// installed it, so the block is found through that thread's pointer.
thread_local GameKeysThread* currentThread = nullptr;

bool held(int vk) {
    // The high bit means down right now; the low bit, a press since an earlier call, is ignored.
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

std::uint32_t heldModifiers(bool withAlt) {
    std::uint32_t modifiers = 0;
    if (held(VK_CONTROL)) {
        modifiers |= kGameModControl;
    }
    if (held(VK_SHIFT)) {
        modifiers |= kGameModShift;
    }
    if (withAlt && held(VK_MENU)) {
        modifiers |= kGameModAlt;
    }
    // Windows has no virtual key for either Windows key, as VK_SHIFT is for Shift, so both sides
    // are tested.
    if (held(VK_LWIN) || held(VK_RWIN)) {
        modifiers |= kGameModWin;
    }
    return modifiers;
}

}  // namespace

bool GameKeysThread::start(const GameKeysConfig& config) {
    stop();
    config_ = config;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::uint32_t code = config.codes[i];
        // The low byte is the virtual key: Ctrl + Shift + F9 is 6 × 256 + 0x78 = 0x678, which
        // leaves 0x78.
        const bool down = code != 0 && held(static_cast<int>(code & 0xFF));
        // A key already held here is marked as seen by hook and polling, so holding it across a
        // restart is not a new press.
        entries_[i] = GameKeyEntry{code, down, down, false};
    }
    wheel_ = WheelToggle{};
    wheel_.wheelDown = held(VK_MBUTTON);
    pending_.store(0);
    // Manual-reset, so a stop signalled before the thread's first wait is still seen.
    stopEvent_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stopEvent_) {
        return false;
    }
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        stopEvent_.reset();
        return false;
    }
    return true;
}

void GameKeysThread::stop() {
    if (thread_.joinable()) {
        SetEvent(stopEvent_.get());
        // Joined before the event is closed, because the worker waits on that handle.
        thread_.join();
    }
    stopEvent_.reset();
    pending_.store(0);
    hookInstalled_.store(false);
    config_.target = nullptr;
}

std::vector<QueuedKeyEvent> GameKeysThread::drainKeyEvents() {
    std::vector<QueuedKeyEvent> events;
    while (auto event = events_.pop()) {
        events.push_back(*event);
    }
    return events;
}

void GameKeysThread::raise(std::uint32_t bits) {
    // With Start pending, another Start posts nothing, while Stop posts a second message.
    if (!raisePendingBits(pending_, bits)) {
        return;
    }
    if (!PostMessageW(config_.notify, kMessageGameKeys, 0, 0)) {
        // Nobody will take the bits: let the next press post again.
        pending_.fetch_and(~bits, std::memory_order_acq_rel);
    }
}

LRESULT CALLBACK GameKeysThread::hookProcedure(int code, WPARAM wParam, LPARAM lParam) {
    GameKeysThread* self = currentThread;
    if (code != HC_ACTION || !self) {
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    const auto& info = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    HookKeyEvent event;
    event.vk = info.vkCode;
    event.scan = info.scanCode;
    event.extended = (info.flags & LLKHF_EXTENDED) != 0;
    event.down = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
    event.altFlag = (info.flags & LLKHF_ALTDOWN) != 0;
    bool watched = false;
    for (const GameKeyEntry& entry : self->entries_) {
        watched = watched || (entry.code != 0 &&
                              hookEventIsKey(entry.code, event.vk, event.scan, event.extended));
    }
    // Other keys leave before the foreground and modifier queries, which keeps ordinary typing
    // cheap.
    if (!watched) {
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    const bool foreground = GetForegroundWindow() == self->config_.target;
    const HookVerdict verdict = gameKeyHookEvent(self->entries_, event, heldModifiers(false),
                                                 foreground, self->config_.exclusive);
    // Queued before the bits are raised, so a reader woken by the message finds the event there.
    self->events_.push({static_cast<std::uint8_t>(event.vk), static_cast<std::uint8_t>(event.scan),
                        event.extended, event.down, event.altFlag, verdict.swallow,
                        static_cast<std::uint32_t>(info.time)});
    self->raise(verdict.bits);
    if (verdict.swallow) {
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void GameKeysThread::pollOnce() {
    if (config_.doubleWheel && wheel_.poll(held(VK_MBUTTON), GetTickCount()) &&
        GetForegroundWindow() == config_.target) {
        raise(kDoubleWheelBit);
    }
    std::array<bool, 4> down{};
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        down[i] = entries_[i].code != 0 && held(static_cast<int>(entries_[i].code & 0xFF));
    }
    raise(
        pollGameKeys(entries_, down, heldModifiers(true), GetForegroundWindow() == config_.target));
}

void GameKeysThread::run() {
    currentThread = this;
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, &GameKeysThread::hookProcedure,
                                   GetModuleHandleW(nullptr), 0);
    hookInstalled_.store(hook != nullptr, std::memory_order_release);
    const HANDLE stop = stopEvent_.get();
    for (;;) {
        // Without the hook polling is the only source, so it runs at the shorter interval.
        const DWORD woken = MsgWaitForMultipleObjectsEx(
            1, &stop, hook ? 24 : 10, QS_ALLINPUT | QS_POINTER | QS_TOUCH, MWMO_INPUTAVAILABLE);
        if (woken != WAIT_TIMEOUT && woken != WAIT_OBJECT_0 + 1) {
            break;  // the stop event, or a failed wait
        }
        // Low-level hooks are called through this thread's message pump.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (GetForegroundWindow() == config_.target) {
            pollOnce();
        }
    }
    if (hook) {
        UnhookWindowsHookEx(hook);
    }
    currentThread = nullptr;
}

}  // namespace zelk
