/*
 * Checks how keyName() turns a key code into text: modifier prefixes first, then the project's own
 * name for the key, then the system's name, and the number as a last resort. The system is passed
 * in through SystemKeyNames, so a map can stand in for the keyboard layout. keyNameParam() is
 * checked apart, as the packed value built from a scan code and a virtual key.
 */
#include <gtest/gtest.h>

#include <map>

#include "input/key_names.h"

namespace zelk {
namespace {

class FakeSystemKeyNames : public SystemKeyNames {
public:
    std::map<std::uint32_t, std::wstring> names;
    std::wstring nameOf(std::uint32_t vk) const override {
        const auto found = names.find(vk);
        // An empty string means the system has no name, which sends keyName() on to the number:
        // 0xDB, absent from the map below, reads as VK 219.
        return found == names.end() ? std::wstring() : found->second;
    }
};

TEST(KeyName, OwnNamesWithModifierPrefixes) {
    const NoSystemKeyNames none;
    // 1656 is 0x678: the low byte 0x78 is F9, and the bits above it, 0x600, are Ctrl and Shift
    // together.
    const std::pair<KeyCode, const wchar_t*> cases[] = {
        {1656, L"Ctrl+Shift+F9"},
        {220, L"\\"},
        {kVkIso102, L"\\ (ISO)"},
        {kVkNumpad0, L"Num 0"},
        {kVkNumpad9, L"Num 9"},
        {kVkF1, L"F1"},
        {kVkF24, L"F24"},
        {kVkPause, L"Pause"},
        {makeKeyCode(kModAlt, kVkSpace), L"Alt+Space"},
        {kVkInsert, L"Ins"},
        {makeKeyCode(kModControl, kVkDelete), L"Ctrl+Del"},
        {makeKeyCode(kModControl | kModAlt | kModShift, 'A'), L"Ctrl+Alt+Shift+A"},
        {makeKeyCode(kModAlt | kModShift, '7'), L"Alt+Shift+7"},
        {kVkScrollLock, L"Scroll Lock"},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(keyName(code, none), name) << code;
    }
}

TEST(KeyName, OtherKeysTakeTheSystemNameOrTheNumber) {
    FakeSystemKeyNames system;
    system.names[kVkPageUp] = L"Page Up";
    system.names[0xBA] = std::wstring(80, L'x');
    EXPECT_EQ(keyName(0x221, system), L"Ctrl+Page Up");
    // Only the system's part is cut: 80 characters become 63, and the Ctrl+ prefix comes on top of
    // that.
    EXPECT_EQ(keyName(makeKeyCode(kModControl, 0xBA), system), L"Ctrl+" + std::wstring(63, L'x'));
    EXPECT_EQ(keyName(makeKeyCode(kModControl, 0xDB), system), L"Ctrl+VK 219");
    // Our own names win over the system's.
    system.names[kVkBackslash] = L"OEM_5";
    EXPECT_EQ(keyName(220, system), L"\\");
}

// The scan code sits in bits 16 to 23 and bit 24 marks an extended key, so 0x49 for Page Up gives
// 0x01490000, while 0xBA leaves bit 24 clear.
TEST(KeyNameParam, MarksTheExtendedKeys) {
    EXPECT_EQ(keyNameParam(0x49, kVkPageUp), (0x49u << 16) | (1u << 24));
    EXPECT_EQ(keyNameParam(0x50, kVkDown), (0x50u << 16) | (1u << 24));
    EXPECT_EQ(keyNameParam(0x35, kVkDivide), (0x35u << 16) | (1u << 24));
    EXPECT_EQ(keyNameParam(0x27, 0xBA), 0x27u << 16);
    EXPECT_EQ(keyNameParam(0x52, kVkInsert), 0x52u << 16);
}

}  // namespace
}  // namespace zelk
