/*
 * Checks which windows the game menu offers and how their titles become labels. Ampersands are
 * doubled because a Windows menu reads a single one as a mnemonic mark, and each control character
 * becomes a space.
 */
#include <gtest/gtest.h>

#include "input/game_menu_labels.h"

namespace zelk {
namespace {

// These handles are only compared and passed along, so small numbers can stand for windows.
WindowHandle windowId(std::uintptr_t id) {
    return reinterpret_cast<WindowHandle>(id);
}

struct LabelCase {
    std::wstring title;
    std::wstring expected;
};

TEST(CleanMenuLabelTest, DoublesAmpersandsReplacesControlsAndCutsLongLabels) {
    const std::wstring eighty(80, L'a');
    const std::wstring sixtySix(66, L'b');
    // The limit of 66 characters applies after doubling: three ampersands take 6 places and leave
    // 60 for the letters. With 65 letters before an ampersand, its pair would end at 67, and it is
    // kept whole rather than cut to a single one.
    const LabelCase cases[] = {
        {L"Silver Palace", L"Silver Palace"},
        {L"Tom & Jerry", L"Tom && Jerry"},
        {L"tab\there\r\nend", L"tab here  end"},
        {eighty, std::wstring(66, L'a') + L"…"},
        // Ampersands count as their doubled form.
        {L"&&&" + eighty, L"&&&&&&" + std::wstring(60, L'a') + L"…"},
        // A pair that crosses the limit stays whole.
        {std::wstring(65, L'c') + L"&x", std::wstring(65, L'c') + L"&&…"},
        {std::wstring(65, L'd'), std::wstring(65, L'd')},
        // Exactly 66 characters: nothing is cut, so nothing is marked.
        {sixtySix, sixtySix},
        {L"", L""},
    };
    for (const LabelCase& c : cases) {
        EXPECT_EQ(cleanMenuLabel(c.title), c.expected) << c.title.size();
    }
}

TEST(GameMenuEntryTest, OffersTitledWindowsAndLargeUntitledEngineWindows) {
    constexpr std::uint32_t own = 100;
    MenuWindowFacts titled{windowId(1), 7, true, false, false, L"Silver Palace", L"Game", 10, 10};
    MenuWindowFacts unity{windowId(2), 4242, true, false, false, L"", L"UnityWndClass", 160, 120};
    MenuWindowFacts smallUnity = unity;
    // The height of 200 is ample, so the width of 150 alone rules this window out, while 160 × 120
    // is enough.
    smallUnity.clientWidth = 150;
    smallUnity.clientHeight = 200;
    MenuWindowFacts untitled{windowId(3), 7, true, false, false, L"", L"Notepad", 800, 600};
    // Each of the following copies changes one fact of a window that would be offered, so each
    // shows that this fact alone excludes it.
    MenuWindowFacts hidden = titled;
    hidden.visible = false;
    MenuWindowFacts tool = titled;
    tool.toolWindow = true;
    MenuWindowFacts shell = titled;
    shell.desktopOrShell = true;
    MenuWindowFacts mine = titled;
    mine.pid = own;
    MenuWindowFacts noProcess = titled;
    noProcess.pid = 0;

    const std::vector<GameMenuEntry> entries = gameMenuEntries(
        {hidden, titled, tool, smallUnity, unity, untitled, shell, mine, noProcess}, own);
    ASSERT_EQ(entries.size(), 2u);
    // Entries keep the order in which the windows were passed in.
    EXPECT_EQ(entries[0].window, windowId(1));
    EXPECT_EQ(entries[0].label, L"Silver Palace");
    EXPECT_EQ(entries[1].window, windowId(2));
    EXPECT_EQ(entries[1].pid, 4242u);
    EXPECT_EQ(entries[1].label, L"Игра без названия · UnityWndClass · 4242");
}

}  // namespace
}  // namespace zelk
