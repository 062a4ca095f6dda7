/*
 * Injects key presses into the live Windows session and checks that KeyboardStateWin32 reports
 * them. Injection takes effect with a delay, so each change goes through sendKey() and is then
 * awaited with waitHeld() before anything is read. The session's keyboard is shared, so each press
 * is paired with a release.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "input/key_codes.h"
#include "input/keyboard_state_win32.h"

namespace zelk {
namespace {

void sendKey(WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    // A failed ASSERT here leaves only this helper; the calling test runs on.
    ASSERT_EQ(SendInput(1, &input, sizeof(input)), 1u);
}

// Waits until the key state reads as expected, up to a generous limit.
bool waitHeld(const KeyboardState& keyboard, std::uint32_t vk, bool held) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < limit) {
        MSG message;
        // Pending messages of this thread are drained on each round, so the queue keeps moving
        // while the state is polled.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        if (keyboard.isHeld(vk) == held) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Synthesized key presses reach the key state that polling reads.
TEST(KeyboardStateWin32, SeesInjectedKeysAndModifiers) {
    const KeyboardStateWin32 keyboard;
    sendKey(VK_F13, false);
    EXPECT_TRUE(waitHeld(keyboard, VK_F13, true));
    sendKey(VK_F13, true);
    EXPECT_TRUE(waitHeld(keyboard, VK_F13, false));

    sendKey(VK_CONTROL, false);
    sendKey(VK_SHIFT, false);
    // Control was sent before Shift, so once Shift reads as held, Control has been handled too.
    ASSERT_TRUE(waitHeld(keyboard, VK_SHIFT, true));
    // An exact match: another modifier held on the machine, such as Alt, would fail it.
    EXPECT_EQ(keyboard.currentModifiers(), kModControl | kModShift);
    sendKey(VK_SHIFT, true);
    sendKey(VK_CONTROL, true);
    ASSERT_TRUE(waitHeld(keyboard, VK_CONTROL, false));
    EXPECT_EQ(keyboard.currentModifiers() & (kModControl | kModShift), 0u);
}

}  // namespace
}  // namespace zelk
