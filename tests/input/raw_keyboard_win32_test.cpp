/*
 * Registers a hidden window for raw keyboard input, injects one press and one release, and checks
 * the events read from the WM_INPUT messages. The window procedure runs inside DispatchMessageW
 * and hands its results to the test through gEvents. The window must exist before the registration
 * names it as target, and the registration must be in place before the keys are sent.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "input/raw_keyboard_win32.h"

namespace zelk {
namespace {

std::vector<RawKeyEvent> gEvents;

LRESULT CALLBACK rawInputWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INPUT) {
        if (const auto event = readRawKeyboard(reinterpret_cast<HRAWINPUT>(lParam))) {
            gEvents.push_back(*event);
        }
    }
    // WM_INPUT is passed on as well, since DefWindowProcW does the system's cleanup for that
    // message.
    return DefWindowProcW(window, message, wParam, lParam);
}

// Destroys the window on every way out of the test, including the early returns of ASSERT and
// GTEST_SKIP.
struct WindowOwner {
    HWND window = nullptr;
    ~WindowOwner() {
        if (window) {
            DestroyWindow(window);
        }
    }
};

void sendKey(WORD vk, WORD scan, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = scan;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ASSERT_EQ(SendInput(1, &input, sizeof(input)), 1u);
}

// Raw keyboard input received in the background reads as key events with
// their scan codes.
TEST(RawKeyboardWin32, ReadsInjectedKeysInTheBackground) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = rawInputWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ZelkRawInputTest";
    RegisterClassW(&windowClass);
    WindowOwner owner;
    owner.window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                   nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(owner.window, nullptr);
    // RIDEV_INPUTSINK delivers input even while the window is not in the foreground, and it needs
    // an explicit target window.
    RAWINPUTDEVICE device{0x01, 0x06, RIDEV_INPUTSINK, owner.window};  // generic keyboard
    ASSERT_TRUE(RegisterRawInputDevices(&device, 1, sizeof(device)));

    gEvents.clear();
    sendKey(VK_F13, 0x64, false);
    sendKey(VK_F13, 0x64, true);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (gEvents.size() < 2 && std::chrono::steady_clock::now() < limit) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // RIDEV_REMOVE requires a null target. Unregistering comes before the checks, because they can
    // return early.
    device.dwFlags = RIDEV_REMOVE;
    device.hwndTarget = nullptr;
    RegisterRawInputDevices(&device, 1, sizeof(device));
    if (gEvents.empty()) {
        GTEST_SKIP() << "no raw keyboard input for injected keys on this system";
    }
    // With a single event the loop above runs to its limit and this fails; only a complete absence
    // of events counts as a skip.
    ASSERT_EQ(gEvents.size(), 2u);
    EXPECT_EQ(gEvents[0].virtualKey, static_cast<std::uint32_t>(VK_F13));
    EXPECT_FALSE(gEvents[0].keyUp);
    EXPECT_TRUE(gEvents[1].keyUp);
}

}  // namespace
}  // namespace zelk
