/*
 * Appends a rectangle or a rounded outline to a GDI+ path as one closed figure.
 */
#include "base/round_rect_path_win32.h"

namespace zelk {

void addRoundRect(Gdiplus::GraphicsPath& path, float x, float y, float w, float h, float r) {
    const float d = 2 * r;
    if (d <= 0) {
        path.AddRectangle(Gdiplus::RectF(x, y, w, h));
        return;
    }
    // Clockwise from the top left; GDI+ joins each arc to the previous one with a straight edge.
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path.AddArc(x, y + h - d, d, d, 90, 90);
    // Draws the left edge, back to the first arc's start.
    path.CloseFigure();
}

}  // namespace zelk
