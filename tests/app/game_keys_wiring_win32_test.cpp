// The program's global keys and in-game keys inside this process, on the
// press records they share: a plain window stands in for the main window
// (hotkey messages and the in-game thread's reports go to the parts as the
// controller routes them), a test window for the game, and keys are typed
// with SendInput.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/game_keys_win32.h"
#include "app/hotkeys_win32.h"
#include "base/app_messages.h"
#include "input/key_codes.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/support/test_window_win32.h"

namespace zelk {
namespace {

constexpr DWORD kLimit = 10'000;

using test::sendKey;

// The controller as both parts see it: the actions they hand over recorded,
// the main window enabled or not, the game always the test's window.
class GameKeysWiring : public ::testing::Test, public HotkeysHost, public GameKeysHost {
protected:
    void SetUp() override {
        main_ = standIn_.handle();
        ASSERT_TRUE(main_);
        SetWindowLongPtrW(main_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        hotkeys_ = std::make_unique<Hotkeys>(main_, *this);
        gameKeys_ = std::make_unique<GameKeys>(main_, *this, hotkeys_->pressRecords());
        settings_.gameShortcuts = true;
        if (!game_.handle() || !game_.bringToFront()) {
            GTEST_SKIP() << "this desktop does not hand the foreground to a test window";
        }
    }

    void TearDown() override {
        if (gameKeys_) {
            gameKeys_->stop();
        }
        if (hotkeys_) {
            hotkeys_->unregisterAll();
        }
        gameKeys_.reset();
        hotkeys_.reset();
        if (main_) {
            SetWindowLongPtrW(main_, GWLP_USERDATA, 0);
        }
    }

    static LRESULT CALLBACK standInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<GameKeysWiring*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_HOTKEY) {
            ++self->hotkeyMessages_;
            self->hotkeys_->onHotkey(wParam, lParam);
            return 0;
        }
        if (self && message == kMessageGameKeys) {
            ++self->gameKeyMessages_;
            self->gameKeys_->onEvents();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // The in-game thread for the game in front, its hook in place.
    bool watchTheGame() {
        gameKeys_->update();
        return test::pumpUntil([this] { return gameKeys_->hooked(); }, kLimit);
    }

    void pressBackslash() {
        sendKey(VK_OEM_5, 0x2B, true);
        sendKey(VK_OEM_5, 0x2B, false);
    }

    // HotkeysHost and GameKeysHost.
    bool keysAllowed() override { return enabled_; }
    void keyAction(int action) override { actions_.push_back(action); }
    int inGameKeyAction(const RawKeyEvent& event, std::uint32_t modifiers) override {
        return gameKeys_->rawKeyAction(event, modifiers);
    }
    ControllerFlags flags() override {
        ControllerFlags f;
        f.mainWindowEnabled = enabled_;
        return f;
    }
    const AppSettings& appSettings() override { return settings_; }
    WindowHandle findGameWindow(bool) override { return game_.handle(); }
    GameKeyBindings keyBindings() override { return hotkeys_->gameKeyBindings(); }

    test::TestWindow standIn_{L"ZelkGameKeysWiringTest", L"stand-in", {0, 0, 10, 10}, WS_POPUP,
                              WS_EX_TOOLWINDOW,          standInProc};
    test::TestWindow game_{
        L"ZelkWiringGame", L"Silver Palace", {100, 100, 700, 500}, WS_POPUP | WS_VISIBLE};
    HWND main_ = nullptr;
    std::unique_ptr<Hotkeys> hotkeys_;
    std::unique_ptr<GameKeys> gameKeys_;
    AppSettings settings_;
    bool enabled_ = true;
    std::vector<int> actions_;
    int hotkeyMessages_ = 0;
    int gameKeyMessages_ = 0;
};

// Without the exclusive key the game and the hotkey both see the press, and
// so does the in-game hook: one action all the same.
TEST_F(GameKeysWiring, OnePressWithoutTheExclusiveKeyActsOnce) {
    settings_.exclusiveGameKey = false;
    hotkeys_->registerAll();
    ASSERT_TRUE(hotkeys_->startRegistered()) << "another program holds the backslash key";
    ASSERT_TRUE(watchTheGame());
    pressBackslash();
    ASSERT_TRUE(
        test::pumpUntil([this] { return hotkeyMessages_ >= 1 && gameKeyMessages_ >= 1; }, kLimit))
        << hotkeyMessages_ << " hotkey messages, " << gameKeyMessages_ << " in-game reports";
    EXPECT_FALSE(test::pumpUntil([this] { return actions_.size() > 1; }, 1000));
    EXPECT_EQ(actions_, std::vector<int>{kHotkeyIdStart});
}

// The in-game thread watches the four keys: Start, Stop, the quick-panel
// key and the fallback, as registered. (Its hook cannot be shown the
// quick-panel key here: all three choices hold Alt, and Wine's hook events
// of injected keys never carry LLKHF_ALTDOWN.)
TEST_F(GameKeysWiring, TheThreadWatchesTheQuickPanelKeyToo) {
    hotkeys_->registerAll();
    if (hotkeys_->quickKey() == 0) {
        GTEST_SKIP() << "no quick-panel key could be registered";
    }
    settings_.exclusiveGameKey = true;
    ASSERT_TRUE(watchTheGame());
    const GameKeysPlan& plan = gameKeys_->plan();
    EXPECT_EQ(plan.target, game_.handle());
    EXPECT_EQ(plan.codes[kGameKeyStart], kDefaultKey);
    EXPECT_EQ(plan.codes[kGameKeyStop], 0u) << "one key for Start and Stop";
    EXPECT_EQ(plan.codes[kGameKeyQuick], hotkeys_->quickKey());
    EXPECT_EQ(plan.codes[kGameKeyFallback], hotkeys_->fallbackRegistered() ? kFallbackKey : 0u);
}

// The exclusive key is swallowed by the hook; once the main window is
// disabled (a dialog of the program opened) its reports no longer act.
TEST_F(GameKeysWiring, ReportsDoNotActWhileTheMainWindowIsDisabled) {
    settings_.exclusiveGameKey = true;
    hotkeys_->registerAll();
    ASSERT_TRUE(watchTheGame());
    enabled_ = false;
    pressBackslash();
    ASSERT_TRUE(test::pumpUntil([this] { return gameKeyMessages_ >= 1; }, kLimit));
    EXPECT_TRUE(actions_.empty());
    enabled_ = true;
    const int before = gameKeyMessages_;
    pressBackslash();
    ASSERT_TRUE(test::pumpUntil([&] { return gameKeyMessages_ > before; }, kLimit));
    EXPECT_EQ(actions_, std::vector<int>{kHotkeyIdStart});
}

// Raw input's in-game path runs first: a Start key that another program
// holds (so it has no hotkey and the keys' own raw detection ignores it)
// still starts from raw input while the game is in front, once per press.
TEST_F(GameKeysWiring, RawInputsInGamePathGoesFirst) {
    ASSERT_TRUE(RegisterHotKey(nullptr, 1, MOD_NOREPEAT, VK_OEM_5));
    hotkeys_->registerAll();
    UnregisterHotKey(nullptr, 1);
    ASSERT_FALSE(hotkeys_->startRegistered());
    settings_.exclusiveGameKey = true;
    gameKeys_->update();
    const RawKeyEvent down{VK_OEM_5, 0x2B, false, false};
    const RawKeyEvent up{VK_OEM_5, 0x2B, false, true};
    hotkeys_->onRawKey(down);
    hotkeys_->onRawKey(down);  // an auto-repeat
    hotkeys_->onRawKey(up);
    EXPECT_EQ(actions_, std::vector<int>{kHotkeyIdStart});
    // Another window in front: the in-game path stays out.
    test::TestWindow other(L"ZelkWiringEditor", L"notes.txt", {750, 100, 950, 300});
    if (other.bringToFront()) {
        hotkeys_->onRawKey(down);
        hotkeys_->onRawKey(up);
        EXPECT_EQ(actions_.size(), 1u);
    }
}

// Starting the thread forgets the modifiers raw input tracked and the last
// firings, as the registration does.
TEST_F(GameKeysWiring, TheThreadStartsOnFreshPressRecords) {
    hotkeys_->registerAll();
    KeyDetectionState& records = hotkeys_->pressRecords();
    records.rawModifiers = kModControl;
    records.start.fired = records.stop.fired = records.quick.fired = true;
    records.start.lastFire = GetTickCount();
    gameKeys_->update();
    EXPECT_EQ(records.rawModifiers, 0u);
    EXPECT_FALSE(records.start.fired);
    EXPECT_FALSE(records.stop.fired);
    EXPECT_FALSE(records.quick.fired);
}

}  // namespace
}  // namespace zelk
