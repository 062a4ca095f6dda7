#pragma once

namespace zelk {

// The panel's buttons by their control ids (the child windows' ids and the
// WM_COMMAND ids of the main window).
enum class PanelButton : int {
    None = 0,
    Monitor = 1,
    Quality = 2,
    Sound = 3,
    Microphone = 4,
    Cursor = 5,
    Autostart = 6,
    OpenFolder = 7,
    ChangeFolder = 8,
    StartKey = 9,
    StopKey = 10,
    Record = 11,
    Game = 12,
    OpenVideo = 13,
    Exit = 14,
    Update = 15,
    Gallery = 16,
    Replay = 17,
    Settings = 18,
    QuickPanel = 19,
};

constexpr int controlId(PanelButton button) {
    return static_cast<int>(button);
}

// The rows on the card (monitor to folder change), painted as one card.
constexpr bool isCardButton(PanelButton button) {
    return button >= PanelButton::Monitor && button <= PanelButton::ChangeFolder;
}

// The four switches of the card.
constexpr bool isSwitchButton(PanelButton button) {
    return button >= PanelButton::Sound && button <= PanelButton::Autostart;
}

}  // namespace zelk
