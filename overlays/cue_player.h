#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

// Plays a WAV file image from memory without waiting for it to end. The
// image must stay alive while it plays (the cues are kept until exit).
class CuePlayer {
public:
    virtual ~CuePlayer() = default;
    virtual bool play(const std::vector<std::uint8_t>& wav) = 0;
    // Stops whatever sound is playing (at shutdown).
    virtual void stop() = 0;
};

// The start cue (true) or the save cue (false), only when KeySounds is on.
// False when nothing was played.
bool playCueSound(CuePlayer& player, bool startCue, bool keySounds);

}  // namespace zelk
