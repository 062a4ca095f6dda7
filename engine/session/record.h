#pragma once

#include "engine/session/session.h"
#include "engine/session/settings.h"

namespace zelk {

// The body of a recording: sizes the frame, captures, writes the output and
// completes the file. Raises Failure with the user message.
void record(Session& session, const Settings& settings);

}  // namespace zelk
