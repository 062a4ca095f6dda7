#pragma once

#include "overlays/cue_player.h"

namespace zelk {

// PlaySoundW with SND_MEMORY | SND_NODEFAULT | SND_ASYNC: a sound that cannot
// be played is dropped silently, never replaced by the system's default beep.
class CuePlayerWin32 : public CuePlayer {
public:
    bool play(const std::vector<std::uint8_t>& wav) override;
    void stop() override;
};

}  // namespace zelk
