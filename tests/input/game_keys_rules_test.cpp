/*
 * Checks the rules that turn key events into game key actions, using plain values in place of a
 * live keyboard hook. The bindings decide which codes are watched; hook events, polled key states
 * and raw input are then matched against those codes, and the resulting bits are reduced to one
 * action. The hook and polling functions share the entries they are given, which remember a press
 * between calls, so the order of calls inside a test is part of what it checks. Raw input keeps
 * its own flags for the same purpose.
 */
#include <gtest/gtest.h>

#include "input/game_keys_rules.h"

namespace zelk {
namespace {

constexpr std::uint32_t kBackslash = kVkBackslash;
// A key code holds the modifiers above the low byte and the virtual key in it, so kCtrlF10 is
// kGameModControl * 256 + 0x79. A code below 256 asks for no modifier.
constexpr std::uint32_t kShiftBackslash = kGameModShift * 256 + kVkBackslash;
constexpr std::uint32_t kF10 = 0x79;
constexpr std::uint32_t kCtrlF10 = kGameModControl * 256 + 0x79;
constexpr std::uint32_t kQuickKey = kGameModAlt * 256 + 'Q';

// The slot order is Start, Stop, quick key, fallback, and a slot's index is also the number of its
// bit in the reported mask. A code of 0 leaves the slot empty. The entries start fresh, with no
// press remembered from an earlier test.
GameKeyEntries entriesFor(std::uint32_t start, std::uint32_t stop, std::uint32_t quick = 0,
                          std::uint32_t fallback = 0) {
    GameKeyEntries entries{};
    entries[0].code = start;
    entries[1].code = stop;
    entries[2].code = quick;
    entries[3].code = fallback;
    return entries;
}

// The scan code defaults to 0, so such events can match by virtual key alone. The Alt flag keeps
// its default, and tests that need Alt set it on the returned event.
HookKeyEvent keyEvent(std::uint32_t vk, bool down, std::uint32_t scan = 0) {
    HookKeyEvent event;
    event.vk = vk;
    event.scan = scan;
    event.down = down;
    return event;
}

// Start and Stop are watched when registered or when the exclusive switch is on, and their slot is
// 0 otherwise. A Stop key equal to Start leaves its slot at 0, so one press can't raise two bits.
// That holds even if only Stop is registered: the seventh case then watches nothing.
TEST(WatchedGameKeysTest, FollowsRegistrationsAndTheExclusiveSwitch) {
    struct Case {
        GameKeyBindings bindings;
        std::array<std::uint32_t, 4> expected;
    };
    // The fields run Start code, Stop code, Start registered, Stop registered, exclusive, quick
    // key, fallback registered. In the second case Stop is unregistered and exclusive is off, so
    // slot 1 is 0; the third differs only in the exclusive switch and gets kF10 back.
    const Case cases[] = {
        {{kBackslash, kF10, true, true, false, 0, false}, {kBackslash, kF10, 0, 0}},
        {{kBackslash, kF10, true, false, false, 0, false}, {kBackslash, 0, 0, 0}},
        {{kBackslash, kF10, true, false, true, 0, false}, {kBackslash, kF10, 0, 0}},
        {{kBackslash, kBackslash, true, true, true, 0, false}, {kBackslash, 0, 0, 0}},
        {{kBackslash, kF10, false, false, true, 0, false}, {kBackslash, kF10, 0, 0}},
        {{kBackslash, kF10, false, true, false, 0, false}, {0, kF10, 0, 0}},
        {{kBackslash, kBackslash, false, true, false, 0, false}, {0, 0, 0, 0}},
        {{kBackslash, kF10, false, false, false, kQuickKey, true}, {0, 0, kQuickKey, 1656}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(watchedGameKeys(c.bindings), c.expected);
    }
}

// The held modifiers must equal those in the code exactly, with one exception: a bare backslash or
// ISO key in the Start or Stop slot also accepts Shift alone. The exception is dropped when the
// opposite key is that same key with Shift, since the press then belongs to the other action.
TEST(GameKeyPressMatchesTest, ModifiersAndTheShiftLeniency) {
    // The index is the slot being tested, and the other code is the opposite one of the Start and
    // Stop pair, needed to see whether the Shift variant is taken.
    struct Case {
        std::uint32_t code;
        std::uint32_t modifiers;
        int index;
        std::uint32_t other;
        bool expected;
    };
    const Case cases[] = {
        {kBackslash, 0, 0, kF10, true},
        {kBackslash, kGameModShift, 0, kF10, true},
        {kBackslash, kGameModShift, 1, kF10, true},
        {kBackslash, kGameModShift, 0, kShiftBackslash, false},  // Stop is Shift + backslash
        {kShiftBackslash, kGameModShift, 1, kBackslash, true},
        {kVkIsoKey, kGameModShift, 0, kF10, true},
        {kVkIsoKey, kGameModShift, 0, kGameModShift * 256 + kVkIsoKey, false},
        {kBackslash, kGameModShift, 2, 0, false},  // the quick key has no leniency
        {kBackslash, kGameModShift, 3, 0, false},
        {kBackslash, kGameModControl, 0, kF10, false},
        {kBackslash, kGameModShift | kGameModControl, 0, kF10, false},
        {kBackslash, kGameModShift | kGameModWin, 0, kF10, false},
        {kF10, kGameModShift, 0, 0, false},
        {kCtrlF10, kGameModControl, 1, 0, true},
        {kCtrlF10, kGameModControl | kGameModAlt, 1, 0, false},
        {kGameModWin * 256 + kF10, kGameModWin, 0, 0, true},
        {kGameModWin * 256 + kF10, 0, 0, 0, false},
        {kGameModControl * 256 + kBackslash, kGameModShift, 0, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gameKeyPressMatches(c.code, c.modifiers, c.index, c.other), c.expected)
            << c.code << " mods " << c.modifiers << " entry " << c.index;
    }
}

// Only the key part of the code is compared here, so Ctrl + Z matches without any modifier being
// passed. An event reported as Y with scan code 0x2C still counts as Z, because the physical key
// decides when the layout moves the letter. With the last argument true, scan code 0x2B no longer
// finds backslash.
TEST(HookEventIsKeyTest, ScanCodesStandInForRemappedKeys) {
    EXPECT_TRUE(hookEventIsKey(kBackslash, kBackslash, 0x2B, false));
    EXPECT_TRUE(hookEventIsKey(kBackslash, 0xBF, 0x2B, false));
    EXPECT_FALSE(hookEventIsKey(kBackslash, 0xBF, 0x2B, true));
    EXPECT_TRUE(hookEventIsKey(kVkIsoKey, 0xBA, 0x56, false));
    EXPECT_TRUE(hookEventIsKey(kGameModControl * 256 + 'Z', 'Y', 0x2C, false));
    EXPECT_FALSE(hookEventIsKey(kF10, 'Y', 0x2C, false));
}

TEST(GameKeyHookTest, AnExclusiveKeyIsSwallowedDownRepeatAndUp) {
    GameKeyEntries entries = entriesFor(kBackslash, kF10);
    // The last three arguments are the held modifiers, whether the game is in front, and the
    // exclusive switch. The expected mask is 1 because Start is slot 0.
    HookVerdict down = gameKeyHookEvent(entries, keyEvent(kBackslash, true), 0, true, true);
    EXPECT_TRUE(down.swallow);
    EXPECT_EQ(down.bits, 1u);
    // Auto-repeats arrive as further key-down events. They stay swallowed, or the game would see
    // the key halfway through the press, but they carry no bit, or holding the key would fire
    // again and again.
    for (int repeat = 0; repeat < 3; ++repeat) {
        HookVerdict again = gameKeyHookEvent(entries, keyEvent(kBackslash, true), 0, true, true);
        EXPECT_TRUE(again.swallow);
        EXPECT_EQ(again.bits, 0u);
    }
    // The release is swallowed because its press was; the game would otherwise get a key up
    // without a key down. It also clears both flags, which is what makes the next key down a new
    // press.
    HookVerdict up = gameKeyHookEvent(entries, keyEvent(kBackslash, false), 0, true, true);
    EXPECT_TRUE(up.swallow);
    EXPECT_FALSE(entries[0].swallowing);
    EXPECT_FALSE(entries[0].hookDown);
    // The next press is reported again.
    EXPECT_EQ(gameKeyHookEvent(entries, keyEvent(kBackslash, true), 0, true, true).bits, 1u);
}

TEST(GameKeyHookTest, WithoutExclusiveTheGameSeesTheKeyAndThePressIsReportedOnce) {
    GameKeyEntries entries = entriesFor(kBackslash, kF10);
    HookVerdict down = gameKeyHookEvent(entries, keyEvent(kBackslash, true), 0, true, false);
    EXPECT_FALSE(down.swallow);
    EXPECT_EQ(down.bits, 1u);
    EXPECT_EQ(gameKeyHookEvent(entries, keyEvent(kBackslash, true), 0, true, false).bits, 0u);
    // Polling sees the held key afterwards and does not report it again.
    EXPECT_EQ(pollGameKeys(entries, {true, false, false, false}, 0, true), 0u);
    EXPECT_FALSE(gameKeyHookEvent(entries, keyEvent(kBackslash, false), 0, true, false).swallow);
}

TEST(GameKeyHookTest, QuickKeyIsNeverSwallowedAndOtherKeysPass) {
    GameKeyEntries entries = entriesFor(kBackslash, kF10, kQuickKey);
    HookKeyEvent quick = keyEvent('Q', true);
    // Alt comes from the event's own flag here, since the modifiers argument is 0. The press is
    // reported, yet not swallowed even with the exclusive switch on.
    quick.altFlag = true;
    HookVerdict verdict = gameKeyHookEvent(entries, quick, 0, true, true);
    EXPECT_FALSE(verdict.swallow);
    EXPECT_EQ(verdict.bits, 1u << kGameKeyQuick);
    EXPECT_FALSE(gameKeyHookEvent(entries, keyEvent('W', true), 0, true, true).swallow);
    // This check asks only whether the key belongs to a slot, by virtual key or by scan code, as
    // 0xBF with 0x2B shows. Empty slots match nothing.
    EXPECT_FALSE(hookEventWatched(entries, keyEvent('W', true)));
    EXPECT_TRUE(hookEventWatched(entries, keyEvent(0xBF, true, 0x2B)));
    EXPECT_FALSE(hookEventWatched(GameKeyEntries{}, keyEvent(kBackslash, true)));
}

TEST(GameKeyHookTest, NothingIsReportedOrSwallowedOutsideTheGame) {
    GameKeyEntries entries = entriesFor(kBackslash, kF10);
    HookVerdict verdict = gameKeyHookEvent(entries, keyEvent(kBackslash, true), 0, false, true);
    EXPECT_FALSE(verdict.swallow);
    EXPECT_EQ(verdict.bits, 0u);
    // The press was let through, so the release must be too; swallowing it would leave the key
    // stuck down for the other program.
    EXPECT_FALSE(gameKeyHookEvent(entries, keyEvent(kBackslash, false), 0, false, true).swallow);
}

TEST(GameKeyHookTest, ShiftBackslashStartsUnlessStopIsShiftBackslash) {
    GameKeyEntries lenient = entriesFor(kBackslash, kF10);
    EXPECT_EQ(gameKeyHookEvent(lenient, keyEvent(kBackslash, true), kGameModShift, true, true).bits,
              1u);
    // Both slots hold the backslash key here. With Shift held, Start loses its leniency and only
    // the Stop bit, 1 << 1, is raised.
    GameKeyEntries strict = entriesFor(kBackslash, kShiftBackslash);
    const HookVerdict verdict =
        gameKeyHookEvent(strict, keyEvent(kBackslash, true), kGameModShift, true, true);
    EXPECT_EQ(verdict.bits, 1u << kGameKeyStop);
    EXPECT_TRUE(verdict.swallow);
}

TEST(GameKeyHookTest, TheEventsAltFlagCountsAsAlt) {
    GameKeyEntries entries = entriesFor(kGameModAlt * 256 + kF10, 0);
    HookKeyEvent event = keyEvent(kF10, true);
    // Alt in the modifiers argument doesn't count when the event's flag is clear; the flag alone
    // decides about Alt.
    EXPECT_EQ(gameKeyHookEvent(entries, event, kGameModAlt, true, false).bits, 0u);
    // Without this release the next key down would be taken for an auto-repeat of the first.
    gameKeyHookEvent(entries, keyEvent(kF10, false), 0, true, false);
    event.altFlag = true;
    EXPECT_EQ(gameKeyHookEvent(entries, event, 0, true, false).bits, 1u);
}

// Polling takes one held state per slot and reports the change from up to held, so a key that
// stays held gives its bit once. Stop is slot 1, hence the mask 2 when Ctrl is held with it.
TEST(PollGameKeysTest, ReportsPressesTheHookMissedOnce) {
    GameKeyEntries entries = entriesFor(kBackslash, kCtrlF10);
    EXPECT_EQ(pollGameKeys(entries, {true, false, false, false}, 0, true), 1u);
    EXPECT_EQ(pollGameKeys(entries, {true, false, false, false}, 0, true), 0u);
    EXPECT_EQ(pollGameKeys(entries, {false, false, false, false}, 0, true), 0u);
    EXPECT_EQ(pollGameKeys(entries, {false, true, false, false}, kGameModControl, true), 2u);
    EXPECT_EQ(pollGameKeys(entries, {false, false, false, false}, 0, true), 0u);
    EXPECT_EQ(pollGameKeys(entries, {false, true, false, false}, 0, true), 0u);  // no Ctrl
}

TEST(PollGameKeysTest, SkipsPressesTheHookSawAndSwallowedOnes) {
    GameKeyEntries entries = entriesFor(kBackslash, 0);
    gameKeyHookEvent(entries, keyEvent(kBackslash, true), 0, true, false);
    EXPECT_EQ(pollGameKeys(entries, {true, false, false, false}, 0, true), 0u);
    // The hook missed the release: polling's key up clears hookDown.
    pollGameKeys(entries, {false, false, false, false}, 0, true);
    EXPECT_FALSE(entries[0].hookDown);
    EXPECT_EQ(pollGameKeys(entries, {true, false, false, false}, 0, true), 1u);

    // A swallowed press has already been reported by the hook, so polling must stay quiet about it
    // even when told that the key is held.
    GameKeyEntries swallowed = entriesFor(kBackslash, 0);
    gameKeyHookEvent(swallowed, keyEvent(kBackslash, true), 0, true, true);
    EXPECT_EQ(pollGameKeys(swallowed, {true, false, false, false}, 0, true), 0u);
}

// When several bits are set, one action wins: the double wheel first, then Start, Stop, the
// fallback and the quick key. Removing the leading bits step by step shows the order: 0x0F gives
// Start, 0x0E Stop, 0x0C the fallback and 0x04 the quick key.
TEST(GameKeyActionTest, PicksOneActionInItsOrder) {
    GameKeyActionInputs all{true, true, true, true, true};
    EXPECT_EQ(gameKeyAction(0, all), 0);
    EXPECT_EQ(gameKeyAction(0x1F, all), kHotkeyIdFallback);
    EXPECT_EQ(gameKeyAction(0x0F, all), kHotkeyIdStart);
    EXPECT_EQ(gameKeyAction(0x0E, all), kHotkeyIdStop);
    EXPECT_EQ(gameKeyAction(0x0C, all), kHotkeyIdFallback);
    EXPECT_EQ(gameKeyAction(0x04, all), kHotkeyIdQuick);
    GameKeyActionInputs noWheel = all;
    noWheel.doubleWheel = false;
    EXPECT_EQ(gameKeyAction(kDoubleWheelBit, noWheel), 0);
    // A Start that may not fire does not use up the report: with bits 0 and 1 set, the choice
    // falls through to Stop.
    GameKeyActionInputs startFired = all;
    startFired.startMayFire = false;
    EXPECT_EQ(gameKeyAction(0x03, startFired), kHotkeyIdStop);
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

TEST(GameKeysNeedRestartTest, RestartsOnAnyChangeWhileAGameIsInFront) {
    // Only the distinct addresses of these two matter; they serve as window handles that differ.
    int game = 0;
    int other = 0;
    const GameKeysPlan running{&game, false, {kVkBackslash, 0, 0, 0}};
    EXPECT_FALSE(gameKeysNeedRestart(running, running));
    EXPECT_TRUE(gameKeysNeedRestart(running, {&other, false, running.codes}));
    EXPECT_TRUE(gameKeysNeedRestart(running, {&game, true, running.codes}));
    EXPECT_TRUE(gameKeysNeedRestart(running, {&game, false, {kVkBackslash, 0x79, 0, 0}}));
    EXPECT_TRUE(gameKeysNeedRestart(running, {}));
    // No game before or after: the keys may change freely.
    EXPECT_FALSE(gameKeysNeedRestart({nullptr, false, {1, 2, 3, 4}}, {}));
}

// The result is the slot that fired, or -1 for none. The flags remember that a key is down, so
// each press here has to be followed by its release before the next one can fire.
TEST(RawGameKeyEventTest, FiresOncePerPressWithTheSameMatchingRule) {
    RawGameKeyFlags flags;
    const std::uint32_t start = kVkBackslash;
    const std::uint32_t stop = kGameModControl * 256 + 0x79;
    HookKeyEvent down{kVkBackslash, 0x2B, false, true, false};
    HookKeyEvent up{kVkBackslash, 0x2B, false, false, false};
    EXPECT_EQ(rawGameKeyEvent(flags, start, stop, down, 0), kGameKeyStart);
    EXPECT_EQ(rawGameKeyEvent(flags, start, stop, down, 0), -1);  // auto-repeat
    EXPECT_EQ(rawGameKeyEvent(flags, start, stop, up, 0), -1);
    EXPECT_EQ(rawGameKeyEvent(flags, start, stop, down, kGameModShift), kGameKeyStart);
    rawGameKeyEvent(flags, start, stop, up, 0);
    // By scan code when the layout gives the key another virtual key.
    HookKeyEvent remapped{0xBF, 0x2B, false, true, false};
    EXPECT_EQ(rawGameKeyEvent(flags, start, stop, remapped, 0), kGameKeyStart);
    HookKeyEvent f10{0x79, 0x44, false, true, false};
    EXPECT_EQ(rawGameKeyEvent(flags, start, stop, f10, 0), -1);  // without Ctrl
    // The press without Ctrl fired nothing but still counts as held, so the key is released before
    // it is tried again with Ctrl.
    f10.down = false;
    rawGameKeyEvent(flags, start, stop, f10, 0);
    f10.down = true;
    EXPECT_EQ(rawGameKeyEvent(flags, start, stop, f10, kGameModControl), kGameKeyStop);
}

}  // namespace
}  // namespace zelk
