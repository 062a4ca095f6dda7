#include <gtest/gtest.h>

#include "input/key_detection.h"
#include "tests/support/fake_keyboard.h"

namespace zelk {
namespace {

using test::FakeKeyboard;

std::uint32_t hotkeyParam(KeyCode key) {
    return (virtualKeyOf(key) << 16) | modifiersOf(key);
}

// The three detectors around one shared state, driven on a fake clock the way
// the main window drives them: a physical press reaches each detector in some
// order and must fire once.
class KeyDetectionTest : public ::testing::Test {
protected:
    KeyDetectionTest() {
        keys.startKey = 220;
        keys.stopKey = 220;
        keys.quickKey = kQuickKeyChoices[0].code;
        keys.startRegistered = keys.stopRegistered = keys.fallbackRegistered = true;
        resetKeyDetection(state, keys, keyboard);
    }

    void advance(std::uint32_t ms) { now += ms; }

    int hotkey(int id, KeyCode key) {
        return detectFromHotkeyMessage(state, keys, accepted, id, hotkeyParam(key), now);
    }
    int raw(std::uint32_t vk, bool up, std::uint32_t scan = 0, bool prefixed = false) {
        return detectFromRawInput(state, keys, accepted, capture, {vk, scan, prefixed, up},
                                  keyboard.modifiers, now);
    }
    int poll() { return detectFromPolling(state, keys, accepted, capture, keyboard, now); }

    // The key goes down physically: the keyboard state changes, nothing is
    // delivered yet.
    void press(std::uint32_t vk) { keyboard.held.insert(vk); }
    void release(std::uint32_t vk) { keyboard.held.erase(vk); }

