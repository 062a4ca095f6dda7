/*
 * Combines the stored settings with a recording's target into the Settings a session runs with.
 * beginRecording() resets the session with them and returns the same values to its caller.
 */
#include "app/recording_start.h"

namespace zelk {

Settings recordingSettings(const AppSettings& stored, const std::wstring& ffmpegPath,
                           const RecordingTarget& target) {
    Settings settings;
    // The preset is applied first, so for any field that it and the lines below both set, the
    // later assignment wins. Keep this order when adding a field.
    applyQualityPreset(settings, stored.quality, stored.eco, stored.compatibleCapture);
    settings.adaptive = stored.adaptive;
    settings.ffmpegPath = ffmpegPath;
    settings.monitorRect = target.monitor;
    settings.saveFolder = target.folder;
    settings.gameWindow = target.gameWindow;
    settings.gameWindowPid = target.gameWindowPid;
    settings.gamePid = target.gamePid;
    settings.sound = stored.sound;
    settings.mic = stored.mic;
    settings.cursor = stored.cursor;
    settings.hardware = stored.hardware;
    settings.mask = stored.mask;
    return settings;
}

Settings beginRecording(Session& session, const AppSettings& stored, const std::wstring& ffmpegPath,
                        const RecordingTarget& target, WindowHandle notifyWindow) {
    const Settings settings = recordingSettings(stored, ffmpegPath, target);
    session.reset(settings, notifyWindow);
    return settings;
}

}  // namespace zelk
