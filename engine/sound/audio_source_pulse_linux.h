#pragma once

#include <memory>

#include "engine/sound/audio_source.h"

namespace zelk {

// openSource on PulseAudio, reached through the platform's table.
std::unique_ptr<AudioSource> openPulseSource(bool loopback);

}  // namespace zelk
