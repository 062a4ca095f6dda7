#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "input/game_keys_rules.h"
#include "input/key_codes.h"
#include "input/key_detection.h"
#include "ui/panel_buttons.h"

namespace zelk {

// What the global keys need from the controller.
class HotkeysHost {
public:
    virtual ~HotkeysHost() = default;
    // Not exiting, no menu or box of the program open and the main window
    // enabled (the key capture is the hotkeys' own).
    virtual bool keysAllowed() = 0;
    // A detected key action: kHotkeyIdStart … kHotkeyIdFallback, or
    // kHotkeyIdReplaySave.
    virtual void keyAction(int action) = 0;
    // The in-game path of raw input, which goes first while a game is in
    // front: its key action, or 0.
    virtual int inGameKeyAction(const RawKeyEvent& event, std::uint32_t modifiers) = 0;
};

// The key's name as the panel, the tray and the hints show it.
std::wstring keyDisplayName(KeyCode code);

// The global keys: the Start and Stop keys from the hotkeys file, their
// registration with the fallback and the quick-panel key, the three
// detectors (hotkey messages, raw input, polling) that share one press
// record per key, and the capture of a new Start or Stop key.
class Hotkeys {
public:
    Hotkeys(HWND mainWindow, HotkeysHost& host) : window_(mainWindow), host_(host) {}
    Hotkeys(const Hotkeys&) = delete;
    Hotkeys& operator=(const Hotkeys&) = delete;

    // Reads the keys from the hotkeys file in the local application data
    // folder "Zelk" (made when missing); the defaults without it.
    void loadKeys();
    // Registers Start, Stop and the fallback (and once the quick-panel key).
    void registerAll();
    void unregisterAll();
    // Raw keyboard input for the main window; the polling period follows it.
    void registerRawInput();
    void unregisterRawInput();

    void onHotkey(std::uintptr_t id, std::intptr_t lParam);
    // WM_INPUT: the keyboard event it carries goes to onRawKey.
    void onRawInput(std::intptr_t input);
    // One raw keyboard event: the in-game path first, then the keys' own.
    void onRawKey(const RawKeyEvent& event);
    void poll();

    // The Start or Stop field asks for a key; the same field again cancels.
    void startCapture(PanelButton field);
    // Ends a capture and registers the keys again (nothing without one).
    void cancelCapture();
    void evaluateCapturedKey(unsigned virtualKey);

    PanelButton capture() const { return capture_; }
    bool capturing() const { return capture_ != PanelButton::None; }
    const std::wstring& captureHint() const { return captureHint_; }
    KeyCode startKey() const { return startKey_; }
    KeyCode stopKey() const { return stopKey_; }
    bool startRegistered() const { return startRegistered_; }
    bool stopRegistered() const { return stopRegistered_; }
    bool fallbackRegistered() const { return fallbackRegistered_; }
    KeyCode quickKey() const { return quickKey_; }
    const std::wstring& quickKeyLabel() const { return quickKeyLabel_; }
    bool rawInputRegistered() const { return rawInputRegistered_; }
    // The keys and registrations the in-game keys watch.
    GameKeyBindings gameKeyBindings() const;
    // The press records of the detectors, which the in-game keys fire too.
    KeyDetectionState& pressRecords() { return detection_; }

private:
    bool registerKey(int id, KeyCode code);
    WatchedKeys watchedKeys() const;
    bool keysAccepted();
    void registerQuickKey();
    void unregisterStartStopKeys();
    void dispatch(int action);
    void finishCapture();

    HWND window_;
    HotkeysHost& host_;
    std::wstring hotkeysFile_;  // empty when the folder is unknown
    KeyCode startKey_ = kDefaultKey;
    KeyCode stopKey_ = kDefaultKey;
    bool startRegistered_ = false;
    bool stopRegistered_ = false;
    bool fallbackRegistered_ = false;
    KeyCode quickKey_ = 0;
    bool quickKeyTried_ = false;
    std::wstring quickKeyLabel_;
    bool rawInputRegistered_ = false;
    KeyDetectionState detection_;
    PanelButton capture_ = PanelButton::None;
    std::wstring captureHint_;
};

}  // namespace zelk
