#pragma once

#include <cstdint>
#include <string_view>

#include "input/key_codes.h"

namespace zelk {

// Hints shown under the key being captured.
inline constexpr std::wstring_view kCaptureHintNotAllowed =
    L"Нажмите \\, F1–F11 или Ctrl + букву. Esc — отмена";
inline constexpr std::wstring_view kCaptureHintBusy = L"Клавиша занята. Нажмите другую или Esc";
inline constexpr std::wstring_view kCaptureHintNotSaved =
    L"Изменения действуют до выхода из программы";
// The button's value while its key is being captured.
inline constexpr std::wstring_view kCaptureButtonValue = L"Нажмите…";

// The key code of a key-down during capture, modifiers as GetKeyState reports
// them (the Windows key is never part of it).
constexpr KeyCode capturedKeyCode(std::uint32_t virtualKey, bool ctrl, bool shift, bool alt) {
    return makeKeyCode((ctrl ? kModControl : 0) | (shift ? kModShift : 0) | (alt ? kModAlt : 0),
                       virtualKey & 0xFF);
}

// What a captured key-down leads to before anything is registered.
enum class CaptureKeyOutcome {
    Ignored,     // an auto-repeat
    NotAllowed,  // show kCaptureHintNotAllowed, keep capturing
    TryKey,      // store it and register the keys
};
CaptureKeyOutcome captureKeyOutcome(KeyCode code, bool autoRepeat);

// The hint after the captured key registered: empty when both keys were
// written to the hotkeys file, kCaptureHintNotSaved otherwise (no file, or a
// write failed). A key that did not register gets kCaptureHintBusy.
std::wstring_view captureResultHint(bool registered, bool fileKnown, bool startWritten,
                                    bool stopWritten);

}  // namespace zelk
