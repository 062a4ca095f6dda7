#pragma once

#include <optional>

#include "base/platform_types.h"

namespace zelk {

// The indicator's window rectangle while it lingers on screen after a save
// (the notice sits above it then), none otherwise.
std::optional<Rect> lingeringIndicatorRect();

// The indicator's window rectangle while it is on screen, none otherwise.
std::optional<Rect> visibleIndicatorRect();

// The work area of the monitor of the recorded rectangle, or the rectangle
// itself when the system gives none.
Rect recordedWorkArea(bool defaultToPrimary);

}  // namespace zelk
