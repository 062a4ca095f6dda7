/*
 * Connects the panel's autostart switch to the shortcut logic. The paths come from the AppContext,
 * and the switch counts as on only for the state Ours, so a shortcut to another copy of the
 * program shows as off.
 */
#include <windows.h>

#include "app/app_context.h"
#include "app/autostart_state.h"
#include "app/autostart_win32.h"
#include "app/later_hooks.h"

// The Startup-folder shortcut behind the panel's autostart switch.
namespace zelk::hooks {

namespace {

AutostartPaths autostartPaths() {
    const AppContext& ctx = app();
    return AutostartPaths{ctx.shortcutPath, ctx.programPath};
}

}  // namespace

bool readAutostartState() {
    Win32AutostartSystem system;
    return zelk::readAutostartState(autostartPaths(), system) == AutostartState::Ours;
}

void toggleAutostart() {
    AppContext& ctx = app();
    Win32AutostartSystem system;
    const AutostartToggle result = zelk::toggleAutostart(autostartPaths(), system);
    ctx.autostart = result.state == AutostartState::Ours;
    if (!result.message.empty()) {
        // The box runs its own message loop, so modalOpen marks it as open; the earlier value
        // comes back afterwards in case a caller had already set it.
        const bool wasModal = ctx.modalOpen;
        ctx.modalOpen = true;
        MessageBoxW(static_cast<HWND>(ctx.mainWindow), result.message.c_str(), kAutostartCaption,
                    MB_OK | MB_ICONWARNING);
        ctx.modalOpen = wasModal;
    }
}

}  // namespace zelk::hooks
