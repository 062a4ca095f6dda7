#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/library_win32.h"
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

}  // namespace zelk::test
