#pragma once

#include <string>

#include "app/autostart_state.h"

namespace zelk {

// The Startup-folder shortcut behind the panel's and the tray's autostart
// switch, and what the switch shows.
class AutostartSwitch {
public:
    explicit AutostartSwitch(AutostartPaths paths) : paths_(std::move(paths)) {}

    // Looks at the shortcut now: true when it is ours.
    bool isOurs() const;
    // Switches autostart and shows the outcome. The message to show when
    // that failed, else empty.
    std::wstring toggle();
    // What the switch shows (a shortcut removed by hand shows once it is
    // looked at again).
    bool on() const { return on_; }
    void show(bool on) { on_ = on; }

private:
    AutostartPaths paths_;
    bool on_ = false;
};

}  // namespace zelk
