/*
 * Checks which key combinations may serve as hotkeys, what becomes of a key read from the hotkeys
 * file, and how a combination is packed into one number. The low 8 bits hold the virtual key and
 * the modifier bits sit above them. The first two tests share one case type and run through
 * tables, and the last two fix the number layout and the mapping from modifier keys to bits.
 */
#include <gtest/gtest.h>

#include "input/key_codes.h"

namespace zelk {
namespace {

// Used by two tables: in the first, allowed is the expected answer itself; in the second, it says
// whether the key is kept or replaced by the default.
struct AllowedCase {
    KeyCode code;
    bool allowed;
    const char* what;
};

// Function keys and some special keys may stand alone, while letters need Ctrl or Alt because they
// are typed all the time. Several rows sit right beside a limit, such as 0x88 after F24 or 0xC1
// after 0xC0, to catch a range that is one too wide.
TEST(IsAllowedKey, FollowsTheKeyTable) {
    const AllowedCase cases[] = {
        {220, true, "backslash alone (the default)"},
        {kFallbackKey, true, "Ctrl + Shift + F9"},
        {kVkPause, true, "Pause alone"},
        {kVkInsert, true, "Insert alone"},
        {kVkNumpad0, true, "numeric keypad 0"},
        {0x6F, true, "numeric keypad divide"},
        {kVkF1, true, "F1"},
        {kVkF11, true, "F11"},
        {kVkF12, false, "F12 is the debugger's key"},
        {makeKeyCode(kModControl, kVkF12), false, "Ctrl + F12"},
        {kVkF13, true, "F13"},
        {kVkF24, true, "F24"},
        {0x88, false, "just past F24"},
        {kVkScrollLock, true, "Scroll Lock"},
        {kVkIso102, true, "ISO key alone"},
        {makeKeyCode(kModShift, kVkIso102), true, "Shift + ISO key"},
        {'A', false, "a letter alone"},
        {makeKeyCode(kModShift, 'A'), false, "Shift alone is not enough"},
        {makeKeyCode(kModControl, 'A'), true, "Ctrl + A"},
        {makeKeyCode(kModAlt, 'Z'), true, "Alt + Z"},
        {makeKeyCode(kModControl, '0'), true, "Ctrl + 0"},
        {makeKeyCode(kModControl, '9'), true, "Ctrl + 9"},
        {makeKeyCode(kModControl, kVkBackspace), true, "Ctrl + Backspace"},
        {makeKeyCode(kModAlt, kVkSpace), true, "Alt + Space"},
        {makeKeyCode(kModControl, kVkPageUp), true, "Ctrl + Page Up"},
        {makeKeyCode(kModControl, kVkDown), true, "Ctrl + Down"},
        {makeKeyCode(kModControl, 0x29), false, "Ctrl + Select"},
        {makeKeyCode(kModControl, kVkDelete), true, "Ctrl + Delete"},
        {makeKeyCode(kModControl, 0xBA), true, "Ctrl + ;"},
        {makeKeyCode(kModControl, 0xC0), true, "Ctrl + `"},
        {makeKeyCode(kModControl, 0xC1), false, "Ctrl + 0xC1"},
        {makeKeyCode(kModControl, 0xDB), true, "Ctrl + ["},
        {makeKeyCode(kModControl, 0xDE), true, "Ctrl + '"},
        {makeKeyCode(kModControl, 0xDF), false, "Ctrl + 0xDF"},
        {makeKeyCode(kModControl, 0x0D), false, "Ctrl + Enter"},
        {makeKeyCode(kModControl, 0x1B), false, "Ctrl + Esc"},
        {makeKeyCode(kModControl, kVkShift), false, "a modifier as key"},
        {makeKeyCode(kModControl | kModAlt | kModShift, 'Q'), true, "all three modifiers"},
        {makeKeyCode(kModWin, kVkF1), false, "Windows-key bit"},
        {makeKeyCode(kModWin | kModControl, 'A'), false, "Windows-key bit with Ctrl"},
        {2047, false, "0x7FF: all modifiers and VK 0xFF"},
        {0, false, "nothing"},
    };
    for (const AllowedCase& c : cases) {
        EXPECT_EQ(isAllowedKey(c.code), c.allowed) << c.what << " (" << c.code << ")";
    }
}

// The hotkeys file is the user's to edit: what isAllowedKey refuses falls
// back to the default instead of being registered for the whole system.
TEST(KeyFromHotkeysFile, KeepsAllowedKeysAndReplacesTheRest) {
    const AllowedCase cases[] = {
        {makeKeyCode(kModControl, 'A'), true, "Ctrl + A"},
        {kVkF8, true, "F8"},
        {kFallbackKey, true, "Ctrl + Shift + F9"},
        {'A', false, "plain A"},
        {0x0D, false, "Enter"},
        {kVkF12, false, "F12"},
        {0, false, "0"},
        {0xFFFFFFFFu, false, "-1 as the profile reads it"},
        {makeKeyCode(8, kVkF1), false, "a Windows-key bit"},
    };
    for (const AllowedCase& c : cases) {
        // An allowed key must come back unchanged, modifiers included; anything else gives the
        // default, so even a 0 in the file leaves a usable key.
        EXPECT_EQ(keyFromHotkeysFile(c.code), c.allowed ? c.code : kDefaultKey) << c.what;
    }
}

// Fixed numbers are compared on purpose: such codes can stand in the hotkeys file, so a changed
// layout would give saved keys another meaning. For example, 1656 is 6 × 256 + 120: 6 is Ctrl with
// Shift, and 120 is F9.
TEST(KeyCodes, EncodeModifiersAboveTheVirtualKey) {
    EXPECT_EQ(kFallbackKey, 1656u);
    EXPECT_EQ(kReplaySaveKey, 1655u);
    EXPECT_EQ(virtualKeyOf(1656), kVkF9);
    EXPECT_EQ(modifiersOf(1656), kModControl | kModShift);
    // 346 is 1 × 256 + 90, Alt with Z; 1370 is 5 × 256 + 90, the same key with Shift added.
    EXPECT_EQ(kQuickKeyChoices[0].code, 346u);
    EXPECT_EQ(kQuickKeyChoices[1].code, 1370u);
    EXPECT_EQ(kQuickKeyChoices[2].code, 889u);
}

// Windows reports Shift, Ctrl and Alt by a general code or by separate left and right codes, and
// all three must give the same bit. The Windows key has only a left and a right code. Any other
// key gives 0, so the result can be combined into a modifier set without a check.
TEST(ModifierBitOfKey, CoversGenericLeftAndRightCodes) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0x10, kModShift},   {0xA0, kModShift},   {0xA1, kModShift}, {0x11, kModControl},
        {0xA2, kModControl}, {0xA3, kModControl}, {0x12, kModAlt},   {0xA4, kModAlt},
        {0xA5, kModAlt},     {0x5B, kModWin},     {0x5C, kModWin},   {'A', 0u},
        {kVkBackslash, 0u},
    };
    for (const auto& [vk, bit] : cases) {
        EXPECT_EQ(modifierBitOfKey(vk), bit) << vk;
    }
}

}  // namespace
}  // namespace zelk
