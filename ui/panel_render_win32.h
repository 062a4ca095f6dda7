#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <functional>
#include <memory>

#include "ui/panel_model.h"

namespace zelk {

// Paints with GDI+ into a memory bitmap of the target's size (anti-aliased
// shapes, grid-fitted anti-aliased text, world transform scaled by `scale`)
// and copies it with one BitBlt. With `dirty` (pixels of the target area)
// only that part is painted and copied.
void paintBuffered(HDC target, int x, int y, int width, int height, float scale,
                   const std::function<void(Gdiplus::Graphics&)>& body,
                   const RECT* dirty = nullptr);

// Sets the quality every panel painting uses on a graphics object.
void preparePanelGraphics(Gdiplus::Graphics& g, float scale);

// The whole panel with its buttons at their places, as the window shows it;
// the pictures of the panel tool and the paint benchmark come from here.
std::unique_ptr<Gdiplus::Bitmap> renderPanel(const PanelView& view, Gdiplus::Bitmap* picture,
                                             float scale, PanelButton focused);

}  // namespace zelk
