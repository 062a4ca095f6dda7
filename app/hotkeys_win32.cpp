/*
 * Owns the Start, Stop, fallback and quick-panel keys: loads them, registers them with Windows,
 * lets the user capture new ones and turns presses into actions. A press can arrive as a hotkey
 * message, as raw input or through polling; the three paths share detection_, and what they find
 * goes on to host_.keyAction(). registerAll() works from startKey_ and stopKey_, so these must be
 * set before it runs. During a capture, Start, Stop and the fallback are unregistered.
 */
#include "app/hotkeys_win32.h"

#include "base/known_folder_win32.h"
#include "input/game_key_presses.h"
#include "input/key_capture.h"
#include "input/key_names_win32.h"
#include "input/keyboard_state_win32.h"
#include "input/raw_keyboard_win32.h"
#include "settings/hotkeys_file.h"

namespace zelk {

std::wstring keyDisplayName(KeyCode code) {
    // Static, so the name source is built once, at the first call, and then reused.
    static const SystemKeyNamesWin32 systemNames;
    return keyName(code, systemNames);
}

void Hotkeys::loadKeys() {
    const std::wstring localData = knownFolderPath(FOLDERID_LocalAppData, 0);
    // Without the folder hotkeysFile_ stays empty and the keys keep the values they had;
    // finishCapture() then tells the user that a new key was not saved.
    if (localData.empty()) {
        return;
    }
    const std::wstring dataFolder = localData + L"\\Zelk";
    // An existing folder makes the call fail with ERROR_ALREADY_EXISTS, which is the normal case
    // once the folder has been made.
    if (CreateDirectoryW(dataFolder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
        hotkeysFile_ = dataFolder + L"\\" + kHotkeysFileName;
        const StoredHotkeys keys = readHotkeysFile(hotkeysFile_);
        startKey_ = keyFromHotkeysFile(keys.start);
        stopKey_ = keyFromHotkeysFile(keys.stop);
    }
}

bool Hotkeys::registerKey(int id, KeyCode code) {
    // MOD_NOREPEAT keeps the keyboard's auto-repeat from sending further hotkey messages while the
    // key is held.
    return RegisterHotKey(window_, id, modifiersOf(code) | MOD_NOREPEAT, virtualKeyOf(code)) != 0;
}

WatchedKeys Hotkeys::watchedKeys() const {
    return watchedKeysOf(gameKeyBindings());
}

bool Hotkeys::keysAccepted() {
    return !capturing() && host_.keysAllowed();
}

// The quick-panel key is registered once, at start-up: the first of the
// three choices that no other program holds.
void Hotkeys::registerQuickKey() {
    // Set before the loop, so the choices are not tried again by a later registerAll(), even when
    // all of them were taken.
    quickKeyTried_ = true;
    for (const QuickKeyChoice& choice : kQuickKeyChoices) {
        if (registerKey(kHotkeyIdQuick, choice.code)) {
            quickKey_ = choice.code;
            quickKeyLabel_ = choice.label;
            return;
        }
    }
    quickKeyLabel_.clear();
}

// Start, Stop and the fallback as registered; the quick key stays.
void Hotkeys::unregisterStartStopKeys() {
    if (fallbackRegistered_) {
        UnregisterHotKey(window_, kHotkeyIdFallback);
    }
    if (startRegistered_) {
        UnregisterHotKey(window_, kHotkeyIdStart);
    }
    // When both keys are the same, just the Start id was registered and stopRegistered_ is a copy
    // of its result, so there is no Stop id to remove.
    if (stopRegistered_ && stopKey_ != startKey_) {
        UnregisterHotKey(window_, kHotkeyIdStop);
    }
    startRegistered_ = stopRegistered_ = fallbackRegistered_ = false;
}

void Hotkeys::dispatch(int action) {
    // Detectors answer 0 when nothing fired; the range test drops that.
    if (action >= kHotkeyIdStart && action <= kHotkeyIdFallback) {
        host_.keyAction(action);
    }
}

void Hotkeys::finishCapture() {
    // The capture ends here whether or not the file can be written: the new key is already
    // registered and works for this run, and the hint tells how the saving went.
    capture_ = PanelButton::None;
    if (hotkeysFile_.empty()) {
        captureHint_ = kCaptureHintNotSaved;
        return;
    }
    const bool written = writeHotkeysFile(hotkeysFile_, {startKey_, stopKey_});
    captureHint_ = captureResultHint(true, true, written, written);
}

void Hotkeys::registerAll() {
    if (!quickKeyTried_) {
        registerQuickKey();
    }
    startRegistered_ = registerKey(kHotkeyIdStart, startKey_);
    // Windows refuses a combination that is already registered, so a Stop key equal to Start is
    // not registered again but takes over Start's result.
    stopRegistered_ =
        stopKey_ == startKey_ ? startRegistered_ : registerKey(kHotkeyIdStop, stopKey_);
    // The fallback is left out when the user has chosen that very key for Start or Stop, as the
    // two registrations would collide.
    fallbackRegistered_ = startKey_ != kFallbackKey && stopKey_ != kFallbackKey &&
                          registerKey(kHotkeyIdFallback, kFallbackKey);
    // A key held while it is registered does not fire until pressed again.
    resetKeyDetection(detection_, watchedKeys(), KeyboardStateWin32());
}

void Hotkeys::unregisterAll() {
    unregisterStartStopKeys();
    if (quickKey_ != 0) {
        UnregisterHotKey(window_, kHotkeyIdQuick);
        quickKey_ = 0;
    }
}

void Hotkeys::registerRawInput() {
    RAWINPUTDEVICE device{};
    device.usUsagePage = 0x01;  // generic desktop
    device.usUsage = 0x06;      // keyboard
    // RIDEV_INPUTSINK delivers the keys while another program is in front, and it requires a
    // target window.
    device.dwFlags = RIDEV_INPUTSINK;
    device.hwndTarget = window_;
    rawInputRegistered_ = RegisterRawInputDevices(&device, 1, sizeof(device)) != FALSE;
}

void Hotkeys::unregisterRawInput() {
    if (!rawInputRegistered_) {
        return;
    }
    RAWINPUTDEVICE device{};
    device.usUsagePage = 0x01;
    device.usUsage = 0x06;
    device.dwFlags = RIDEV_REMOVE;
    // RIDEV_REMOVE requires a null target; with a window here the call would fail.
    device.hwndTarget = nullptr;
    RegisterRawInputDevices(&device, 1, sizeof(device));
}

void Hotkeys::onHotkey(std::uintptr_t id, std::intptr_t lParam) {
    const int action =
        detectFromHotkeyMessage(detection_, watchedKeys(), keysAccepted(), static_cast<int>(id),
                                static_cast<std::uint32_t>(lParam), GetTickCount());
    // The replay save key is registered only while the buffer runs.
    if (action == kHotkeyIdReplaySave) {
        host_.keyAction(action);
        return;
    }
    dispatch(action);
}

GameKeyBindings Hotkeys::gameKeyBindings() const {
    GameKeyBindings bindings;
    bindings.start = startKey_;
    bindings.stop = stopKey_;
    bindings.startRegistered = startRegistered_;
    bindings.stopRegistered = stopRegistered_;
    bindings.quickKey = quickKey_;
    bindings.fallbackRegistered = fallbackRegistered_;
    return bindings;
}

void Hotkeys::onRawInput(std::intptr_t input) {
    if (const std::optional<RawKeyEvent> event =
            readRawKeyboard(reinterpret_cast<HRAWINPUT>(input))) {
        onRawKey(*event);
    }
}

void Hotkeys::onRawKey(const RawKeyEvent& event) {
    const KeyboardStateWin32 keyboard;
    const std::uint32_t current = keyboard.currentModifiers();
    // Modifiers tracked from raw input are joined with those held now, so one that either source
    // knows of counts.
    const int inGame = host_.inGameKeyAction(event, detection_.rawModifiers | current);
    // The keys' own detection runs as well: it tracks the modifiers and sees
    // the in-game press in the shared record, so it does not fire it again.
    const int own = detectFromRawInput(detection_, watchedKeys(), keysAccepted(), capturing(),
                                       event, current, GetTickCount());
    dispatch(inGame != 0 ? inGame : own);
}

void Hotkeys::poll() {
    const KeyboardStateWin32 keyboard;
    dispatch(detectFromPolling(detection_, watchedKeys(), keysAccepted(), capturing(), keyboard,
                               GetTickCount()));
}

// A second press on the same field cancels the capture. Moving from one field to the other keeps
// it open, and the keys are already unregistered then. They have to be, because Windows would turn
// a press of a registered key into a hotkey message and the capture would not see it as a key.
void Hotkeys::startCapture(PanelButton field) {
    if (capture_ == field) {
        cancelCapture();
        return;
    }
    if (!capturing()) {
        unregisterStartStopKeys();
    }
    capture_ = field;
    captureHint_.clear();
}

void Hotkeys::cancelCapture() {
    if (!capturing()) {
        return;
    }
    capture_ = PanelButton::None;
    captureHint_.clear();
    // registerAll() overwrites the registered flags, so whatever is still registered is removed
    // first.
    unregisterStartStopKeys();
    registerAll();
}

void Hotkeys::evaluateCapturedKey(unsigned virtualKey) {
    if (capture_ != PanelButton::StartKey && capture_ != PanelButton::StopKey) {
        return;
    }
    // A negative GetKeyState value means that the key is down.
    const KeyCode code = capturedKeyCode(virtualKey, GetKeyState(VK_CONTROL) < 0,
                                         GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_MENU) < 0);
    const CaptureKeyOutcome outcome = captureKeyOutcome(code, false);
    // The capture stays open and the hint stays as it was, so the user can go on to press another
    // key.
    if (outcome == CaptureKeyOutcome::Ignored) {
        return;
    }
    if (outcome == CaptureKeyOutcome::NotAllowed) {
        captureHint_ = kCaptureHintNotAllowed;
        return;
    }
    const bool capturingStart = capture_ == PanelButton::StartKey;
    KeyCode& key = capturingStart ? startKey_ : stopKey_;
    const KeyCode old = key;
    key = code;
    // The new key is put into the member first because registerAll() reads it from there.
    // Registering is also the test of whether the key is free.
    registerAll();
    if (capturingStart ? startRegistered_ : stopRegistered_) {
        finishCapture();
        return;
    }
    // Another program holds the key: nothing stays registered while the
    // user picks another one.
    unregisterStartStopKeys();
    // The capture stays open with the old key back in place, so cancelCapture() can register that
    // key again.
    key = old;
    captureHint_ = kCaptureHintBusy;
}

}  // namespace zelk
