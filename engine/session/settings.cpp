/*
 * Turns a quality preset and the Eco switch into height, frame rate, AVI choice and capture mode.
 */
#include "engine/session/settings.h"

namespace zelk {

void applyQualityPreset(Settings& settings, int preset, bool eco, bool compatibleCapture) {
    switch (preset) {
        case 1:
            settings.height = 720;
            settings.fps = 30;
            break;
        case 2:
            settings.height = 720;
            settings.fps = 15;
            break;
        case 3:
            settings.height = 720;
            settings.fps = 15;
            break;
        default:
            settings.height = 1080;
            settings.fps = 30;
            break;
    }
    settings.avi = preset == 3;
    settings.eco = eco;
    // Runs after the switch so that Eco replaces the preset's size and rate but not its AVI
    // choice: preset 3 with Eco gives 540 at 15 fps, still AVI.
    if (eco) {
        settings.height = 540;
        settings.fps = 15;
    }
    settings.compatibleCapture = compatibleCapture || eco;
}

}  // namespace zelk
