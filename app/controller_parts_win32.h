#pragma once

#include <windows.h>

#include "app/autostart_switch_win32.h"
#include "app/controller_win32.h"
#include "app/export_runner_win32.h"
#include "app/program_updates.h"
#include "app/tray_win32.h"

namespace zelk {

// The parts of the program that the controller owns, made once the main
// window exists. Each holds its own state and reaches the controller only
// through its host interface. The library is taken down before the export
// runner it uses.
struct Controller::Parts {
    Parts(Controller& controller, HWND window, HINSTANCE instance, AutostartPaths autostartPaths)
        : hotkeys(window, controller),
          gameKeys(window, controller, hotkeys.pressRecords()),
          games(window, controller),
          indicator(window, controller, controller.values_, controller.store_),
          gameButton(window, controller, controller.values_),
          notices(controller, controller.values_),
          tray(window, instance),
          replay(window, controller, controller.values_),
          exports(window),
          library(window, controller, exports.runner(), controller.values_),
          updates(controller),
          settingsMenu(window, controller, controller.background_, controller.store_,
                       controller.programPath_),
          quickPanel(window, controller, controller.values_),
          autostart(std::move(autostartPaths)) {}

    Hotkeys hotkeys;
    GameKeys gameKeys;
    Games games;
    Indicator indicator;
    GameButton gameButton;
    Notices notices;
    Tray tray;
    ReplayBuffer replay;
    ProgramExports exports;
    LibraryActions library;
    Updates updates;
    SettingsMenu settingsMenu;
    QuickPanel quickPanel;
    AutostartSwitch autostart;
};

}  // namespace zelk
