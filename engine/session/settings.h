#pragma once

#include <cstdint>
#include <string>

#include "base/platform_types.h"

namespace zelk {

// The recording settings, copied into a recording or replay thread at its
// start so that later changes in the UI never reach a running recording.
struct Settings {
    bool eco = false;
    bool adaptive = true;
    std::uint32_t gamePid = 0;
    std::wstring ffmpegPath;
    Rect monitorRect;
    WindowHandle gameWindow = nullptr;
    std::uint32_t gameWindowPid = 0;
    std::wstring saveFolder;
    std::int32_t height = 1080;
    std::int32_t fps = 30;
    bool sound = true;
    bool mic = false;
    bool cursor = true;
    bool avi = false;
    bool compatibleCapture = false;
    bool hardware = false;
    bool mask = false;
};

// Fields derived from a quality preset (0…3) and the Eco switch.
void applyQualityPreset(Settings& settings, int preset, bool eco, bool compatibleCapture);

}  // namespace zelk
