#include "ui/quick_panel_model.h"

#include <algorithm>

#include "settings/app_settings.h"
#include "ui/controller_texts.h"

namespace zelk {

namespace {

using namespace quick_colours;

constexpr int kEmptyHeight = 460;
// Has to match the row rectangles in addEntry: entry k starts at 256 + 64k, so entry 1 starts at
// 320. The 6 units between height and pitch are a gap that belongs to no item.
constexpr int kListTop = 256;
constexpr int kRowPitch = 64;
constexpr int kRowHeight = 58;

// Height, hit testing, availability and painting share this cap, so they agree when the view holds
// more recordings than are shown. Item numbers end at 25 = 10 + 4 · 3 + 3; a fifth entry would
// begin at 26, which quickPanelItemEnabled refuses.
std::size_t shownEntries(std::size_t entries) {
    return std::min(entries, kRecentLimit);
}

QuickShape roundRect(float x, float y, float w, float h, float r, std::uint32_t rgb) {
    QuickShape s;
    s.kind = QuickShapeKind::RoundRect;
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    s.radius = r;
    s.rgb = rgb;
    return s;
}

QuickShape text(std::wstring value, float x, float y, float w, float h, float size,
                std::uint32_t rgb, bool bold, int align = 0) {
    QuickShape s;
    s.kind = QuickShapeKind::Text;
    s.text = std::move(value);
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    s.size = size;
    s.rgb = rgb;
    s.bold = bold;
    s.align = align;
    return s;
}

QuickShape icon(int kind, float x, float y, std::uint32_t rgb) {
    QuickShape s;
    s.kind = QuickShapeKind::Icon;
    s.icon = kind;
    s.x = x;
    s.y = y;
    s.rgb = rgb;
    return s;
}

QuickShape lines(std::vector<QuickPoint> points, float penWidth, std::uint32_t rgb, bool segments) {
    QuickShape s;
    s.kind = QuickShapeKind::Lines;
    s.points = std::move(points);
    s.penWidth = penWidth;
    s.rgb = rgb;
    s.segments = segments;
    return s;
}

bool recording(const QuickPanelView& v) {
    return v.panel.state == AppState::Recording;
}

void addHeader(const QuickPanelView& v, std::vector<QuickShape>& out) {
    out.push_back(roundRect(21, 21, 22, 22, 6, kAccent));
    out.push_back(roundRect(26, 26, 12, 12, 6, kDark));
    out.push_back(text(L"Зелк", 51, 9, 92, 45, 21, kWhite, true));
    const std::wstring key = v.panel.quickKeyLabel.empty() ? L"Панель" : v.panel.quickKeyLabel;
    out.push_back(text(key, 152, 11, 166, 43, 13, kGrey, false, 2));
    if (quickPanelHighlighted(v, kQuickItemClose)) {
        out.push_back(roundRect(341, 15, 34, 34, 8,
                                quickPanelPressed(v, kQuickItemClose) ? kClosePressed : 0x353838));
    }
    out.push_back(lines({{351, 25}, {365, 39}, {365, 25}, {351, 39}}, 1.8f, kWhite, true));
}

void addRecordTile(const QuickPanelView& v, std::vector<QuickShape>& out) {
    const bool stopping = v.panel.state == AppState::Stopping;
    const std::uint32_t tile = stopping                                     ? 0x838981
                               : quickPanelPressed(v, kQuickItemRecord)     ? kRecordPressed
                               : quickPanelHighlighted(v, kQuickItemRecord) ? 0xB1FA61
                                                                            : kAccent;
    out.push_back(roundRect(18, 64, 360, 68, 11, tile));
    QuickShape ring;
    ring.kind = QuickShapeKind::Ring;
    ring.x = 36;
    ring.y = 84;
    ring.w = 28;
    ring.h = 28;
    ring.penWidth = 2.3f;
    ring.rgb = kDark;
    out.push_back(ring);
    if (recording(v)) {
        out.push_back(roundRect(44, 92, 12, 12, 2, kDark));
    } else {
        out.push_back(roundRect(43, 91, 14, 14, 7, kDark));
    }
    out.push_back(
        text(panelButtonLabel(v.panel, PanelButton::Record), 76, 70, 249, 30, 17, kDark, true));
    const std::wstring below = recording(v) ? formatElapsed(v.panel.lastDurationSeconds)
                                            : std::wstring(qualityLabel(v.panel.quality));
    out.push_back(text(below, 76, 98, 220, 25, 13, 0x273516, false));

    const std::wstring& keyName = recording(v) ? v.panel.stopKeyName : v.panel.startKeyName;
    const bool registered = recording(v) ? v.panel.stopRegistered : v.panel.startRegistered;
    if (registered && !stopping) {
        int w = 7 * static_cast<int>(keyName.size());
        if (w <= 65) {
            w = std::max(w + 18, 32);
            const float x = static_cast<float>(362 - w);
            out.push_back(roundRect(x, 84, static_cast<float>(w), 28, 6, 0x243220));
            out.push_back(text(keyName, x, 84, static_cast<float>(w), 28, 14, kWhite, true, 1));
        }
    }
}

void addSourceTile(const QuickPanelView& v, int item, std::vector<QuickShape>& out) {
    const float x0 = item == kQuickItemSound ? 18.0f : 203.0f;
    const bool setting = item == kQuickItemSound ? v.panel.sound : v.panel.mic;
    const bool muted = item == kQuickItemSound ? v.panel.soundMuted : v.panel.micMuted;
    const bool on = setting && !(recording(v) && muted);
    const bool enabled = quickPanelItemEnabled(v, item);
    const bool lit = quickPanelHighlighted(v, item) && enabled;
    out.push_back(roundRect(x0, 142, 175, 56, 10,
                            lit && quickPanelPressed(v, item) ? kTilePressed
                            : lit                             ? 0x363641
                                                              : kTile));
    out.push_back(icon(item == kQuickItemSound ? 3 : 4, x0 + 12, 158, on ? kAccent : kGrey));
    out.push_back(text(item == kQuickItemSound ? L"Звук ПК" : L"Микрофон", x0 + 44, 147, 120, 23,
                       14, enabled ? kWhite : kGrey, true));
    const wchar_t* state = on ? L"Включён" : enabled ? L"Выключен" : L"Не подключён";
    out.push_back(text(state, x0 + 44, 169, 121, 22, 13, on ? kAccent : kGrey, false));
}

void addEmptyList(std::vector<QuickShape>& out) {
    out.push_back(roundRect(18, 256, 360, 121, 12, kTile));
    out.push_back(icon(7, 186, 275, kAccent));
    out.push_back(text(L"Здесь пока нет видео", 22, 300, 352, 34, 17, kWhite, true, 1));
    out.push_back(
        text(L"Сохранённые записи появятся в списке", 21, 333, 354, 26, 14, kGrey, false, 1));
}

void addEntry(const QuickPanelView& v, std::size_t k, std::vector<QuickShape>& out) {
    const RecentRecording& entry = v.recent[k];
    const float c = static_cast<float>(273 + kRowPitch * static_cast<int>(k));
    const int b = quickEntryItem(k, QuickEntryAction::Open);
    const bool open = quickPanelHighlighted(v, b);
    out.push_back(roundRect(18, c - 17, 360, 58, 9,
                            quickPanelPressed(v, b) ? kRowPressed
                            : open                  ? 0x34343B
                                                    : kTile));
    out.push_back(roundRect(26, c - 8, 35, 40, 7, open ? kAccent : 0x253958));
    out.push_back(icon(13, 32, c, open ? kDark : kAccent));
    out.push_back(text(entry.label, 68, c - 14, 156, 25, 14, kWhite, true));

    const bool hasNumber = !entry.orderNumber.empty();
    if (quickPanelHighlighted(v, b + 1)) {
        out.push_back(roundRect(65, c + 11, 157, 25, 5,
                                quickPanelPressed(v, b + 1) ? kLinkPressed : 0x414844));
    }
    const float linkWidth = entry.orderNumber.size() > 7 ? 150.0f : 89.0f;
    out.push_back(text(hasNumber ? L"№ " + entry.orderNumber : std::wstring(L"№ заказа"), 68,
                       c + 11, linkWidth, 25, 13, quickPanelItemEnabled(v, b + 1) ? kAccent : kGrey,
                       true));
    if (entry.orderNumber.size() < 8) {
        out.push_back(text(entry.sizeText, 157, c + 11, 63, 25, 12, kGrey, false, 2));
    }

    const bool copy = quickPanelHighlighted(v, b + 2);
    out.push_back(roundRect(226, c - 7, 107, 38, 7,
                            quickPanelPressed(v, b + 2) ? kCopyPressed
                            : copy                      ? kAccent
                                                        : 0x263957));
    out.push_back(text(L"Копировать", 226, c - 7, 107, 38, 13, copy ? kDark : kAccent, true, 1));

    if (quickPanelHighlighted(v, b + 3)) {
        out.push_back(roundRect(335, c - 8, 37, 40, 8,
                                quickPanelPressed(v, b + 3) ? kLinkPressed : 0x424943));
        out.push_back(icon(7, 342, c, kAccent));
    } else {
        out.push_back(icon(7, 342, c, kGrey));
    }
}

void addSettingsRow(const QuickPanelView& v, float d, std::vector<QuickShape>& out) {
    const bool lit = quickPanelHighlighted(v, kQuickItemSettings);
    out.push_back(roundRect(18, 525 + d, 360, 46, 9,
                            quickPanelPressed(v, kQuickItemSettings) ? kRowPressed
                            : lit                                    ? 0x353B39
                                                                     : kTile));
    out.push_back(icon(2, 32, 536 + d, kWhite));
    out.push_back(text(L"Настройки записи", 66, 526 + d, 266, 44, 15, kWhite, true));
    out.push_back(lines({{347, 542 + d}, {353, 548 + d}, {347, 554 + d}}, 2, kGrey, false));
}

}  // namespace

int quickPanelHeight(std::size_t entries) {
    const std::size_t n = shownEntries(entries);
    return n == 0 ? kEmptyHeight : 332 + kRowPitch * static_cast<int>(n);
}

int quickPanelOffset(std::size_t entries) {
    const std::size_t n = shownEntries(entries);
    // The fixed positions suit four entries, so four give 0 and each one fewer moves the rest up
    // by 64. The card of the empty list is taller than a row, hence −128 rather than −256.
    return n == 0 ? -128 : kRowPitch * (static_cast<int>(n) - 4);
}

int quickSettingsRowTop(std::size_t entries) {
    return 525 + quickPanelOffset(entries);
}

// Pure geometry: disabled items are returned too, so quickPanelItemEnabled has to be asked
// separately. Bounds are inclusive: the record tile at 64 with height 68 covers 64 to 131.
int quickPanelItemAt(int px, int py, float scale, std::size_t entries) {
    if (scale <= 0) {
        return kQuickItemNone;
    }
    const int x = static_cast<int>(px / scale);
    const int y = static_cast<int>(py / scale);
    const int n = static_cast<int>(shownEntries(entries));
    // The header is settled before the side margins are cut off, because the area of the close
    // button runs to x = 383, past the tiles' edge at 377.
    if (y >= 9 && y <= 56) {
        return x >= 336 && x <= 383 ? kQuickItemClose : kQuickItemNone;
    }
    if (x < 18 || x > 377) {
        return kQuickItemNone;
    }
    if (y >= 64 && y <= 131) {
        return kQuickItemRecord;
    }
    if (y >= 142 && y <= 197) {
        if (x <= 192) {
            return kQuickItemSound;
        }
        return x >= 203 ? kQuickItemMic : kQuickItemNone;
    }
    if (y >= 206 && y <= 252) {
        return x >= 254 ? kQuickItemGallery : kQuickItemNone;
    }
    if (y >= kListTop && n > 0) {
        // With two entries, the point (100, 350) is 94 below the list top: row 1, 30 units down.
        // The link line starts at 28, so the result is 10 + 4 + 1 = 15. An o of 58 to 63 is the
        // gap and ends as no item.
        const int r = (y - kListTop) / kRowPitch;
        const int o = (y - kListTop) % kRowPitch;
        if (r < n && o < kRowHeight) {
            const int s = x > 333 ? 3 : x > 225 ? 2 : (x > 65 && o > 27) ? 1 : 0;
            return kQuickItemFirstEntry + 4 * r + s;
        }
    }
    const int t = quickSettingsRowTop(entries);
    if (y >= t && y <= t + 46) {
        return kQuickItemSettings;
    }
    return kQuickItemNone;
}

bool quickPanelItemEnabled(const QuickPanelView& v, int item) {
    const AppState state = v.panel.state;
    switch (item) {
        case kQuickItemRecord:
            return state != AppState::Stopping;
        case kQuickItemSound:
        case kQuickItemMic:
            if (state == AppState::Idle) {
                return true;
            }
            if (state == AppState::Recording) {
                return item == kQuickItemSound ? v.panel.sound : v.panel.mic;
            }
            return false;
        case kQuickItemGallery:
        case kQuickItemSettings:
        case kQuickItemClose:
            return true;
        default:
            break;
    }
    // Numbers 7 to 9 belong to no item, yet (7 − 10) / 4 truncates to 0, so without the first test
    // they would pass for entry 0.
    if (!isQuickEntryItem(item) || item > kQuickPanelLastItem ||
        quickEntryOf(item) >= shownEntries(v.recent.size())) {
        return false;
    }
    return quickEntryAction(item) != QuickEntryAction::OrderNumber || state == AppState::Idle;
}

int quickPanelNextFocus(const QuickPanelView& v, int focus, int step) {
    int item = std::clamp(focus, 0, kQuickPanelLastItem);
    // Each pass moves by one item, so two rounds visit every item.
    for (int pass = 0; pass < 2 * (kQuickPanelLastItem + 1); ++pass) {
        item += step;
        // With one entry, a step forward from 13 runs through the missing items 14 to 25 and wraps
        // to 1; a step back from 1 goes to 25 and down to 13.
        if (item > kQuickPanelLastItem) {
            item = kQuickItemRecord;
            if (quickPanelItemEnabled(v, item)) {
                return item;
            }
            continue;
        }
        if (item < kQuickItemRecord) {
            item = kQuickPanelLastItem;
        }
        if (quickPanelItemEnabled(v, item)) {
            return item;
        }
    }
    return kQuickItemNone;
}

int quickPanelCopyItem(const QuickPanelView& v) {
    const std::size_t n = shownEntries(v.recent.size());
    if (n == 0) {
        return kQuickItemNone;
    }
    // Focus 15 is entry 1, so the result is 16; a focus on a tile, or on an entry beyond those
    // shown, falls back to entry 0.
    const std::size_t entry =
        isQuickEntryItem(v.focus) && quickEntryOf(v.focus) < n ? quickEntryOf(v.focus) : 0;
    return quickEntryItem(entry, QuickEntryAction::Copy);
}

bool quickPanelHighlighted(const QuickPanelView& v, int item) {
    // Hover and focus are 0 when they rest on nothing, so 0 must not match them.
    return item != kQuickItemNone && (item == v.hover || item == v.focus);
}

bool quickPanelPressed(const QuickPanelView& v, int item) {
    return item != kQuickItemNone && v.pressed == item && v.hover == item;
}

std::vector<QuickShape> quickPanelShapes(const QuickPanelView& v) {
    std::vector<QuickShape> out;
    addHeader(v, out);
    addRecordTile(v, out);
    addSourceTile(v, kQuickItemSound, out);
    addSourceTile(v, kQuickItemMic, out);
    out.push_back(text(L"Последние записи", 17, 207, 235, 44, 18, kWhite, true));
    out.push_back(text(L"Все записи", 255, 207, 119, 44, 14,
                       quickPanelHighlighted(v, kQuickItemGallery) ? kWhite : kAccent, true, 2));
    const std::size_t n = shownEntries(v.recent.size());
    if (n == 0) {
        addEmptyList(out);
    }
    for (std::size_t k = 0; k < n; ++k) {
        addEntry(v, k, out);
    }
    addSettingsRow(v, static_cast<float>(quickPanelOffset(n)), out);
    return out;
}

}  // namespace zelk
