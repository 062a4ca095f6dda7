#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/platform_types.h"
#include "engine/capture/monitors.h"
#include "ui/app_state.h"
#include "ui/panel_buttons.h"

namespace zelk {

constexpr int kPanelWidth = 466;
constexpr int kPanelHeight = 684;

// A logical value in pixels: v × scale rounded half away from zero.
int scaled(double value, float scale);
// min(DPI / 96, (work height − 80) / 684, (work width − 32) / 466).
float computeUiScale(int dpiX, int workWidth, int workHeight);
// The main window moved to a monitor of another DPI: its frame of the given
// size at the place the system suggests, kept inside that monitor's work
// area (the panel may have come out smaller than the system scaled it).
Rect panelFrameAt(const Rect& suggested, int frameWidth, int frameHeight, const Rect& work);

struct ButtonPlace {
    PanelButton id;
    int x;
    int y;
    int width;
    int height;
};
// The 19 buttons in creation (and tab) order, at their initial places.
const std::vector<ButtonPlace>& panelButtons();

// One entry of the monitor list.
struct MonitorEntry {
    Rect rect;
    std::wstring label;
    std::wstring deviceName;
};
// Labels the monitors ("Основной  ·  1920 × 1080", "Экран 2  ·  …" with two
// or more); `monitors` comes primary first.
std::vector<MonitorEntry> monitorEntries(const std::vector<MonitorInfo>& monitors);
// Index of the entry named `deviceName`, else 0 with found = false.
std::size_t findMonitor(const std::vector<MonitorEntry>& entries, const std::wstring& deviceName,
                        bool& found);
// The monitor menu's choice: `chosen` counts in the list the menu showed
// (`shown`), and a display change handled inside the menu's loop may have
// rebuilt the list since. The chosen monitor's index in `now`; none when it
// is gone or `chosen` lies outside the shown list.
std::optional<std::size_t> menuMonitorChoice(const std::vector<MonitorEntry>& shown,
                                             std::size_t chosen,
                                             const std::vector<MonitorEntry>& now);

// Everything the panel reads from the controller and the other subsystems.
struct PanelView {
    AppState state = AppState::Idle;
    bool exiting = false;
    bool haveSavedRecording = false;
    std::int64_t lastDurationSeconds = 0;
    bool gameWait = false;
    bool autoRecord = false;
    bool recordingGame = false;  // recordGameWindow set
    PanelButton keyCapture = PanelButton::None;  // StartKey or StopKey while capturing
    std::wstring keyCaptureHint;
    std::wstring startKeyName;
    std::wstring stopKeyName;
    bool keysEqual = true;
    bool startRegistered = false;
    bool stopRegistered = false;
    bool fallbackRegistered = false;
    std::wstring quickKeyLabel;
    bool gameShortcuts = true;
    bool exclusiveGameKey = true;
    bool eco = false;
    int quality = 0;
    bool sound = true;
    bool mic = false;
    bool cursor = true;
    bool autostart = false;
    bool soundMuted = false;  // during this recording
    bool micMuted = false;
    std::wstring monitorLabel;  // empty when there is no monitor
    std::wstring recordingsFolder;
    bool replayRuns = false;
    bool exportRuns = false;
    bool updateJobRuns = false;
    bool updateDownloading = false;
    bool updateAvailable = false;
    bool dark = false;
    PanelButton hover = PanelButton::None;  // the button under the pointer
};

std::wstring panelButtonLabel(const PanelView& view, PanelButton id);
std::wstring panelButtonValue(const PanelView& view, PanelButton id);
bool panelSwitchOn(const PanelView& view, PanelButton id);
// The window text of a button: label, then a space and the value when any.
std::wstring panelButtonText(const PanelView& view, PanelButton id);
bool panelButtonEnabled(const PanelView& view, PanelButton id);

// The moving buttons of the record row.
struct RecordRow {
    ButtonPlace record;
    ButtonPlace game;
    bool showGame = false;
    bool showOpenVideo = false;
};
RecordRow recordRow(const PanelView& view);

struct HintLine {
    std::wstring text;
    bool accent = false;  // themeAccent instead of themeSubtext
};
HintLine hintLine(const PanelView& view);

// The key chip of the Start and Stop fields, in logical units.
struct KeyChip {
    int x;
    int width;
    float textSize;
};
KeyChip keyChip(int fieldWidth, const std::wstring& value);

// The knob's x of a switch of logical width w at progress p (0…1).
int switchKnobX(int width, bool on, float progress);

}  // namespace zelk
