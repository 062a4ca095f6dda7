/*
 * Reads and flips the Startup-folder shortcut; a toggle stores what the shortcut turned out to be,
 * while a plain look leaves the shown value alone.
 */
#include "app/autostart_switch_win32.h"

#include "app/autostart_win32.h"

namespace zelk {

bool AutostartSwitch::isOurs() const {
    Win32AutostartSystem system;
    return readAutostartState(paths_, system) == AutostartState::Ours;
}

std::wstring AutostartSwitch::toggle() {
    Win32AutostartSystem system;
    const AutostartToggle result = toggleAutostart(paths_, system);
    on_ = result.state == AutostartState::Ours;
    return result.message;
}

}  // namespace zelk
