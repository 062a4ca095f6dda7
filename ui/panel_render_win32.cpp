#include "ui/panel_render_win32.h"

#include "base/gdi_handles_win32.h"
#include "ui/panel_paint_win32.h"

namespace zelk {

using namespace Gdiplus;

void preparePanelGraphics(Graphics& g, float scale) {
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
    // Half offset puts whole coordinates on pixel edges, so rectangles at whole pixels stay sharp.
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    g.ScaleTransform(scale, scale);
}

void paintBuffered(HDC target, int x, int y, int width, int height, float scale,
                   const std::function<void(Graphics&)>& body, const RECT* dirty) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const UniqueMemoryDc memory(CreateCompatibleDC(target));
    const UniqueBitmap bitmap(CreateCompatibleBitmap(target, width, height));
    if (!memory || !bitmap) {
        return;
    }
    HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
    RECT area{0, 0, width, height};
    // dirty counts from the corner of the painted area, not of the target; x and y are added only
    // in the copy.
    if (dirty) {
        IntersectRect(&area, &area, dirty);
    }
    {
        // The inner scope ends the Graphics before BitBlt, so that all GDI+ drawing has reached
        // the bitmap.
        Graphics g(memory.get());
        // Only the part that needs it is painted and copied: the header
        // repaints once a second while recording.
        g.SetClip(
            Gdiplus::Rect(area.left, area.top, area.right - area.left, area.bottom - area.top));
        // Must follow SetClip, which would otherwise scale the pixel rectangle too.
        preparePanelGraphics(g, scale);
        body(g);
    }
    BitBlt(target, x + area.left, y + area.top, area.right - area.left, area.bottom - area.top,
           memory.get(), area.left, area.top, SRCCOPY);
    // A bitmap cannot be deleted while selected into a device context.
    SelectObject(memory.get(), previous);
}

std::unique_ptr<Bitmap> renderPanel(const PanelView& view, Bitmap* picture, float scale,
                                    PanelButton focused) {
    const int width = scaled(kPanelWidth, scale);
    const int height = scaled(kPanelHeight, scale);
    auto bitmap = std::make_unique<Bitmap>(width, height, PixelFormat32bppARGB);
    Graphics g(bitmap.get());
    preparePanelGraphics(g, scale);
    paintPanel(g, view, picture);
    const RecordRow row = recordRow(view);
    for (ButtonPlace place : panelButtons()) {
        if (place.id == PanelButton::Record) {
            place = row.record;
        } else if (place.id == PanelButton::Game) {
            if (!row.showGame) {
                continue;
            }
            place = row.game;
        } else if (place.id == PanelButton::OpenVideo && !row.showOpenVideo) {
            continue;
        }
        // Each button is its own child window: its pixel rectangle is the
        // scaled one, and it paints in logical units of its rounded size.
        const int px = scaled(place.x, scale);
        const int py = scaled(place.y, scale);
        const int pw = scaled(place.width, scale);
        const int ph = scaled(place.height, scale);
        UINT state = panelButtonEnabled(view, place.id) ? 0 : ODS_DISABLED;
        if (place.id == focused) {
            state |= ODS_FOCUS;
        }
        const GraphicsState saved = g.Save();
        g.ResetTransform();
        g.SetClip(Gdiplus::Rect(px, py, pw, ph));
        g.TranslateTransform(static_cast<float>(px), static_cast<float>(py));
        g.ScaleTransform(scale, scale);
        drawPanelButton(g, view, picture, place.id, state, scaled(pw / scale, 1.0f),
                        scaled(ph / scale, 1.0f), place.x, place.y, 1.0f);
        g.Restore(saved);
    }
    return bitmap;
}

}  // namespace zelk
