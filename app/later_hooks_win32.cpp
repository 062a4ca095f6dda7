#include <windows.h>

#include "app/app_context.h"
#include "app/later_hooks.h"
#include "app/controller_win32.h"

// The subsystems built on top of the controller fill these in; until then
// each keeps the behaviour noted beside it.
namespace zelk::hooks {}  // namespace zelk::hooks
