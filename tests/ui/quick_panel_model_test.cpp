/*
 * Checks the quick panel's geometry, input rules and shape list without a window or any drawing: a
 * QuickPanelView is filled by hand and plain functions are asked about it. Height, settings row
 * and hit tests take just the number of entries, while enabled items and Tab order also follow the
 * recording state. The painted result is read as QuickShape values, found by text or by corner.
 * Item ids link these parts: 1 to 6 are the fixed items, and entry k owns 10 + 4k to 13 + 4k.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/quick_panel_model.h"

namespace zelk {
namespace {

using namespace quick_colours;

// Sound is on, the microphone off and both keys registered, so a test changes just the fields it
// is about. The index in path and label keeps entries apart in a text search; the size text is
// shared by them.
QuickPanelView viewWith(std::size_t entries, AppState state = AppState::Idle) {
    QuickPanelView v;
    v.panel.state = state;
    v.panel.sound = true;
    v.panel.mic = false;
    v.panel.startKeyName = v.panel.stopKeyName = L"\\";
    v.panel.startRegistered = v.panel.stopRegistered = true;
    v.panel.quickKeyLabel = L"Alt + Z";
    for (std::size_t k = 0; k < entries; ++k) {
        RecentRecording r;
        r.path = L"C:\\v\\Зелк " + std::to_wstring(k) + L".mp4";
        r.label = L"Сегодня   10:0" + std::to_wstring(k) + L":00";
        r.sizeText = L"1.5 МБ";
        v.recent.push_back(r);
    }
    return v;
}

// Returns the first match. The pointer leads into the vector passed in, so it holds only while
// that vector lives, or until the end of the full expression when the argument is a temporary.
const QuickShape* findText(const std::vector<QuickShape>& shapes, const std::wstring& text) {
    for (const QuickShape& s : shapes) {
        if (s.kind == QuickShapeKind::Text && s.text == text) {
            return &s;
        }
    }
    return nullptr;
}

// The filled rectangle painted at (x, y), the last one when several are.
const QuickShape* findRect(const std::vector<QuickShape>& shapes, float x, float y) {
    // The loop goes on after a match so that a later rectangle at the same corner replaces an
    // earlier one. The floats are compared exactly, which works because the corners searched for
    // are whole units.
    const QuickShape* found = nullptr;
    for (const QuickShape& s : shapes) {
        if (s.kind == QuickShapeKind::RoundRect && s.x == x && s.y == y) {
            found = &s;
        }
    }
    return found;
}

// Each entry adds 64 units: 332 + 64 * 1 = 396 and 332 + 64 * 3 = 524. An empty list takes the
// room of two rows, 460, and growth stops at four, so six entries still give 588.
TEST(QuickPanelSize, HeightAndSettingsRowFollowTheNumberOfEntries) {
    const struct {
        std::size_t entries;
        int height;
        int settingsTop;
    } cases[] = {{0, 460, 397}, {1, 396, 333}, {2, 460, 397},
                 {3, 524, 461}, {4, 588, 525}, {6, 588, 525}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        EXPECT_EQ(quickPanelHeight(c.entries), c.height);
        EXPECT_EQ(quickSettingsRowTop(c.entries), c.settingsTop);
        // The settings row ends 17 units above the bottom edge.
        EXPECT_EQ(c.height - (c.settingsTop + 46), 17);
        const std::vector<QuickShape> shapes = quickPanelShapes(viewWith(c.entries));
        const QuickShape* row = findText(shapes, L"Настройки записи");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->y, c.settingsTop + 1);
    }
}

// Points are in logical units and item 0 means none. Many rows sit on either side of an edge: y =
// 396 misses the settings row, 397 hits it, 443 is its last unit and 444 is past it. The part
// within an entry is added to its first id, so the folder button of the fourth entry is 10 + 4 * 3
// + 3 = 25.
TEST(QuickPanelHitTest, EveryPlaceAtScaleOneAndScaled) {
    const struct {
        int x;
        int y;
        std::size_t entries;
        int item;
    } cases[] = {
        {340, 20, 0, kQuickItemClose},
        {383, 56, 0, kQuickItemClose},
        {335, 20, 0, 0},
        {384, 30, 0, 0},
        {17, 100, 0, 0},
        {378, 100, 0, 0},
        {18, 64, 0, kQuickItemRecord},
        {377, 131, 0, kQuickItemRecord},
        {100, 60, 0, 0},
        {192, 150, 0, kQuickItemSound},
        {193, 150, 0, 0},
        {202, 150, 0, 0},
        {203, 197, 0, kQuickItemMic},
        {253, 230, 0, 0},
        {254, 230, 0, kQuickItemGallery},
        // Empty list: the placeholder is no item, the settings row is at 397.
        {100, 300, 0, 0},
        {100, 396, 0, 0},
        {100, 397, 0, kQuickItemSettings},
        {100, 443, 0, kQuickItemSettings},
        {100, 444, 0, 0},
        // Entries: the thumbnail, the label above the link, the link, copy, folder.
        {30, 260, 2, 10},
        {100, 283, 2, 10},
        {100, 284, 2, 11},
        {65, 300, 2, 10},
        {226, 270, 2, 12},
        {334, 270, 2, 13},
        {100, 314, 2, 0},  // the gap between two rows
        {100, 320, 2, 14},
        {350, 350, 2, 17},
        {100, 384, 2, 0},  // a third row does not exist: the gap above settings
        {100, 397, 2, kQuickItemSettings},
        {340, 500, 4, 25},
        {100, 525, 4, kQuickItemSettings},
        {100, 333, 1, kQuickItemSettings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " n=" << c.entries);
        EXPECT_EQ(quickPanelItemAt(c.x, c.y, 1.0f, c.entries), c.item);
        // At 150 % the same logical point is found from its pixels.
        EXPECT_EQ(quickPanelItemAt(c.x * 3 / 2 + 1, c.y * 3 / 2 + 1, 1.5f, c.entries), c.item);
    }
    EXPECT_EQ(quickPanelItemAt(-5, 100, 1.0f, 4), 0);
}

TEST(QuickPanelItems, AvailabilityFollowsTheStateAndTheSources) {
    QuickPanelView idle = viewWith(2);
    for (int item : {1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16, 17}) {
        EXPECT_TRUE(quickPanelItemEnabled(idle, item)) << item;
    }
    // Ids that belong to nothing must read as disabled: 7 to 9 are the gap before the entries, and
    // 18 would be the first item of a third entry when there are two.
    for (int item : {0, 7, 8, 9, 18, 19, 25, 26}) {
        EXPECT_FALSE(quickPanelItemEnabled(idle, item)) << item;
    }

    // While recording without the microphone: its tile cannot be used; the
    // order links are grey, the other entry actions work.
    QuickPanelView rec = viewWith(2, AppState::Recording);
    EXPECT_TRUE(quickPanelItemEnabled(rec, kQuickItemSound));
    EXPECT_FALSE(quickPanelItemEnabled(rec, kQuickItemMic));
    EXPECT_FALSE(quickPanelItemEnabled(rec, 11));
    EXPECT_FALSE(quickPanelItemEnabled(rec, 15));
    EXPECT_TRUE(quickPanelItemEnabled(rec, 10));
    EXPECT_TRUE(quickPanelItemEnabled(rec, 12));
    EXPECT_TRUE(quickPanelItemEnabled(rec, 13));
    const auto shapes = quickPanelShapes(rec);
    const QuickShape* link = findText(shapes, L"№ заказа");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->rgb, kGrey);
    EXPECT_EQ(findText(quickPanelShapes(idle), L"№ заказа")->rgb, kAccent);

    for (AppState state : {AppState::Starting, AppState::Stopping}) {
        QuickPanelView busy = viewWith(1, state);
        EXPECT_FALSE(quickPanelItemEnabled(busy, kQuickItemSound));
        EXPECT_FALSE(quickPanelItemEnabled(busy, kQuickItemMic));
        EXPECT_FALSE(quickPanelItemEnabled(busy, 11));
    }
    // The two transitions differ for the record tile: it can still be used while a recording
    // starts, but not while one is being stopped.
    EXPECT_TRUE(quickPanelItemEnabled(viewWith(0, AppState::Starting), kQuickItemRecord));
    EXPECT_FALSE(quickPanelItemEnabled(viewWith(0, AppState::Stopping), kQuickItemRecord));
}

// Tab walks the ids up, or down with -1, passes over missing and disabled ones and wraps at both
// ends. Focus 0 stands for no focus: forwards it leads to 1, backwards to the last item, 17 with
// two entries.
TEST(QuickPanelFocus, TabSkipsMissingItemsAndWraps) {
    const QuickPanelView two = viewWith(2);
    // From "Настройки записи" to the cross, over 7 to 9 to the first entry.
    EXPECT_EQ(quickPanelNextFocus(two, 5, +1), 6);
    EXPECT_EQ(quickPanelNextFocus(two, 6, +1), 10);
    // From the last item of the last entry back to the record tile.
    EXPECT_EQ(quickPanelNextFocus(two, 17, +1), 1);
    EXPECT_EQ(quickPanelNextFocus(two, 0, +1), 1);
    EXPECT_EQ(quickPanelNextFocus(two, 10, -1), 6);
    EXPECT_EQ(quickPanelNextFocus(two, 1, -1), 17);
    EXPECT_EQ(quickPanelNextFocus(two, 0, -1), 17);
    EXPECT_EQ(quickPanelNextFocus(viewWith(4), 24, +1), 25);
    EXPECT_EQ(quickPanelNextFocus(viewWith(4), 25, +1), 1);
    EXPECT_EQ(quickPanelNextFocus(viewWith(0), 6, +1), 1);

    // While recording without the microphone the tile and the order links
    // are passed over.
    const QuickPanelView rec = viewWith(2, AppState::Recording);
    EXPECT_EQ(quickPanelNextFocus(rec, 2, +1), 4);
    EXPECT_EQ(quickPanelNextFocus(rec, 10, +1), 12);
    EXPECT_EQ(quickPanelNextFocus(rec, 12, -1), 10);

    // While saving the record tile is skipped after the wrap.
    const QuickPanelView saving = viewWith(1, AppState::Stopping);
    // The source tiles are locked as well, so after the wrap the walk passes 1, 2 and 3 and stops
    // at 4. Backwards from 4 it passes the same three and ends at 13.
    EXPECT_EQ(quickPanelNextFocus(saving, 13, +1), 4);
    EXPECT_EQ(quickPanelNextFocus(saving, 4, -1), 13);
}

// A focus inside an entry leads to that entry's copy button: 21 is entry (21 - 10) / 4 = 2, whose
// button is 12 + 4 * 2 = 20. A fixed item, no focus or an absent entry falls back to the first
// entry's 12, and an empty list gives 0.
TEST(QuickPanelFocus, CtrlCCopiesTheFocusedEntryOrTheNewest) {
    QuickPanelView v = viewWith(3);
    const struct {
        int focus;
        int item;
    } cases[] = {{0, 12}, {6, 12}, {1, 12}, {10, 12}, {13, 12}, {14, 16}, {17, 16}, {21, 20}};
    for (const auto& c : cases) {
        v.focus = c.focus;
        EXPECT_EQ(quickPanelCopyItem(v), c.item) << c.focus;
    }
    v.focus = 25;  // a fourth entry that does not exist
    EXPECT_EQ(quickPanelCopyItem(v), 12);
    EXPECT_EQ(quickPanelCopyItem(viewWith(0)), 0);
}

// In idle the tile shows the setting. From the start of a recording it shows what that recording
// has: without a microphone the name turns grey too, while a muted one reads as off but keeps its
// white name, as it can be switched on again.
TEST(QuickPanelShapes, SourceTilesReadTheirState) {
    const struct {
        AppState state;
        bool mic;
        bool micMuted;
        const wchar_t* text;
        std::uint32_t textColour;
        std::uint32_t nameColour;
    } cases[] = {
        {AppState::Idle, false, false, L"Выключен", kGrey, kWhite},
        {AppState::Idle, true, false, L"Включён", kAccent, kWhite},
        {AppState::Recording, false, false, L"Не подключён", kGrey, kGrey},
        {AppState::Recording, true, false, L"Включён", kAccent, kWhite},
        {AppState::Recording, true, true, L"Выключен", kGrey, kWhite},
        {AppState::Starting, false, false, L"Не подключён", kGrey, kGrey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QuickPanelView v = viewWith(0, c.state);
        v.panel.sound = false;
        v.panel.mic = c.mic;
        v.panel.micMuted = c.micMuted;
        const auto shapes = quickPanelShapes(v);
        // The microphone's texts are the ones at x0 + 44 = 247.
        const QuickShape* state = nullptr;
        const QuickShape* name = findText(shapes, L"Микрофон");
        for (const QuickShape& s : shapes) {
            if (s.kind == QuickShapeKind::Text && s.x == 247 && s.y == 169) {
                state = &s;
            }
        }
        ASSERT_NE(state, nullptr);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(state->text, c.text);
        EXPECT_EQ(state->rgb, c.textColour);
        EXPECT_EQ(name->rgb, c.nameColour);
    }
}

// The key chip ends at x = 362. Its width is 7 units per character plus 18, but not under 32: "\\"
// is one character, would need 25 and gets 32, while "Alt + F9" has 8 characters and gets 74.
TEST(QuickPanelShapes, RecordTileLabelTimeAndKeyChip) {
    QuickPanelView idle = viewWith(0);
    idle.panel.quality = 3;
    auto shapes = quickPanelShapes(idle);
    EXPECT_NE(findText(shapes, L"Начать запись"), nullptr);
    EXPECT_NE(findText(shapes, L"AVI  ·  720p  ·  15 к/с"), nullptr);
    EXPECT_EQ(findRect(shapes, 18, 64)->rgb, kAccent);
    const QuickShape* chip = findText(shapes, L"\\");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->x, 362 - 32);
    EXPECT_EQ(chip->w, 32);
    EXPECT_NE(findRect(shapes, 43, 91), nullptr) << "the dot while not recording";

    QuickPanelView rec = viewWith(0, AppState::Recording);
    rec.panel.lastDurationSeconds = 3725;
    rec.panel.stopKeyName = L"Alt + F9";
    rec.hover = kQuickItemRecord;
    shapes = quickPanelShapes(rec);
    EXPECT_NE(findText(shapes, L"Остановить запись"), nullptr);
    EXPECT_NE(findText(shapes, L"01:02:05"), nullptr);
    EXPECT_EQ(findRect(shapes, 18, 64)->rgb, 0xB1FA61u);
    // Looked up again because the assignment to shapes replaced the elements that the earlier
    // pointer led to.
    chip = findText(shapes, L"Alt + F9");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->w, 7 * 8 + 18);
    EXPECT_NE(findRect(shapes, 44, 92), nullptr) << "the square while recording";

    // A name wider than 65 units gets no chip; an unregistered key neither.
    rec.panel.stopKeyName = L"Ctrl + F12";
    // The limit applies to the name without its padding: 10 characters at 7 units make 70, while
    // the 56 of "Alt + F9" still fit.
    EXPECT_EQ(findText(quickPanelShapes(rec), rec.panel.stopKeyName), nullptr);
    rec.panel.stopKeyName = L"F9";
    rec.panel.stopRegistered = false;
    EXPECT_EQ(findText(quickPanelShapes(rec), L"F9"), nullptr);

    // While saving: grey tile, no chip even when highlighted.
    QuickPanelView saving = viewWith(0, AppState::Stopping);
    saving.hover = kQuickItemRecord;
    shapes = quickPanelShapes(saving);
    EXPECT_EQ(findRect(shapes, 18, 64)->rgb, 0x838981u);
    EXPECT_EQ(findText(shapes, L"\\"), nullptr);
    EXPECT_NE(findText(shapes, L"Сохранение…"), nullptr);
}

TEST(QuickPanelShapes, HeaderAndEmptyList) {
    QuickPanelView v = viewWith(0);
    auto shapes = quickPanelShapes(v);
    EXPECT_EQ(findText(shapes, L"Alt + Z")->align, 2);
    EXPECT_NE(findText(shapes, L"Здесь пока нет видео"), nullptr);
    EXPECT_NE(findText(shapes, L"Сохранённые записи появятся в списке"), nullptr);
    EXPECT_EQ(findRect(shapes, 341, 15), nullptr) << "the cross has no backdrop unless lit";
    v.panel.quickKeyLabel.clear();
    v.focus = kQuickItemClose;
    shapes = quickPanelShapes(v);
    EXPECT_NE(findText(shapes, L"Панель"), nullptr);
    EXPECT_EQ(findRect(shapes, 341, 15)->rgb, 0x353838u);
    EXPECT_EQ(findText(quickPanelShapes(viewWith(1)), L"Здесь пока нет видео"), nullptr);
}

TEST(QuickPanelShapes, EntryRowsTheirLinksAndHighlights) {
    QuickPanelView v = viewWith(2);
    v.recent[0].orderNumber = L"12345678";  // long: wider link, no size
    v.recent[1].orderNumber = L"77";
    v.hover = 12 + 4;  // the copy button of entry 1
    const auto shapes = quickPanelShapes(v);
    const QuickShape* longLink = findText(shapes, L"№ 12345678");
    ASSERT_NE(longLink, nullptr);
    EXPECT_EQ(longLink->w, 150);
    EXPECT_EQ(longLink->y, 273 + 11);
    const QuickShape* shortLink = findText(shapes, L"№ 77");
    ASSERT_NE(shortLink, nullptr);
    EXPECT_EQ(shortLink->w, 89);
    EXPECT_EQ(shortLink->y, 337 + 11);
    const auto sizes = std::count_if(shapes.begin(), shapes.end(), [](const QuickShape& s) {
        return s.kind == QuickShapeKind::Text && s.text == L"1.5 МБ";
    });
    // Both entries carry the same size text, so a single match means that the row with the long
    // number left its size out.
    EXPECT_EQ(sizes, 1);
    EXPECT_NE(findText(shapes, v.recent[0].label), nullptr);
    EXPECT_EQ(findRect(shapes, 226, 273 - 7)->rgb, 0x263957u);
    EXPECT_EQ(findRect(shapes, 226, 337 - 7)->rgb, kAccent);
    int darkCopies = 0;
    for (const QuickShape& s : shapes) {
        if (s.text == L"Копировать" && s.rgb == kDark) {
            ++darkCopies;
        }
    }
    EXPECT_EQ(darkCopies, 1);
    EXPECT_EQ(findRect(shapes, 18, 273 - 17)->rgb, kTile);
    v.hover = 0;
    // With the hover gone, focus alone lights the row: 14 is the first item of entry 1.
    v.focus = 14;
    EXPECT_EQ(findRect(quickPanelShapes(v), 18, 337 - 17)->rgb, 0x34343Bu);
}

}  // namespace
}  // namespace zelk
