#include <windows.h>

#include "app/app_context.h"
#include "app/controller_win32.h"
#include "app/later_hooks.h"
#include "app/replay_bar_win32.h"
#include "input/key_capture.h"
#include "input/key_codes.h"
#include "input/key_detection.h"
#include "input/key_names_win32.h"
#include "input/keyboard_state_win32.h"
#include "input/raw_keyboard_win32.h"
#include "settings/hotkeys_file.h"

// The global keys: registration, the three detectors that share one press
// record per key, and the capture of a new Start or Stop key.
namespace zelk::hooks {

namespace {

KeyDetectionState detection;
KeyCode quickKey = 0;
bool quickKeyTried = false;

HWND mainWindow() {
    return static_cast<HWND>(app().mainWindow);
}

bool registerKey(int id, KeyCode code) {
    return RegisterHotKey(mainWindow(), id, modifiersOf(code) | MOD_NOREPEAT, virtualKeyOf(code)) !=
           0;
}

WatchedKeys watchedKeys() {
    const AppContext& ctx = app();
    WatchedKeys keys;
    keys.startKey = ctx.startKey;
    keys.stopKey = ctx.stopKey;
    keys.quickKey = quickKey;
    keys.startRegistered = ctx.startRegistered;
    keys.stopRegistered = ctx.stopRegistered;
    keys.fallbackRegistered = ctx.fallbackRegistered;
    return keys;
}

bool keysAccepted() {
    const AppContext& ctx = app();
    return !ctx.exiting && ctx.keyCapture == PanelButton::None && !ctx.modalOpen &&
           IsWindowEnabled(mainWindow()) != FALSE;
}

// The quick-panel key is registered once, at start-up: the first of the
// three choices that no other program holds.
void registerQuickKey() {
    quickKeyTried = true;
    for (const QuickKeyChoice& choice : kQuickKeyChoices) {
        if (registerKey(kHotkeyIdQuick, choice.code)) {
            quickKey = choice.code;
            app().quickKeyLabel = choice.label;
            return;
        }
    }
    app().quickKeyLabel.clear();
}

// Ids 104, 101 and 102 as registered; the quick key stays.
void unregisterStartStopKeys() {
    AppContext& ctx = app();
    if (ctx.fallbackRegistered) {
        UnregisterHotKey(mainWindow(), kHotkeyIdFallback);
    }
    if (ctx.startRegistered) {
        UnregisterHotKey(mainWindow(), kHotkeyIdStart);
    }
    if (ctx.stopRegistered && ctx.stopKey != ctx.startKey) {
        UnregisterHotKey(mainWindow(), kHotkeyIdStop);
    }
    ctx.startRegistered = ctx.stopRegistered = ctx.fallbackRegistered = false;
}

void dispatch(int action) {
    if (action >= kHotkeyIdStart && action <= kHotkeyIdFallback) {
        dispatchKeyAction(action);
    }
}

void finishCapture() {
    AppContext& ctx = app();
    ctx.keyCapture = PanelButton::None;
    if (ctx.hotkeysFile.empty()) {
        ctx.keyCaptureHint = kCaptureHintNotSaved;
        return;
    }
    const bool written = writeHotkeysFile(ctx.hotkeysFile, {ctx.startKey, ctx.stopKey});
    ctx.keyCaptureHint = captureResultHint(true, true, written, written);
}

}  // namespace

void registerHotkeys() {
    AppContext& ctx = app();
    if (!quickKeyTried) {
        registerQuickKey();
    }
    ctx.startRegistered = registerKey(kHotkeyIdStart, ctx.startKey);
    ctx.stopRegistered =
        ctx.stopKey == ctx.startKey ? ctx.startRegistered : registerKey(kHotkeyIdStop, ctx.stopKey);
    ctx.fallbackRegistered = ctx.startKey != kFallbackKey && ctx.stopKey != kFallbackKey &&
                             registerKey(kHotkeyIdFallback, kFallbackKey);
    // A key held while it is registered does not fire until pressed again.
    resetKeyDetection(detection, watchedKeys(), KeyboardStateWin32());
}

void unregisterHotkeys() {
    unregisterStartStopKeys();
    if (quickKey != 0) {
        UnregisterHotKey(mainWindow(), kHotkeyIdQuick);
        quickKey = 0;
    }
}

bool registerRawInput() {
    RAWINPUTDEVICE device{};
    device.usUsagePage = 0x01;  // generic desktop
    device.usUsage = 0x06;      // keyboard
    device.dwFlags = RIDEV_INPUTSINK;
    device.hwndTarget = mainWindow();
    return RegisterRawInputDevices(&device, 1, sizeof(device)) != FALSE;
}

void unregisterRawInput() {
    RAWINPUTDEVICE device{};
    device.usUsagePage = 0x01;
    device.usUsage = 0x06;
    device.dwFlags = RIDEV_REMOVE;
    device.hwndTarget = nullptr;
    RegisterRawInputDevices(&device, 1, sizeof(device));
}

void onHotkey(std::uintptr_t id, std::intptr_t lParam) {
    const int action =
        detectFromHotkeyMessage(detection, watchedKeys(), keysAccepted(), static_cast<int>(id),
                                static_cast<std::uint32_t>(lParam), GetTickCount());
    // The replay save key (105) is registered only while the buffer runs.
    if (action == kHotkeyIdReplaySave) {
        requestReplaySave();
        return;
    }
    dispatch(action);
}

void onRawInput(std::intptr_t input) {
    const std::optional<RawKeyEvent> event = readRawKeyboard(reinterpret_cast<HRAWINPUT>(input));
    if (!event) {
        return;
    }
    const KeyboardStateWin32 keyboard;
    dispatch(detectFromRawInput(detection, watchedKeys(), keysAccepted(),
                                app().keyCapture != PanelButton::None, *event,
                                keyboard.currentModifiers(), GetTickCount()));
}

void pollKeys() {
    const KeyboardStateWin32 keyboard;
    dispatch(detectFromPolling(detection, watchedKeys(), keysAccepted(),
                               app().keyCapture != PanelButton::None, keyboard, GetTickCount()));
    if (app().gameWait()) {
        stepGameWait();
    }
}

void startKeyCapture(PanelButton id) {
    AppContext& ctx = app();
    if (ctx.keyCapture == id) {
        cancelKeyCapture();
        return;
    }
    if (ctx.keyCapture == PanelButton::None) {
        unregisterStartStopKeys();
    }
    ctx.keyCapture = id;
    ctx.keyCaptureHint.clear();
}

void cancelKeyCapture() {
    AppContext& ctx = app();
    if (ctx.keyCapture == PanelButton::None) {
        return;
    }
    ctx.keyCapture = PanelButton::None;
    ctx.keyCaptureHint.clear();
    unregisterStartStopKeys();
    registerHotkeys();
}

void evaluateCapturedKey(unsigned virtualKey) {
    AppContext& ctx = app();
    if (ctx.keyCapture != PanelButton::StartKey && ctx.keyCapture != PanelButton::StopKey) {
        return;
    }
    const KeyCode code = capturedKeyCode(virtualKey, GetKeyState(VK_CONTROL) < 0,
                                         GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_MENU) < 0);
    const CaptureKeyOutcome outcome = captureKeyOutcome(code, false);
    if (outcome == CaptureKeyOutcome::Ignored) {
        return;
    }
    if (outcome == CaptureKeyOutcome::NotAllowed) {
        ctx.keyCaptureHint = kCaptureHintNotAllowed;
        return;
    }
    const bool capturingStart = ctx.keyCapture == PanelButton::StartKey;
    std::uint32_t& key = capturingStart ? ctx.startKey : ctx.stopKey;
    const std::uint32_t old = key;
    key = code;
    registerHotkeys();
    if (capturingStart ? ctx.startRegistered : ctx.stopRegistered) {
        finishCapture();
        return;
    }
    // Another program holds the key: nothing stays registered while the
    // user picks another one.
    unregisterStartStopKeys();
    key = old;
    ctx.keyCaptureHint = kCaptureHintBusy;
}

std::wstring keyName(std::uint32_t code) {
    static const SystemKeyNamesWin32 systemNames;
    return zelk::keyName(code, systemNames);
}

}  // namespace zelk::hooks
