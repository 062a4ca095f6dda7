#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/app_state.h"

namespace zelk {

// The shell keeps 127 characters of a tooltip and its terminator.
constexpr std::size_t kTrayTooltipLength = 127;

struct TrayTooltipInputs {
    AppState state = AppState::Idle;
    bool gameWait = false;
    bool haveSavedRecording = false;
    std::int64_t elapsedSeconds = 0;
    bool startRegistered = false;
    bool stopRegistered = false;
    std::wstring startKeyName;
    std::wstring stopKeyName;
};

// "Зелк — " and the state line; while recording the elapsed time and the
// Stop key, while idle the Start key (each only when registered).
std::wstring trayTooltip(const TrayTooltipInputs& inputs);

}  // namespace zelk
