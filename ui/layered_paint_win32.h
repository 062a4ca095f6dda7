#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/soft_shadow.h"

namespace zelk {

// A floating card as a per-pixel-alpha picture: the card's content inside
// an anti-aliased rounded shape, its soft shadow in a transparent margin
// round it. Pixels are premultiplied BGRA, top down.
struct LayeredPicture {
    int width = 0;
    int height = 0;
    int margin = 0;  // from the picture's edge to the card
    std::vector<std::uint32_t> pixels;
};

// Paints `body` (world scaled by `scale`, logical units from the card's
// top-left) into a card of cardWidth × cardHeight pixels whose corners are
// rounded with radiusPixels, and adds the shadow.
LayeredPicture renderLayeredCard(int cardWidth, int cardHeight, float radiusPixels, float scale,
                                 const std::function<void(Gdiplus::Graphics&)>& body,
                                 const ShadowLook& look = {});

// Shows the picture in a WS_EX_LAYERED window whose card's top-left is at
// cardLeft, cardTop of the screen (UpdateLayeredWindow, per-pixel alpha),
// less its first cutTop rows (a margin cut at the screen's edge). False when
// the window refuses it: the caller keeps its window region and paints as
// before.
bool pushLayered(HWND window, const LayeredPicture& picture, int cardLeft, int cardTop,
                 int cutTop = 0);

// The picture over a plain colour, for screenshots.
std::unique_ptr<Gdiplus::Bitmap> layeredOver(const LayeredPicture& picture, std::uint32_t rgb);

}  // namespace zelk
