/*
 * Draws the interface's primitives with GDI+: colours, rounded boxes, single lines of text and
 * small icons. Text goes through one chain: drawText takes a font from the cache, fitText measures
 * candidates with that font and shortens the text, and the result is drawn in its box. The cache
 * is shared by all callers and has no lock, so fonts must be used from one thread at a time. The
 * family is best set before drawing starts, since a change of it drops every cached font.
 */
#include "ui/draw_win32.h"

#include <cmath>
#include <map>
#include <memory>

#include "ui/text_fit.h"

namespace zelk {

using namespace Gdiplus;

Color opaque(std::uint32_t rgb) {
    return Color(255, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

Color withAlpha(std::uint32_t argb) {
    return Color(static_cast<BYTE>(argb >> 24), (argb >> 16) & 0xFF, (argb >> 8) & 0xFF,
                 argb & 0xFF);
}

void fillRoundRect(Graphics& g, const Brush& brush, float x, float y, float w, float h, float r) {
    GraphicsPath path;
    addRoundRect(path, x, y, w, h, r);
    g.FillPath(&brush, &path);
}

void fillRoundRect(Graphics& g, std::uint32_t rgb, float x, float y, float w, float h, float r) {
    SolidBrush brush(opaque(rgb));
    fillRoundRect(g, brush, x, y, w, h, r);
}

namespace {

// Fonts are made once per size and weight: creating them is most of the
// cost of a text.
struct FontCache {
    std::wstring familyName = L"Segoe UI";
    // Keyed by the size in quarter pixels and the bold flag; the family is no part of the key, so
    // it must be the same for all entries.
    std::map<std::pair<long, bool>, std::unique_ptr<Font>> fonts;
};

FontCache& fontCache() {
    static FontCache cache;
    return cache;
}

}  // namespace

void useUiFontFamily(const std::wstring& family) {
    FontCache& cache = fontCache();
    if (cache.familyName != family) {
        // Fonts of the old family would otherwise still be found under their size. Clearing them
        // ends every reference uiFont handed out earlier.
        cache.fonts.clear();
        cache.familyName = family;
    }
}

const std::wstring& uiFontFamily() {
    return fontCache().familyName;
}

const Font& uiFont(float size, bool bold) {
    FontCache& cache = fontCache();
    // Rounding to quarters lets near sizes share a font: 13.0 and 13.1 both give key 52, and the
    // first one asked for sets the real size. The [] adds an empty slot on a miss, which is filled
    // below.
    std::unique_ptr<Font>& font = cache.fonts[{std::lround(size * 4), bold}];
    if (!font) {
        const INT style = bold ? FontStyleBold : FontStyleRegular;
        FontFamily family(cache.familyName.c_str());
        font = std::make_unique<Font>(&family, size, style, UnitPixel);
        if (font->GetLastStatus() != Ok) {
            // The substitute is stored in the same slot, so the failed family is not tried again
            // for this size until the cache is cleared.
            font = std::make_unique<Font>(L"Arial", size, style, UnitPixel);
        }
    }
    return *font;
}

void releaseDrawingCache() {
    // The cache itself is static and lives until the program ends, but a Font must be deleted
    // while GDI+ still runs. The family name stays, so fonts can be made again later.
    fontCache().fonts.clear();
}

namespace {

float textWidth(Graphics& g, const std::wstring& text, const Font& font) {
    // The format the text is drawn with, padding included.
    StringFormat format;
    // Without the trailing-spaces flag a candidate that ends in a space would measure too narrow.
    format.SetFormatFlags(StringFormatFlagsNoWrap | StringFormatFlagsMeasureTrailingSpaces);
    RectF bounds;
    g.MeasureString(text.c_str(), -1, &font, PointF(0, 0), &format, &bounds);
    return bounds.Width;
}

}  // namespace

bool fitsAt(Graphics& g, const std::wstring& text, float width, float size, bool bold) {
    return textWidth(g, text, uiFont(size, bold)) <= width;
}

std::wstring fitText(Graphics& g, const std::wstring& text, const Font& font, float width,
                     bool pathEllipsis) {
    return shortenText(text, pathEllipsis, [&](const std::wstring& candidate) {
        return textWidth(g, candidate, font) <= width;
    });
}

std::wstring detectUiFontFamily() {
    // A family that the font mapper merely substitutes (Wine maps the name
    // to another font) is no "Segoe UI" either: its wider glyphs would not
    // fit the panel's boxes.
    FontFamily segoe(L"Segoe UI");
    WCHAR name[LF_FACESIZE] = {};
    if (segoe.GetLastStatus() != Ok || segoe.GetFamilyName(name) != Ok ||
        std::wstring(name) != L"Segoe UI") {
        return L"Liberation Sans";
    }
    return L"Segoe UI";
}

void drawText(Graphics& g, const std::wstring& text, float x, float y, float w, float h, float size,
              std::uint32_t rgb, bool bold, TextAlign align, bool pathEllipsis) {
    const Font* chosen = &uiFont(size, bold);
    SolidBrush brush(opaque(rgb));
    StringFormat format;
    format.SetFormatFlags(StringFormatFlagsNoWrap);
    format.SetLineAlignment(StringAlignmentCenter);
    format.SetAlignment(align == TextAlign::Centre ? StringAlignmentCenter
                        : align == TextAlign::Far  ? StringAlignmentFar
                                                   : StringAlignmentNear);
    format.SetTrimming(pathEllipsis ? StringTrimmingEllipsisPath : StringTrimmingEllipsisCharacter);
    // GDI+ trims by itself on Windows; Wine's draws the whole line and the
    // box cuts it. Shortening here keeps the "…" on both.
    const std::wstring fitted = fitText(g, text, *chosen, w, pathEllipsis);
    g.DrawString(fitted.c_str(), -1, chosen, RectF(x, y, w, h), &format, &brush);
}

namespace {

void line(Graphics& g, const Pen& pen, int x1, int y1, int x2, int y2) {
    g.DrawLine(&pen, x1, y1, x2, y2);
}

void polygon(Graphics& g, const Brush& brush, std::initializer_list<Point> points) {
    g.FillPolygon(&brush, points.begin(), static_cast<INT>(points.size()), FillModeAlternate);
}

}  // namespace

void drawIcon(Graphics& g, int kind, float x, float y, std::uint32_t rgb) {
    const GraphicsState saved = g.Save();
    g.TranslateTransform(x, y);
    Pen pen(opaque(rgb), kind == static_cast<int>(IconKind::Power) ? 2.8f : 1.75f);
    pen.SetLineJoin(LineJoinRound);
    pen.SetLineCap(LineCapRound, LineCapRound, DashCapRound);
    SolidBrush brush(opaque(rgb));
    switch (static_cast<IconKind>(kind)) {
        case IconKind::Monitor:
            fillRoundRect(g, brush, 2, 4, 20, 13, 3);
            line(g, pen, 12, 17, 12, 21);
            line(g, pen, 7, 21, 17, 21);
            break;
        case IconKind::Sliders:
            for (int row : {5, 12, 19}) {
                line(g, pen, 3, row, 21, row);
                // The knob is 6 wide and centred on its row; the middle one sits at the right, the
                // other two at the left.
                g.FillEllipse(&brush, row == 12 ? 15 : 6, row - 3, 6, 6);
            }
            break;
        case IconKind::Speaker:
            polygon(g, brush, {{3, 9}, {7, 9}, {12, 5}, {12, 19}, {7, 15}, {3, 15}, {3, 9}});
            g.DrawArc(&pen, 9, 7, 9, 10, -54.0f, 108.0f);
            g.DrawArc(&pen, 6, 3, 16, 18, -48.0f, 96.0f);
            break;
        case IconKind::Microphone:
            fillRoundRect(g, brush, 8, 1, 8, 14, 4);
            g.DrawArc(&pen, 5, 4, 14, 14, 0.0f, 180.0f);
            line(g, pen, 12, 18, 12, 22);
            line(g, pen, 9, 22, 15, 22);
            break;
        case IconKind::Cursor:
            polygon(g, brush, {{3, 2}, {22, 11}, {15, 13}, {21, 20}, {18, 22}, {12, 15}, {9, 22}});
            break;
        case IconKind::Power:
            // The arc starts at -57° and runs 294° clockwise to 237°, which leaves a gap of 66°
            // centred on the top, where the stem goes through.
            g.DrawArc(&pen, 3, 4, 18, 18, -57.0f, 294.0f);
            line(g, pen, 12, 2, 12, 12);
            break;
        case IconKind::Folder:
            polygon(g, brush, {{2, 19}, {2, 5}, {9, 5}, {12, 8}, {22, 8}, {22, 19}, {2, 19}});
            break;
        case IconKind::Play:
            polygon(g, brush, {{7, 4}, {20, 12}, {7, 20}});
            break;
    }
    g.Restore(saved);
}

}  // namespace zelk
