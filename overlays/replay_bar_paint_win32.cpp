/*
 * Repaints the replay bar from scratch on every call, giving the text the whole area to fit in.
 */
#include "overlays/replay_bar_paint_win32.h"

#include "ui/draw_win32.h"

namespace zelk {

void paintReplayBar(Gdiplus::Graphics& g, const std::wstring& text, float widthUnits,
                    float heightUnits) {
    g.Clear(opaque(0x141820));
    drawText(g, text, 0, 0, widthUnits, heightUnits, 14, 0xFFBE55, true, TextAlign::Centre, false);
}

}  // namespace zelk
