/*
 * Builds a floating card in memory and hands it to a layered window or to a screenshot. The body
 * is painted on a plain rectangular bitmap, copied into a larger transparent picture, cut to round
 * corners and given its shadow; pushLayered or layeredOver then takes the finished pixels. A
 * picture without pixels stands for failure, and both of them check for it.
 */
#include "ui/layered_paint_win32.h"

#include <cstring>

#include "base/dib_section_win32.h"
#include "base/gdi_handles_win32.h"
#include "ui/card_shape.h"
#include "ui/draw_win32.h"
#include "ui/panel_render_win32.h"

namespace zelk {

using namespace Gdiplus;

LayeredPicture renderLayeredCard(int cardWidth, int cardHeight, float radiusPixels, float scale,
                                 const std::function<void(Graphics&)>& body,
                                 const ShadowLook& look) {
    LayeredPicture picture;
    if (cardWidth <= 0 || cardHeight <= 0) {
        return picture;
    }
    picture.margin = shadowMargin(look, scale);
    picture.width = cardWidth + 2 * picture.margin;
    picture.height = cardHeight + 2 * picture.margin;
    Bitmap surface(cardWidth, cardHeight, PixelFormat32bppARGB);
    {
        // The Graphics ends with this block, so its drawing is finished before LockBits reads the
        // surface.
        Graphics g(&surface);
        preparePanelGraphics(g, scale);
        body(g);
    }
    // The content goes in opaque at the margin; the rounded edge is cut
    // with per-pixel coverage (smooth on any GDI+, never a clip).
    Gdiplus::Rect all(0, 0, cardWidth, cardHeight);
    BitmapData data{};
    if (surface.LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok) {
        return {};
    }
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 0);
    for (int y = 0; y < cardHeight; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const BYTE*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride);
        std::uint32_t* out =
            &picture.pixels[static_cast<std::size_t>(y + picture.margin) * picture.width +
                            picture.margin];
        for (int x = 0; x < cardWidth; ++x) {
            // Full alpha makes the straight ARGB pixel equal to its premultiplied form, so it can
            // be copied without multiplying.
            out[x] = row[x] | 0xFF000000u;
        }
    }
    surface.UnlockBits(&data);
    // The cut must come before the shadow, because it clears everything outside the card and would
    // wipe the shadow out.
    cutToRoundedCard(picture.pixels, picture.width, picture.height, picture.margin, picture.margin,
                     cardWidth, cardHeight, radiusPixels);
    addSoftShadow(picture.pixels, picture.width, picture.height, look, scale);
    return picture;
}

bool pushLayered(HWND window, const LayeredPicture& picture, int cardLeft, int cardTop,
                 int cutTop) {
    if (!window || picture.pixels.empty() || cutTop < 0 || cutTop >= picture.height) {
        return false;
    }
    const UniqueScreenDc screen(GetDC(nullptr));
    const UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
    void* bits = nullptr;
    const UniqueBitmap bitmap = createTopDownDib(picture.width, picture.height, bits);
    if (!memory || !bitmap || !bits) {
        return false;
    }
    std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * 4);
    HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
    // The window moves down by the rows that are skipped, so the card stays put: card top 5,
    // margin 20 and cutTop 15 give a window top of 0.
    POINT position{cardLeft - picture.margin, cardTop - picture.margin + cutTop};
    SIZE size{picture.width, picture.height - cutTop};
    POINT origin{0, cutTop};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const BOOL pushed = UpdateLayeredWindow(window, screen.get(), &position, &size, memory.get(),
                                            &origin, 0, &blend, ULW_ALPHA);
    // A bitmap still selected into a device context cannot be deleted, and bitmap is destroyed
    // before memory.
    SelectObject(memory.get(), previous);
    return pushed != FALSE;
}

std::unique_ptr<Bitmap> layeredOver(const LayeredPicture& picture, std::uint32_t rgb) {
    auto bitmap = std::make_unique<Bitmap>(picture.width, picture.height, PixelFormat32bppARGB);
    if (picture.pixels.empty()) {
        return bitmap;
    }
    // This bitmap only wraps the picture's own memory, so the pixels must outlive it; the
    // constructor needs the cast, and the layer is just read.
    Bitmap layer(picture.width, picture.height, picture.width * 4, PixelFormat32bppPARGB,
                 reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(picture.pixels.data())));
    Graphics g(bitmap.get());
    g.Clear(opaque(rgb));
    g.DrawImage(&layer, 0, 0, picture.width, picture.height);
    return bitmap;
}

}  // namespace zelk
