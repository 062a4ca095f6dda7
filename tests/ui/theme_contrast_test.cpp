/*
 * Holds text colours to a readable contrast in both themes. The ratio function is first checked on
 * pairs with known answers; chosenPairs then gathers text and background colours for one theme,
 * and the last test runs the ratio over that list for light and dark. A new colour comes under the
 * limit only once it has a row in the list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/theme_colours.h"
#include "ui/popup_menu_model.h"
#include "ui/quick_panel_model.h"

namespace zelk {
namespace {

TEST(ThemeContrast, RatiosOfKnownPairs) {
    // The ratio is (lighter + 0.05) / (darker + 0.05) on luminances from 0 to 1, so white on black
    // gives 1.05 / 0.05 = 21, the highest possible, and two equal colours give 1, the lowest.
    EXPECT_NEAR(contrastRatio(0xFFFFFF, 0x000000), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(0x777777, 0x777777), 1.0, 1e-9);
    // The Parts' disabled record button: white on #A9AABE.
    EXPECT_NEAR(contrastRatio(0xFFFFFF, 0xA9AABE), 2.29, 0.01);
    // Swapping text and background must not change the ratio, so callers need not know which of
    // the two is lighter.
    EXPECT_NEAR(contrastRatio(0x0071E3, 0xFFFFFF), contrastRatio(0xFFFFFF, 0x0071E3), 1e-12);
}

// Both colours are 0xRRGGBB without alpha; the name serves only to identify the pair in a failure
// message.
struct Pair {
    const char* what;
    std::uint32_t text;
    std::uint32_t background;
};

// Every text colour chosen where the Parts give none, on each background it
// is drawn on.
std::vector<Pair> chosenPairs(bool dark) {
    const Palette& p = palette(dark);
    const ControlColours& c = controlColours(dark);
    // The second argument is the highlight and the third tells whether the item is enabled, so
    // these four calls cover each combination. Grey items must meet the same limit as the others.
    const MenuItemColours plain = menuItemColours(dark, false, true);
    const MenuItemColours lit = menuItemColours(dark, true, true);
    const MenuItemColours grey = menuItemColours(dark, false, false);
    const MenuItemColours greyLit = menuItemColours(dark, true, false);
    // The rows hold copies of the colours. Those built only from quick_colours and literals ignore
    // the theme, so they are the same in both passes.
    return {
        {"menu text", plain.text, plain.background},
        {"menu text highlighted", lit.text, lit.background},
        {"menu key", plain.key, plain.background},
        {"menu key highlighted", lit.key, lit.background},
        {"menu title", menuTitleColour(dark, MenuTitle::Heading), menuBackground(dark)},
        {"menu title's note", menuTitleColour(dark, MenuTitle::Note), menuBackground(dark)},
        {"menu grey", grey.text, grey.background},
        {"menu grey highlighted", greyLit.text, greyLit.background},
        {"row text under the pointer", p.text, c.hover},
        {"row file name under the pointer", p.subtext, c.hover},
        {"default button", c.primaryText, c.primary},
        {"default button hovered", c.primaryText, c.primaryHover},
        {"default button pressed", c.primaryText, c.primaryPressed},
        {"button", c.secondaryText, c.secondary},
        {"button hovered", c.secondaryText, c.secondaryHover},
        {"button pressed", c.secondaryText, c.secondaryPressed},
        {"disabled button", c.disabledText, c.disabledFill},
        {"disabled text on a card", c.disabledText, p.card},
        {"status refusal", c.error, p.card},
        {"empty list hint", p.subtext, p.card},
        {"tooltip", c.tooltipText, c.tooltip},
        {"panel label under the pointer", p.text, c.hover},
        {"panel accent under the pointer", c.hoverText, c.hover},
        {"panel accent pressed", c.pressedText, c.pressed},
        {"record button under the pointer, left", 0xFFFFFF, c.recordHoverFrom},
        {"record button under the pointer, right", 0xFFFFFF, c.recordHoverTo},
        {"stop button under the pointer", 0xFFFFFF, c.recordStopHover},
        {"game button under the pointer", c.gameButtonHoverText, c.gameButtonHover},
        {"running buffer button under the pointer", 0x13131A, c.replayButtonHover},
        {"replay bar under the pointer", 0xFFBE55, c.replayBarHover},
        {"replay bar pressed", 0xFFBE55, c.replayBarPressed},
        {"notice order button pressed", 0xFFFFFF, c.noticeOrderPressed},
        {"notice copy button pressed", 0xFFFFFF, c.noticeCopyPressed},
        {"quick record tile pressed", quick_colours::kDark, quick_colours::kRecordPressed},
        {"quick record tile pressed, second line", 0x273516, quick_colours::kRecordPressed},
        {"quick copy pressed", quick_colours::kDark, quick_colours::kCopyPressed},
        {"quick tile pressed", quick_colours::kWhite, quick_colours::kTilePressed},
        {"quick tile pressed, state", quick_colours::kAccent, quick_colours::kTilePressed},
        {"quick tile pressed, grey", quick_colours::kGrey, quick_colours::kTilePressed},
        {"quick row pressed", quick_colours::kWhite, quick_colours::kRowPressed},
        {"quick row pressed, link", quick_colours::kAccent, quick_colours::kRowPressed},
        {"quick link pressed", quick_colours::kAccent, quick_colours::kLinkPressed},
        {"quick close pressed", quick_colours::kWhite, quick_colours::kClosePressed},
    };
}

TEST(ThemeContrast, EveryChosenTextReachesFourAndAHalfToOne) {
    for (bool dark : {false, true}) {
        for (const Pair& pair : chosenPairs(dark)) {
            // An EXPECT carries on after a failure, so one run names each pair that falls short in
            // either theme. The hex has no leading zeros: 0x0071E3 would print as #71e3.
            EXPECT_GE(contrastRatio(pair.text, pair.background), 4.5)
                << (dark ? "dark " : "light ") << pair.what << std::hex << " #" << pair.text
                << " on #" << pair.background;
        }
    }
}

}  // namespace
}  // namespace zelk
