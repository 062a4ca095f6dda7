#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "input/game_key_presses.h"
#include "tests/support/fake_keyboard.h"

namespace zelk {
namespace {

using test::FakeKeyboard;

constexpr std::uint32_t kStartBit = 1u << kGameKeyStart;
constexpr std::uint32_t kStopBit = 1u << kGameKeyStop;
constexpr std::uint32_t kQuickBit = 1u << kGameKeyQuick;
constexpr std::uint32_t kFallbackBit = 1u << kGameKeyFallback;
constexpr KeyCode kQuick = kQuickKeyChoices[0].code;

// Every way a press reaches the program while a game is in front, on one
// set of press records and a fake clock, the way the main window drives
// them: the hotkey message, raw input (its in-game path first, then the
// keys' own detection of the same event, as onRawKey runs them), polling,
// and the in-game thread's report.
class GameKeyPressesTest : public ::testing::Test {
protected:
    GameKeyPressesTest() {
        keys.start = keys.stop = kDefaultKey;
        keys.startRegistered = keys.stopRegistered = keys.fallbackRegistered = true;
        keys.quickKey = kQuick;
        arm();
    }

    void arm() {
        watched = watchedGameKeys(keys);
        armGameKeyPresses(records, flags, keys, watched, keyboard);
    }
    void advance(std::uint32_t ms) { now += ms; }

    int hotkey(int id, KeyCode key) {
        const std::uint32_t lParam = (virtualKeyOf(key) << 16) | modifiersOf(key);
        return detectFromHotkeyMessage(records, watchedKeysOf(keys), true, id, lParam, now);
    }
    int raw(std::uint32_t vk, std::uint32_t scan, bool up) {
        const RawKeyEvent event{vk, scan, false, up};
        const int inGame = inGameRawKeyAction(records, flags, watched, event,
                                              records.rawModifiers | keyboard.modifiers, now);
        const int own = detectFromRawInput(records, watchedKeysOf(keys), true, false, event,
                                           keyboard.modifiers, now);
        return inGame != 0 ? inGame : own;
    }
    int poll() {
        return detectFromPolling(records, watchedKeysOf(keys), true, false, keyboard, now);
    }
    int reported(std::uint32_t bits, bool doubleWheel = false) {
        return gameKeyEventsAction(records, keys, watched, bits, doubleWheel, now);
    }

