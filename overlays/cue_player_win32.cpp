/*
 * Plays WAV images asynchronously through winmm; an empty image is refused, so its data pointer
 * never reaches PlaySoundW.
 */
#include <windows.h>
#include <mmsystem.h>

#include "overlays/cue_player_win32.h"

namespace zelk {

bool CuePlayerWin32::play(const std::vector<std::uint8_t>& wav) {
    if (wav.empty()) {
        return false;
    }
    return PlaySoundW(reinterpret_cast<LPCWSTR>(wav.data()), nullptr,
                      SND_MEMORY | SND_NODEFAULT | SND_ASYNC) != FALSE;
}

void CuePlayerWin32::stop() {
    // A null sound name ends the current playback.
    PlaySoundW(nullptr, nullptr, 0);
}

}  // namespace zelk
