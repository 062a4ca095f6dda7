#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/capture_exclusion_win32.h"
#include "app/game_button_win32.h"
#include "app/indicator_win32.h"
#include "app/library_win32.h"
#include "app/notices_win32.h"
#include "app/replay_bar_win32.h"
#include "app/settings_menu_win32.h"

// The controller as the program's parts see it, for tests that drive one
// part of the program in the test's own process.
namespace zelk::test {

// The library's commands: the controller's state as fields, the notices and
// message boxes recorded.
class FakeLibraryActionsHost final : public LibraryActionsHost {
public:
    struct Message {
        std::wstring text;
        std::wstring caption;
    };
    bool isIdle = true;
    bool isModal = false;
    RecentFilter filter;
    LibrarySettings current;
    std::wstring saved;
    std::vector<std::wstring> notices;
    std::vector<Message> messages;

    void showNotice(const std::wstring& title, const std::wstring&, const std::wstring&) override {
        notices.push_back(title);
    }
    void hideNotice() override {}
    void hideQuickPanel() override {}
    void refreshUi() override {}
    void refreshQuickPanel() override {}
    void playSaveCue() override {}
    bool idle() override { return isIdle; }
    bool exiting() override { return false; }
    bool waitingForGame() override { return false; }
    std::wstring& lastSavedPath() override { return saved; }
    LibrarySettings settings() override { return current; }
    void showMessage(bool, const std::wstring& text, const std::wstring& caption, MessageIcon,
                     bool) override {
        messages.push_back({text, caption});
    }
    bool modalOpen() override { return isModal; }
    void setModal(bool open) override { isModal = open; }
    bool darkMode() override { return false; }
    RecentFilter recentFilter() override { return filter; }
};

// The replay buffer's controller: idle, one monitor or none, counting the
// calls back.
class FakeReplayHost final : public ReplayHost {
public:
    ControllerFlags state;
    AppSettings settings;
    std::optional<Rect> monitor;
    int mainWindowShown = 0;
    int refreshes = 0;

    ControllerFlags flags() override { return state; }
    const AppSettings& appSettings() override { return settings; }
    std::optional<Rect> selectedMonitorRect() override { return monitor; }
    void showMainWindow() override { ++mainWindowShown; }
    void refreshUi() override { ++refreshes; }
    std::optional<Rect> indicatorRect() override { return std::nullopt; }
};

// The settings menu's controller: the calls to the other parts recorded.
class FakeSettingsMenuHost final : public SettingsMenuHost {
public:
    ControllerFlags state;
    AppSettings settings;
    std::wstring ffmpeg;
    std::vector<std::wstring> calls;

    ControllerFlags flags() override { return state; }
    void setModal(bool open) override { state.modalOpen = open; }
    AppSettings& appSettings() override { return settings; }
    std::wstring& ffmpegPath() override { return ffmpeg; }
    bool replayRuns() override { return false; }
    void hideIndicator() override { calls.push_back(L"hide indicator"); }
    void hideNotice() override { calls.push_back(L"hide notice"); }
    void stopGameKeyThread() override { calls.push_back(L"stop game keys"); }
    void refreshUi() override { calls.push_back(L"refresh"); }
    MenuLook menuLook() override { return MenuLook{settings.darkMode, 1.0f}; }
};

// The system's capture exclusion as a build offers it (or not), with the
// class names of the windows it was asked to keep out of captures.
class FakeCaptureExclusion final : public CaptureExclusion {
public:
    bool offered = true;
    std::vector<std::wstring> excluded;

    bool available() override { return offered; }
    void exclude(HWND window) override {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        excluded.push_back(name);
    }
};

// The indicator's controller: a recording of `capture`.
class FakeIndicatorHost final : public IndicatorHost {
public:
    AppState state = AppState::Recording;
    AppSettings settings;
    Rect capture{0, 0, 1280, 720};

    AppState appState() override { return state; }
    double stateProgress() override { return 1.0; }
    bool microphoneLive() override { return false; }
    AppSettings& appSettings() override { return settings; }
    Rect captureRect() override { return capture; }
};

// The notices' controller: idle, notices in the corner of `area`.
class FakeNoticesHost final : public NoticesHost {
public:
    ControllerFlags state;
    AppSettings settings;
    Rect area{0, 0, 1280, 720};

    ControllerFlags flags() override { return state; }
    const AppSettings& appSettings() override { return settings; }
    Rect noticeArea() override { return area; }
    std::optional<Rect> lingeringIndicator() override { return std::nullopt; }
    void openOrderNumberDialog(const std::wstring&) override {}
    void copyVideo(const std::wstring&) override {}
};

// The game button's controller: idle, with `game` in front.
class FakeGameButtonHost final : public GameButtonHost {
public:
    ControllerFlags state;
    AppSettings settings;
    WindowHandle game = nullptr;

    ControllerFlags flags() override { return state; }
    const AppSettings& appSettings() override { return settings; }
    std::uint64_t indicatorLingerUntil() override { return 0; }
    WindowHandle buttonTarget(bool) override { return game; }
};

}  // namespace zelk::test
