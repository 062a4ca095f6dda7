#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/catalogue.h"
#include "ui/panel_model.h"

// The quick panel: its size, its items and their availability, the focus
// movement and everything it paints, as data in logical units.
namespace zelk {

constexpr int kQuickPanelWidth = 396;
constexpr int kQuickPanelCorner = 25;  // the region's corner ellipse
constexpr int kQuickPanelMargin = 18;  // from the work area's top-left corner
constexpr int kQuickPanelLastItem = 25;

// The items of the panel; an entry k has four items from 10 + 4k.
constexpr int kQuickItemNone = 0;
constexpr int kQuickItemRecord = 1;
constexpr int kQuickItemSound = 2;
constexpr int kQuickItemMic = 3;
constexpr int kQuickItemGallery = 4;
constexpr int kQuickItemSettings = 5;
constexpr int kQuickItemClose = 6;
constexpr int kQuickItemFirstEntry = 10;

enum class QuickEntryAction { Open = 0, OrderNumber = 1, Copy = 2, ShowInFolder = 3 };

constexpr bool isQuickEntryItem(int item) {
    return item >= kQuickItemFirstEntry;
}
constexpr std::size_t quickEntryOf(int item) {
    return static_cast<std::size_t>((item - kQuickItemFirstEntry) / 4);
}
constexpr QuickEntryAction quickEntryAction(int item) {
    return static_cast<QuickEntryAction>((item - kQuickItemFirstEntry) % 4);
}
constexpr int quickEntryItem(std::size_t entry, QuickEntryAction action) {
    return kQuickItemFirstEntry + 4 * static_cast<int>(entry) + static_cast<int>(action);
}

// 460 with no entry, else 332 + 64 per entry (at most four are shown).
int quickPanelHeight(std::size_t entries);
// How far everything below the recent list moves: −128 with no entry, else
// 64 × (n − 4).
int quickPanelOffset(std::size_t entries);
// The top of the "Настройки записи" row.
int quickSettingsRowTop(std::size_t entries);

// The item under a client point in pixels (0 for none).
int quickPanelItemAt(int x, int y, float scale, std::size_t entries);

// What the panel reads from the controller.
struct QuickPanelView {
    PanelView panel;  // state, exiting, keys, Sound, Mic, the mutes, Quality
    std::vector<RecentRecording> recent;
    int hover = 0;
    int focus = 0;
    int pressed = 0;  // the item the left button went down on
};

bool quickPanelItemEnabled(const QuickPanelView& view, int item);

// The next focus from `focus` one step forward (+1) or back (−1): items past
// the last wrap to the record tile, items before it to the last; items that
// are missing or disabled are passed over. 0 when nothing can take it.
int quickPanelNextFocus(const QuickPanelView& view, int focus, int step);

// The copy item that Ctrl + C runs: that of the focused entry, else that of
// the newest one; 0 with no entry.
int quickPanelCopyItem(const QuickPanelView& view);

// Whether the item is highlighted (under the mouse or focused).
bool quickPanelHighlighted(const QuickPanelView& view, int item);
// Whether it is held down: pressed and still under the mouse.
bool quickPanelPressed(const QuickPanelView& view, int item);

// One thing the panel paints, in logical units.
enum class QuickShapeKind {
    RoundRect,  // x, y, w, h, radius
    Text,       // text in the box x, y, w, h
    Icon,       // icon at (x, y)
    Ring,       // ellipse outline in the box x, y, w, h
    Lines,      // a polyline through points, or separate segments
};

struct QuickPoint {
    float x;
    float y;
};

struct QuickShape {
    QuickShapeKind kind = QuickShapeKind::RoundRect;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    float radius = 0;
    std::uint32_t rgb = 0;
    std::wstring text;
    float size = 0;
    bool bold = false;
    int align = 0;  // 0 left, 1 centre, 2 right
    int icon = 0;
    float penWidth = 0;
    std::vector<QuickPoint> points;
    bool segments = false;  // points pair up into separate lines
};

namespace quick_colours {
constexpr std::uint32_t kBackground = 0x111115;
constexpr std::uint32_t kAccent = 0x64B5FF;
constexpr std::uint32_t kGrey = 0xB0B0BB;
constexpr std::uint32_t kTile = 0x242428;
constexpr std::uint32_t kDark = 0x111115;
constexpr std::uint32_t kWhite = 0xFFFFFF;
// Held down (the Parts give only the highlight): a shade deeper than the
// highlight, with the same text colours.
constexpr std::uint32_t kRecordPressed = 0x93D94E;
constexpr std::uint32_t kTilePressed = 0x2C2C35;
constexpr std::uint32_t kRowPressed = 0x2A2A30;
constexpr std::uint32_t kCopyPressed = 0x4A9FEB;
constexpr std::uint32_t kLinkPressed = 0x343A36;
constexpr std::uint32_t kClosePressed = 0x2A2D2D;
}  // namespace quick_colours

// Everything painted over the background, in painting order.
std::vector<QuickShape> quickPanelShapes(const QuickPanelView& view);

}  // namespace zelk
