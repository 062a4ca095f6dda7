#pragma once

#include "cli/selftest.h"

namespace zelk::cli {

// cursorLine on X11, reached through the platform's table.
SelftestLine x11CursorLine();

}  // namespace zelk::cli
