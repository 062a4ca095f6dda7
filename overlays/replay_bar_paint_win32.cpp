/*
 * Paints the replay bar as one background colour with centred text, and renders it as a layered
 * card. The rendering fixes the size in pixels and converts it back to units for the painting.
 */
#include "overlays/replay_bar_paint_win32.h"

#include "base/theme_colours.h"
#include "overlays/indicator_placement.h"
#include "overlays/replay_bar_layout.h"
#include "ui/draw_win32.h"

namespace zelk {

void paintReplayBar(Gdiplus::Graphics& g, const std::wstring& text, float widthUnits,
                    float heightUnits, bool hovered, bool pressed) {
    const ControlColours& controls = controlColours(true);
    // Pressed wins over hovered, so a bar that is both shows the pressed colour.
    g.Clear(opaque(pressed   ? controls.replayBarPressed
                   : hovered ? controls.replayBarHover
                             : kReplayBarBackground));
    drawText(g, text, 0, 0, widthUnits, heightUnits, 14, 0xFFBE55, true, TextAlign::Centre, false);
}

LayeredPicture renderReplayBarLayered(const std::wstring& text, float scale, bool hovered,
                                      bool pressed) {
    const int width = scaledPixels(kReplayBarWidthUnits, scale);
    const int height = scaledPixels(kReplayBarHeightUnits, scale);
    return renderLayeredCard(
        width, height, static_cast<float>(height) / 2, scale, [&](Gdiplus::Graphics& g) {
            // Dividing the whole pixel size by the scale makes the text box match the real card,
            // even where rounding moved it slightly off 280 × 32 units.
            paintReplayBar(g, text, static_cast<float>(width) / scale,
                           static_cast<float>(height) / scale, hovered, pressed);
        });
}

}  // namespace zelk
