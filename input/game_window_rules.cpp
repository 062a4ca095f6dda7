/*
 * Decides whether the foreground window is a game, from its class, its title and, if allowed, its
 * size. The recognizer first rejects windows that can never qualify, then accepts on the caller's
 * option or the user's menu choice, and then consults a verdict remembered for one window and
 * process. Full-screen coverage is the last resort and is measured anew on each call that reaches
 * it. Names are compared by the ASCII case-insensitive helpers at the top.
 */
#include "input/game_window_rules.h"

#include <array>

namespace zelk {

namespace {

// Changes A to Z alone; other letters, Cyrillic included, must match exactly.
wchar_t lowerAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool containsIgnoringCase(std::wstring_view text, std::wstring_view part) {
    if (part.size() > text.size()) {
        return false;
    }
    // The last start leaves just enough room for the part: in "My Silver Palace" (16 characters)
    // the 13-character name is tried at 0 to 3 and found at 3.
    for (std::size_t start = 0; start + part.size() <= text.size(); ++start) {
        if (equalsIgnoringCase(text.substr(start, part.size()), part)) {
            return true;
        }
    }
    return false;
}

template <std::size_t N>
bool equalsOneOf(std::wstring_view name, const std::array<std::wstring_view, N>& names) {
    for (std::wstring_view candidate : names) {
        if (equalsIgnoringCase(name, candidate)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool isShellClass(std::wstring_view className) {
    static constexpr std::array<std::wstring_view, 4> kShell{
        L"Progman", L"WorkerW", L"Shell_TrayWnd", L"Windows.UI.Core.CoreWindow"};
    return equalsOneOf(className, kShell);
}

bool isBrowserClass(std::wstring_view className) {
    static constexpr std::array<std::wstring_view, 2> kBrowsers{L"Chrome_WidgetWin_1",
                                                                L"MozillaWindowClass"};
    return equalsOneOf(className, kBrowsers);
}

bool isGameEngineClass(std::wstring_view className) {
    static constexpr std::array<std::wstring_view, 2> kEngines{L"UnrealWindow", L"UnityWndClass"};
    return equalsOneOf(className, kEngines);
}

bool titleNamesGame(std::wstring_view title) {
    static constexpr std::array<std::wstring_view, 4> kNames{L"Silver Palace", L"SilverPalace",
                                                             L"Silver_Palace", L"Silver-Palace"};
    for (std::wstring_view name : kNames) {
        if (containsIgnoringCase(title, name)) {
            return true;
        }
    }
    return false;
}

// On a 1920 × 1080 monitor at the origin, a window from -8, -8 to 1928, 1088 passes, as overhang
// is allowed. One ending at 1040 above a taskbar fails, since its bottom must reach 1078.
bool coversMonitor(const Rect& window, const Rect& monitor) {
    return window.left <= monitor.left + 2 && window.top <= monitor.top + 2 &&
           window.right >= monitor.right - 2 && window.bottom >= monitor.bottom - 2;
}

WindowHandle GameRecognizer::findGameWindow(GameWindowFacts& facts, std::int64_t nowMs,
                                            FindGameOptions options) {
    const WindowHandle window = facts.foregroundWindow();
    if (!window || facts.isDesktopOrShell(window) || !facts.visible(window) ||
        facts.minimized(window)) {
        return nullptr;
    }
    const std::uint32_t pid = facts.processId(window);
    if (pid == 0 || pid == ownPid_ || isShellClass(facts.className(window))) {
        return nullptr;
    }
    if (options.anyWindow) {
        return window;
    }
    // The process id is compared as well, so a reused handle does not inherit the user's choice.
    if (window == menuWindow_ && pid == menuPid_) {
        return window;
    }
    const bool cached = window == lastCheckedWindow_ && pid == lastCheckedPid_;
    // A positive verdict has no expiry: it holds until another window or process is checked, even
    // if the title changes.
    if (cached && lastCheckedIsGame_) {
        return window;
    }
    // A negative verdict is renewed after kVerdictMs, because a title may be set late: rejected at
    // tick 5000, the window is read again from 6200.
    if (!cached || nowMs >= lastCheckedUntil_) {
        lastCheckedWindow_ = window;
        lastCheckedPid_ = pid;
        lastCheckedUntil_ = nowMs + kVerdictMs;
        const std::wstring className = facts.className(window);
        // The order matters: an engine class wins without reading the title, and a browser class
        // stops the title from being consulted.
        lastCheckedIsGame_ = isGameEngineClass(className) ||
                             (!isBrowserClass(className) && titleNamesGame(facts.title(window)));
        if (lastCheckedIsGame_) {
            return window;
        }
    }
    // Remembered rejections arrive here too, so a window that goes full screen is accepted without
    // waiting for the verdict to expire.
    if (!options.allowFullScreen) {
        return nullptr;
    }
    Rect monitor;
    if (!facts.monitorRect(window, monitor)) {
        return nullptr;
    }
    return coversMonitor(facts.windowRect(window), monitor) ? window : nullptr;
}

}  // namespace zelk