    GameKeyBindings keys;
    std::array<std::uint32_t, 4> watched{};
    KeyDetectionState records;
    RawGameKeyFlags flags;
    FakeKeyboard keyboard;
    std::uint32_t now = 100000;
};

// With the exclusive key off the game sees the key, so the hotkey, raw input
// and polling see it as well as the in-game thread: in every order, one
// press acts once.
TEST_F(GameKeyPressesTest, OnePressActsOnceWhicheverWayReachesTheProgramFirst) {
    enum Way { Hotkey, Raw, Poll, Thread };
    std::array<Way, 4> order = {Hotkey, Raw, Poll, Thread};
    do {
        int fired = 0;
        for (int round = 0; round < 2; ++round) {
            keyboard.held.insert(kVkBackslash);
            for (const Way way : order) {
                advance(5);
                const int action = way == Hotkey ? hotkey(kHotkeyIdStart, kDefaultKey)
                                   : way == Raw  ? raw(kVkBackslash, 0x2B, false)
                                   : way == Poll ? poll()
                                                 : reported(kStartBit);
                if (action != 0) {
                    EXPECT_EQ(action, kHotkeyIdStart);
                    ++fired;
                }
            }
            // Held: auto-repeats of raw input, more polls, the thread quiet.
            for (int i = 0; i < 3; ++i) {
                advance(50);
                EXPECT_EQ(raw(kVkBackslash, 0x2B, false), 0);
                EXPECT_EQ(poll(), 0);
            }
            keyboard.held.erase(kVkBackslash);
            advance(10);
            EXPECT_EQ(raw(kVkBackslash, 0x2B, true), 0);
            advance(40);
            EXPECT_EQ(poll(), 0);
            advance(400);
        }
        EXPECT_EQ(fired, 2) << "order " << order[0] << order[1] << order[2] << order[3];
    } while (std::next_permutation(order.begin(), order.end()));
}

// The thread starts as the game comes to the front: a key held then, and a
// modifier whose release raw input missed, count for nothing.
TEST_F(GameKeyPressesTest, AKeyHeldAsTheGameComesToTheFrontActsOnlyWhenPressedAgain) {
    records.rawModifiers = kModControl;
    records.start.fired = true;
    records.start.lastFire = now;
    keyboard.held.insert(kVkBackslash);
    arm();
    EXPECT_EQ(records.rawModifiers, 0u);
    EXPECT_TRUE(records.start.down && records.start.blocked);
    EXPECT_FALSE(records.start.fired);
    advance(300);
    EXPECT_EQ(raw(kVkBackslash, 0x2B, false), 0) << "an auto-repeat of the held key";
    EXPECT_EQ(poll(), 0);
    keyboard.held.erase(kVkBackslash);
    EXPECT_EQ(raw(kVkBackslash, 0x2B, true), 0);
    advance(100);
    keyboard.held.insert(kVkBackslash);
    EXPECT_EQ(raw(kVkBackslash, 0x2B, false), kHotkeyIdStart);
}

TEST_F(GameKeyPressesTest, TheThreadsReportActsOnTheKeysAsTheyAreNow) {
    const struct {
        const char* what;
        std::uint32_t bits;
        bool doubleWheel;
        bool fallbackRegistered;
        KeyCode startNow;
        int expected;
    } cases[] = {
        {"Start", kStartBit, false, true, kDefaultKey, kHotkeyIdStart},
        {"a Start key changed since the thread started", kStartBit, false, true, kVkF8, 0},
        {"the fallback", kFallbackBit, false, true, kDefaultKey, kHotkeyIdFallback},
        {"the fallback no longer registered", kFallbackBit, false, false, kDefaultKey, 0},
        {"the quick key", kQuickBit, false, true, kDefaultKey, kHotkeyIdQuick},
        {"the double wheel", kDoubleWheelBit, true, true, kDefaultKey, kHotkeyIdFallback},
        {"the double wheel switched off", kDoubleWheelBit, false, true, kDefaultKey, 0},
        {"nothing", 0, false, true, kDefaultKey, 0},
    };
    for (const auto& c : cases) {
        arm();
        keys.start = c.startNow;
        keys.fallbackRegistered = c.fallbackRegistered;
        advance(1000);
        EXPECT_EQ(reported(c.bits, c.doubleWheel), c.expected) << c.what;
        keys.start = kDefaultKey;
        keys.fallbackRegistered = true;
    }
    // A double wheel fires no key's record: the fallback key still acts.
    arm();
    advance(1000);
    EXPECT_EQ(reported(kDoubleWheelBit, true), kHotkeyIdFallback);
    EXPECT_EQ(reported(kFallbackBit), kHotkeyIdFallback);
    EXPECT_EQ(reported(kFallbackBit), 0) << "within 220 ms";
    advance(220);
    EXPECT_EQ(reported(kFallbackBit), kHotkeyIdFallback);
}

// The quick key held when the thread started stays blocked until released.
TEST_F(GameKeyPressesTest, AHeldAndBlockedQuickKeyWaitsForItsRelease) {
    keyboard.held.insert(virtualKeyOf(kQuick));
    arm();
    advance(1000);
    EXPECT_EQ(reported(kQuickBit), 0);
    keyboard.held.clear();
    EXPECT_EQ(poll(), 0);  // polling sees the release
    EXPECT_EQ(reported(kQuickBit), kHotkeyIdQuick);
}

// Different Start and Stop keys: raw input's in-game path gives each its
// action, by the hook's rule (Shift + backslash is the backslash key, the scan
// code finds it on another layout), and only for keys the thread watches.
TEST_F(GameKeyPressesTest, TheInGamePathOfRawInputFollowsTheHooksRule) {
    keys.stop = makeKeyCode(kModControl, kVkF10);
    keys.startRegistered = keys.stopRegistered = false;  // held by the game
    keys.exclusive = true;
    arm();
    advance(1000);
    keyboard.modifiers = kModShift;
    EXPECT_EQ(raw(kVkBackslash, 0x2B, false), kHotkeyIdStart);
    EXPECT_EQ(raw(kVkBackslash, 0x2B, true), 0);
    keyboard.modifiers = 0;
    advance(300);
    EXPECT_EQ(raw(0xBF, 0x2B, false), kHotkeyIdStart) << "remapped by the layout";
    EXPECT_EQ(raw(0xBF, 0x2B, true), 0);
    EXPECT_EQ(raw(kVkF10, 0x44, false), 0) << "without Ctrl";
    EXPECT_EQ(raw(kVkF10, 0x44, true), 0);
    keyboard.modifiers = kModControl;
    EXPECT_EQ(raw(kVkF10, 0x44, false), kHotkeyIdStop);
    EXPECT_EQ(raw(kVkF10, 0x44, true), 0);
    keyboard.modifiers = 0;
    // Without the exclusive key an unregistered Start is not watched.
    keys.exclusive = false;
    arm();
    advance(1000);
    EXPECT_EQ(raw(kVkBackslash, 0x2B, false), 0);
}

}  // namespace
}  // namespace zelk
