#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform_types.h"

namespace zelk {

// A label fit for a popup menu: "&" doubled (a single one would underline the
// next letter), control characters shown as spaces, and past 65 characters cut
// with "…" appended.
std::wstring cleanMenuLabel(std::wstring_view label);

// "Игра без названия · UnityWndClass · 4242".
std::wstring untitledGameLabel(std::wstring_view className, std::uint32_t pid);

// What the game menu knows of one top-level window.
struct MenuWindowFacts {
    WindowHandle window = nullptr;
    std::uint32_t pid = 0;
    bool visible = false;
    bool desktopOrShell = false;
    bool toolWindow = false;
    std::wstring title;  // up to 149 characters
    std::wstring className;
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
};

struct GameMenuEntry {
    WindowHandle window = nullptr;
    std::uint32_t pid = 0;
    std::wstring label;  // already cleaned for the menu
};

// The menu entry of a window, or nothing when the window is not offered: hidden,
// part of the desktop, a tool window, of no process or of the program itself, or
// untitled and neither an engine's window nor at least 160 × 120 pixels.
std::optional<GameMenuEntry> gameMenuEntry(const MenuWindowFacts& facts, std::uint32_t ownPid);

// The entries of the windows in enumeration order.
std::vector<GameMenuEntry> gameMenuEntries(const std::vector<MenuWindowFacts>& windows,
                                           std::uint32_t ownPid);

}  // namespace zelk
