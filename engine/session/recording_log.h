#pragma once

#include <cstdint>
#include <string>

#include "engine/session/recording_loop.h"
#include "engine/session/session.h"
#include "engine/session/settings.h"

namespace zelk {

// The diagnostics log's lines of a recording and of a replay buffer: their
// settings at the start, and at the end the result with the frame and
// pacing counters and the picture and sound durations. No path of the user
// is written but the recordings folder (the ffmpeg path only as set or not).
void logRecordingStart(const char* event, const Settings& settings);
void logRecordingEnd(const Session& session, const Settings& settings,
                     const LoopStatistics& statistics);

}  // namespace zelk