    WatchedKeys keys;
    KeyDetectionState state;
    FakeKeyboard keyboard;
    bool accepted = true;
    bool capture = false;
    std::uint32_t now = 100000;
};

TEST_F(KeyDetectionTest, OnePressFiresOnceWhicheverDetectorSeesItFirst) {
    enum Detector { Hotkey, Raw, Poll };
    const Detector orders[][3] = {{Hotkey, Raw, Poll}, {Hotkey, Poll, Raw}, {Raw, Hotkey, Poll},
                                  {Raw, Poll, Hotkey}, {Poll, Hotkey, Raw}, {Poll, Raw, Hotkey}};
    for (const auto& order : orders) {
        int fired = 0;
        for (int round = 0; round < 3; ++round) {
            press(kVkBackslash);
            for (const Detector d : order) {
                advance(5);
                const int action = d == Hotkey ? hotkey(kHotkeyIdStart, 220)
                                   : d == Raw  ? raw(kVkBackslash, false, 0x2B)
                                               : poll();
                if (action != 0) {
                    EXPECT_EQ(action, kHotkeyIdStart);
                    ++fired;
                }
            }
            // Held a while: auto-repeats from raw input and more polls.
            for (int i = 0; i < 5; ++i) {
                advance(50);
                EXPECT_EQ(raw(kVkBackslash, false, 0x2B), 0);
                EXPECT_EQ(poll(), 0);
            }
            release(kVkBackslash);
            advance(10);
            EXPECT_EQ(raw(kVkBackslash, true, 0x2B), 0);
            advance(40);
            EXPECT_EQ(poll(), 0);
            advance(400);
        }
        EXPECT_EQ(fired, 3) << "order " << order[0] << order[1] << order[2];
    }
}

TEST_F(KeyDetectionTest, AKeyHeldWhileRegisteringDoesNotFireUntilPressedAgain) {
    press(kVkBackslash);
    resetKeyDetection(state, keys, keyboard);
    EXPECT_TRUE(state.start.blocked);
    for (int i = 0; i < 10; ++i) {
        advance(50);
        EXPECT_EQ(raw(kVkBackslash, false, 0x2B), 0);
        EXPECT_EQ(poll(), 0);
    }
    release(kVkBackslash);
    advance(50);
    EXPECT_EQ(poll(), 0);
    press(kVkBackslash);
    advance(50);
    EXPECT_EQ(poll(), kHotkeyIdStart);
}

TEST_F(KeyDetectionTest, QuickTapFiresOnceEvenWhenPollingMissedTheRelease) {
    // Polling fires, the key is released and pressed again within the
    // refractory time: the bounce is not a second press.
    press(kVkBackslash);
    EXPECT_EQ(poll(), kHotkeyIdStart);
    release(kVkBackslash);
    advance(50);
    EXPECT_EQ(poll(), 0);
    advance(30);
    EXPECT_EQ(raw(kVkBackslash, false, 0x2B), 0);
    EXPECT_EQ(raw(kVkBackslash, true, 0x2B), 0);
    advance(100);  // 180 ms after the first firing
    EXPECT_EQ(raw(kVkBackslash, false, 0x2B), kHotkeyIdStart);
}

TEST_F(KeyDetectionTest, RefractoryTimesOfEachDetector) {
    // Hotkey messages: more than 219 ms apart.
    EXPECT_EQ(hotkey(kHotkeyIdStart, 220), kHotkeyIdStart);
    advance(219);
    EXPECT_EQ(hotkey(kHotkeyIdStart, 220), 0);
    advance(1);
    EXPECT_EQ(hotkey(kHotkeyIdStart, 220), kHotkeyIdStart);
    // Polling: not less than 160 ms.
    state.start.down = false;
    advance(159);
    press(kVkBackslash);
    EXPECT_EQ(poll(), 0);
    release(kVkBackslash);
    EXPECT_EQ(poll(), 0);
    advance(1);
    press(kVkBackslash);
    EXPECT_EQ(poll(), kHotkeyIdStart);
    // Raw input: not within 159 ms.
    release(kVkBackslash);
    poll();
    EXPECT_EQ(raw(kVkBackslash, true), 0);
    advance(159);
    EXPECT_EQ(raw(kVkBackslash, false), 0);
    EXPECT_EQ(raw(kVkBackslash, true), 0);
    advance(1);
    EXPECT_EQ(raw(kVkBackslash, false), kHotkeyIdStart);
}

TEST_F(KeyDetectionTest, TickWrapDoesNotBlockForever) {
    now = 0xFFFFFF00u;
    EXPECT_EQ(hotkey(kHotkeyIdStart, 220), kHotkeyIdStart);
    advance(0x200);  // wrapped past zero
    EXPECT_EQ(hotkey(kHotkeyIdStart, 220), kHotkeyIdStart);
}

TEST_F(KeyDetectionTest, RawInputMatchesByScanCodeOnOtherLayouts) {
    keys.startKey = 220;
    keys.stopKey = kVkIso102;
    keys.stopRegistered = true;
    // A layout that maps the key left of Enter to 0xBF: found by scan code 0x2B.
    EXPECT_EQ(raw(0xBF, false, 0x2B), kHotkeyIdStart);
    EXPECT_EQ(raw(0xBF, true, 0x2B), 0);
    EXPECT_EQ(raw(0xE1, false, 0x56), kHotkeyIdStop);
    EXPECT_EQ(raw(0xE1, true, 0x56), 0);
    // An E0-prefixed key with the same scan code is another key.
    advance(500);
    EXPECT_EQ(raw(0xBF, false, 0x2B, true), 0);
    EXPECT_EQ(raw(0xBF, true, 0x2B, true), 0);
    // Z found by scan code 0x2C (Alt + Z on a layout where that key is Y).
    keys.quickKey = kQuickKeyChoices[0].code;
    EXPECT_EQ(raw(0xA4, false), 0);
    EXPECT_EQ(raw('Y', false, 0x2C), kHotkeyIdQuick);
    EXPECT_EQ(raw('Y', true, 0x2C), 0);
    EXPECT_EQ(raw(0xA4, true), 0);
    EXPECT_EQ(state.rawModifiers, 0u);
}

TEST_F(KeyDetectionTest, RawModifiersMustEqualTheKeysModifiers) {
    keys.startKey = keys.stopKey = makeKeyCode(kModControl, 'R');
    // R without Ctrl: a press, but not a hit; it stays blocked until released.
    EXPECT_EQ(raw('R', false), 0);
    EXPECT_TRUE(state.start.blocked);
    EXPECT_EQ(raw(0xA2, false), 0);  // Ctrl goes down while R is held
    EXPECT_EQ(raw('R', false), 0);
    EXPECT_EQ(raw('R', true), 0);
    // Ctrl (tracked) + R: a hit.
    EXPECT_EQ(raw('R', false), kHotkeyIdStart);
    EXPECT_EQ(raw('R', true), 0);
    // Ctrl + Shift + R: more modifiers than the key has.
    advance(500);
    EXPECT_EQ(raw(0x10, false), 0);
    EXPECT_EQ(raw('R', false), 0);
    EXPECT_EQ(raw('R', true), 0);
    EXPECT_EQ(raw(0x10, true), 0);
    // The current modifiers (read when the event arrives) count too.
    EXPECT_EQ(raw(0xA2, true), 0);
    keyboard.modifiers = kModControl;
    EXPECT_EQ(raw('R', false), kHotkeyIdStart);
}

TEST_F(KeyDetectionTest, NothingFiresWhileKeysAreNotAcceptedOrACaptureRuns) {
    accepted = false;
    press(kVkBackslash);
    EXPECT_EQ(hotkey(kHotkeyIdStart, 220), 0);
    EXPECT_EQ(raw(kVkBackslash, false), 0);
    EXPECT_EQ(poll(), 0);
    // The press seen while not accepted stays blocked after acceptance returns.
    accepted = true;
    advance(50);
    EXPECT_EQ(poll(), 0);
    EXPECT_TRUE(state.start.blocked);
    release(kVkBackslash);
    advance(50);
    EXPECT_EQ(poll(), 0);
    capture = true;
    press(kVkBackslash);
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(raw(kVkBackslash, false), 0);
    // Modifiers are still tracked, so a release while not accepted is not lost.
    accepted = false;
    EXPECT_EQ(raw(0xA2, false), 0);
    EXPECT_EQ(raw(0xA2, true), 0);
    EXPECT_EQ(state.rawModifiers, 0u);
}

TEST_F(KeyDetectionTest, UnregisteredKeysNeverFire) {
    keys.startRegistered = false;
    keys.stopRegistered = false;
    press(kVkBackslash);
    EXPECT_EQ(hotkey(kHotkeyIdStart, 220), 0);
    EXPECT_EQ(raw(kVkBackslash, false), 0);
    EXPECT_EQ(poll(), 0);
    // Only the fallback key is left.
    EXPECT_EQ(hotkey(kHotkeyIdFallback, kFallbackKey), kHotkeyIdFallback);
    advance(219);
    EXPECT_EQ(hotkey(kHotkeyIdFallback, kFallbackKey), 0);
    keys.fallbackRegistered = false;
    advance(1000);
    EXPECT_EQ(hotkey(kHotkeyIdFallback, kFallbackKey), 0);
}

TEST_F(KeyDetectionTest, HotkeyMessagesMustCarryTheKeyAndItsModifiers) {
    keys.stopKey = kVkF10;
    keys.stopRegistered = true;
    EXPECT_EQ(hotkey(kHotkeyIdStart, kVkF10), 0);
    EXPECT_EQ(hotkey(kHotkeyIdStart, makeKeyCode(kModShift, 220)), 0);
    EXPECT_EQ(hotkey(kHotkeyIdStop, kVkF10), kHotkeyIdStop);
    EXPECT_EQ(hotkey(kHotkeyIdQuick, kQuickKeyChoices[0].code), kHotkeyIdQuick);
    EXPECT_EQ(hotkey(kHotkeyIdFallback, makeKeyCode(kModControl, kVkF9)), 0);
    EXPECT_EQ(hotkey(kHotkeyIdReplaySave, kReplaySaveKey), kHotkeyIdReplaySave);
    EXPECT_EQ(hotkey(999, 220), 0);
    // With the Windows key (bit 8 of the message's modifiers) it is another key.
    EXPECT_EQ(detectFromHotkeyMessage(state, keys, true, kHotkeyIdStart, hotkeyParam(220) | kModWin,
                                      now + 1000),
              0);
}

TEST_F(KeyDetectionTest, OneKeyForStartAndStopToggles) {
    // Stop equal to Start is not watched separately: each press is Start.
    press(kVkBackslash);
    EXPECT_EQ(poll(), kHotkeyIdStart);
    EXPECT_FALSE(state.stop.down);
    release(kVkBackslash);
    advance(300);
    poll();
    press(kVkBackslash);
    EXPECT_EQ(raw(kVkBackslash, false), kHotkeyIdStart);
}

TEST_F(KeyDetectionTest, PollingOrderStartStopQuick) {
    keys.stopKey = kVkF10;
    keys.stopRegistered = true;
    press(kVkF10);
    press(kVkBackslash);
    EXPECT_EQ(poll(), kHotkeyIdStart);
    EXPECT_TRUE(state.stop.fired) << "Stop's press is used up in the same poll";
    release(kVkF10);
    release(kVkBackslash);
    advance(300);
    poll();
    press(kVkF10);
    EXPECT_EQ(poll(), kHotkeyIdStop);
    // Alt + Z by polling: modifiers must be exactly Alt.
    release(kVkF10);
    keyboard.modifiers = kModAlt | kModWin;
    press('Z');
    EXPECT_EQ(poll(), 0);
    EXPECT_TRUE(state.quick.blocked);
    release('Z');
    poll();
    keyboard.modifiers = kModAlt;
    press('Z');
    EXPECT_EQ(poll(), kHotkeyIdQuick);
}

TEST(KeyDetection, PollPeriodsAndMessageMatching) {
    EXPECT_EQ(keyPollPeriodMs(true), 50u);
    EXPECT_EQ(keyPollPeriodMs(false), 16u);
    EXPECT_TRUE(hotkeyMessageMatches(1656, (0x78u << 16) | 6));
    EXPECT_FALSE(hotkeyMessageMatches(1656, (0x78u << 16) | 2));
    EXPECT_FALSE(hotkeyMessageMatches(1656, (0x77u << 16) | 6));
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

TEST(RawKeyEventOf, DropsFakeKeysAndReadsTheFlags) {
    EXPECT_FALSE(rawKeyEventOf(255, 0x2B, 0));
    EXPECT_FALSE(rawKeyEventOf(kVkBackslash, 255, 0));
    const auto down = rawKeyEventOf(kVkBackslash, 0x2B, 0);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->virtualKey, kVkBackslash);
    EXPECT_EQ(down->scanCode, 0x2Bu);
    EXPECT_FALSE(down->prefixed);
    EXPECT_FALSE(down->keyUp);
    const auto up = rawKeyEventOf(0x21, 0x49, 1 | 2);  // Page Up released, E0 prefix
    ASSERT_TRUE(up);
    EXPECT_TRUE(up->prefixed);
    EXPECT_TRUE(up->keyUp);
    EXPECT_TRUE(rawKeyEventOf(0x13, 0x1D, 4)->prefixed);  // Pause: E1 prefix
}

}  // namespace
}  // namespace zelk
