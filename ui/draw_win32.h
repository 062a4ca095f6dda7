#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <string>

#include "base/round_rect_path_win32.h"

namespace zelk {

// GDI+ colours from #RRGGBB (opaque) and #AARRGGBB.
Gdiplus::Color opaque(std::uint32_t rgb);
Gdiplus::Color withAlpha(std::uint32_t argb);

void fillRoundRect(Gdiplus::Graphics& g, std::uint32_t rgb, float x, float y, float w, float h,
                   float r);
// The same shape filled with any brush (gradients).
void fillRoundRect(Gdiplus::Graphics& g, const Gdiplus::Brush& brush, float x, float y, float w,
                   float h, float r);

// "Segoe UI" when the system has it, else "Liberation Sans" (GDI+ started).
std::wstring detectUiFontFamily();

// The family of every interface font from now on ("Segoe UI" until the
// start-up sets the one detectUiFontFamily found).
void useUiFontFamily(const std::wstring& family);
const std::wstring& uiFontFamily();

// The interface font at a size in pixels ("Arial" when the family cannot
// be made), kept until releaseDrawingCache, which must run before
// GdiplusShutdown.
const Gdiplus::Font& uiFont(float size, bool bold);
void releaseDrawingCache();

// The text itself when it fits `width`, else shortened with "…" at its end,
// or for a path in its middle, keeping its beginning and its last name
// (shortenText).
std::wstring fitText(Gdiplus::Graphics& g, const std::wstring& text, const Gdiplus::Font& font,
                     float width, bool pathEllipsis);

// Whether one line of the text fits `width` at that size and weight.
bool fitsAt(Gdiplus::Graphics& g, const std::wstring& text, float width, float size, bool bold);

enum class TextAlign { Near = 0, Centre = 1, Far = 2 };

// One line of text vertically centred in its box, trimmed with an ellipsis
// (in the middle of a path with pathEllipsis).
void drawText(Gdiplus::Graphics& g, const std::wstring& text, float x, float y, float w, float h,
              float size, std::uint32_t rgb, bool bold, TextAlign align, bool pathEllipsis);

enum class IconKind {
    Monitor = 1,
    Sliders = 2,
    Speaker = 3,
    Microphone = 4,
    Cursor = 5,
    Power = 6,
    Folder = 7,
    Play = 13,
};

// A line icon on the 24 × 24 grid with its origin at (x, y); other kinds
// draw nothing. The caller's transform is left as it was.
void drawIcon(Gdiplus::Graphics& g, int kind, float x, float y, std::uint32_t rgb);

}  // namespace zelk
