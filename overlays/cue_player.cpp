/*
 * Plays the requested cue through the given player, unless key sounds are off.
 */
#include "overlays/cue_player.h"

#include "overlays/cue_sounds.h"

namespace zelk {

bool playCueSound(CuePlayer& player, bool startCue, bool keySounds) {
    if (!keySounds) {
        return false;
    }
    return player.play(cueWav(startCue));
}

}  // namespace zelk
