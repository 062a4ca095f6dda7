#pragma once

#include <cstdint>
#include <string>

#include "base/platform_types.h"
#include "engine/session/session.h"
#include "engine/session/settings.h"
#include "settings/app_settings.h"

namespace zelk {

// What a recording started from the program captures, beside the stored
// settings: the monitor, the folder and the game in front, if any.
struct RecordingTarget {
    Rect monitor;
    std::wstring folder;
    WindowHandle gameWindow = nullptr;  // the window of a game recording
    std::uint32_t gameWindowPid = 0;    // its process when it was chosen
    std::uint32_t gamePid = 0;          // the game in front, for the present-rate trace
};

// The settings copied into the session thread: the quality preset's rule
// applied to the stored choice, the switches and the target.
Settings recordingSettings(const AppSettings& stored, const std::wstring& ffmpegPath,
                           const RecordingTarget& target);

// Readies the session for a start from the program: the settings for the
// thread, and the session reset so that nothing of the previous recording
// (its file, its message, the route its MP4 took) reaches this one.
Settings beginRecording(Session& session, const AppSettings& stored, const std::wstring& ffmpegPath,
                        const RecordingTarget& target, WindowHandle notifyWindow);

}  // namespace zelk
