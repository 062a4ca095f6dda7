#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "input/game_window_rules.h"

namespace zelk::test {

// The handle is just a map key here and is never dereferenced.
inline WindowHandle windowId(std::uintptr_t id) {
    return reinterpret_cast<WindowHandle>(id);
}

struct FakeGameWindow {
    std::uint32_t pid = 0;
    std::wstring className;
    std::wstring title;
    Rect rect;
    bool visible = true;
    bool minimized = false;
    bool desktopOrShell = false;
    bool onMonitor = true;
};

// A window system of plain values that counts how often titles are read.
class FakeGameWindows final : public GameWindowFacts {
public:
    WindowHandle foreground = nullptr;
    Rect monitor{0, 0, 1920, 1080};
    std::map<WindowHandle, FakeGameWindow> windows;
    int titleReads = 0;

    WindowHandle foregroundWindow() override { return foreground; }
    bool isDesktopOrShell(WindowHandle w) override { return find(w).desktopOrShell; }
    bool visible(WindowHandle w) override { return find(w).visible; }
    bool minimized(WindowHandle w) override { return find(w).minimized; }
    std::uint32_t processId(WindowHandle w) override { return find(w).pid; }
    std::wstring className(WindowHandle w) override { return find(w).className; }
    std::wstring title(WindowHandle w) override {
        ++titleReads;
        return find(w).title;
    }
    Rect windowRect(WindowHandle w) override { return find(w).rect; }
    // Leaves out untouched when the answer is false.
    bool monitorRect(WindowHandle w, Rect& out) override {
        if (!find(w).onMonitor) {
            return false;
        }
        out = monitor;
        return true;
    }

private:
    FakeGameWindow find(WindowHandle w) {
        auto it = windows.find(w);
        // The last value sets visible to false, unlike the default of a listed window. The members
        // after it keep their defaults, so an unknown or null handle still counts as being on the
        // monitor.
        return it == windows.end() ? FakeGameWindow{0, L"", L"", {}, false} : it->second;
    }
};

}  // namespace zelk::test
