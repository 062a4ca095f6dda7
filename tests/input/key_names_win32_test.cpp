#include <gtest/gtest.h>

#include "input/key_names_win32.h"

namespace zelk {
namespace {

// The layout's name for a key without a name of ours: whatever the system
// says, never empty (the number stands in) and never longer than 63.
TEST(SystemKeyNamesWin32, NamesPageUpAndPunctuation) {
    const SystemKeyNamesWin32 system;
    for (const KeyCode code : {KeyCode{0x221}, makeKeyCode(kModControl, 0xBA)}) {
        const std::wstring name = keyName(code, system);
        ASSERT_GT(name.size(), 5u);
        EXPECT_EQ(name.substr(0, 5), L"Ctrl+");
        EXPECT_LE(name.size(), 5 + kMaxSystemKeyNameLength);
    }
    EXPECT_EQ(keyName(1656, system), L"Ctrl+Shift+F9");
}

}  // namespace
}  // namespace zelk
