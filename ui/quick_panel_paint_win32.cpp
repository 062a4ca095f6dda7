#include "ui/quick_panel_paint_win32.h"

#include <algorithm>
#include <vector>

#include "ui/controller_texts.h"
#include "ui/draw_win32.h"
#include "ui/panel_render_win32.h"

namespace zelk {

using namespace Gdiplus;

namespace {

void strokeShape(Graphics& g, const QuickShape& s) {
    Pen pen(opaque(s.rgb), s.penWidth);
    pen.SetLineJoin(LineJoinRound);
    pen.SetLineCap(LineCapRound, LineCapRound, DashCapRound);
    if (s.kind == QuickShapeKind::Ring) {
        g.DrawEllipse(&pen, s.x, s.y, s.w, s.h);
        return;
    }
    std::vector<PointF> points;
    points.reserve(s.points.size());
    for (const QuickPoint& p : s.points) {
        points.emplace_back(p.x, p.y);
    }
    if (s.segments) {
        // Stops before a leftover point when the count is odd.
        for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
            g.DrawLine(&pen, points[i], points[i + 1]);
        }
    } else if (points.size() >= 2) {
        g.DrawLines(&pen, points.data(), static_cast<INT>(points.size()));
    }
}

}  // namespace

void paintQuickPanel(Graphics& g, const QuickPanelView& view) {
    g.Clear(opaque(quick_colours::kBackground));
    for (const QuickShape& s : quickPanelShapes(view)) {
        switch (s.kind) {
            case QuickShapeKind::RoundRect:
                fillRoundRect(g, s.rgb, s.x, s.y, s.w, s.h, s.radius);
                break;
            case QuickShapeKind::Text:
                drawText(g, s.text, s.x, s.y, s.w, s.h, s.size, s.rgb, s.bold,
                         static_cast<TextAlign>(s.align), false);
                break;
            case QuickShapeKind::Icon:
                drawIcon(g, s.icon, s.x, s.y, s.rgb);
                break;
            case QuickShapeKind::Ring:
            case QuickShapeKind::Lines:
                strokeShape(g, s);
                break;
        }
    }
}

std::unique_ptr<Bitmap> renderQuickPanel(const QuickPanelView& view, float scale) {
    const int width = scaled(kQuickPanelWidth, scale);
    const int height = scaled(quickPanelHeight(view.recent.size()), scale);
    auto bitmap = std::make_unique<Bitmap>(width, height, PixelFormat32bppARGB);
    Bitmap surface(width, height, PixelFormat32bppARGB);
    {
        // This Graphics has to be gone before the brush below reads the surface, hence the inner
        // block.
        Graphics g(&surface);
        preparePanelGraphics(g, scale);
        paintQuickPanel(g, view);
    }
    Graphics g(bitmap.get());
    g.Clear(Color(0, 0, 0, 0));
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    GraphicsPath shape;
    // The constant is the width of the corner ellipse, so half of it is the radius: 25 gives 12.5.
    const float corner = static_cast<float>(scaled(kQuickPanelCorner, scale)) / 2;
    addRoundRect(shape, 0, 0, static_cast<float>(width), static_cast<float>(height), corner);
    // Filling a path with the picture gives smooth edges, which a GDI+ clip region would not. No
    // transform is set here, so pixels map one to one.
    TextureBrush brush(&surface);
    g.FillPath(&brush, &shape);
    return bitmap;
}

LayeredPicture renderQuickPanelLayered(const QuickPanelView& view, float scale) {
    const int width = scaled(kQuickPanelWidth, scale);
    const int height = scaled(quickPanelHeight(view.recent.size()), scale);
    const float radius = static_cast<float>(scaled(kQuickPanelCorner, scale)) / 2;
    return renderLayeredCard(width, height, radius, scale,
                             [&](Graphics& g) { paintQuickPanel(g, view); });
}

std::vector<TipArea> quickPanelTips(Graphics& g, const QuickPanelView& view) {
    std::vector<TipArea> tips;
    tips.push_back({kQuickItemClose, 336, 9, 47, 47, kTipClose});
    const std::size_t n = std::min(view.recent.size(), kRecentLimit);
    for (std::size_t k = 0; k < n; ++k) {
        const RecentRecording& entry = view.recent[k];
        const float c = static_cast<float>(273 + 64 * static_cast<int>(k));
        const auto item = [k](QuickEntryAction action) {
            return static_cast<UINT>(quickEntryItem(k, action));
        };
        if (!fitsAt(g, entry.label, 156, 14, true)) {
            tips.push_back({item(QuickEntryAction::Open), 18, c - 17, 208, 27, entry.label});
        }
        const std::wstring number = L"№ " + entry.orderNumber;
        const float linkWidth = entry.orderNumber.size() > 7 ? 150.0f : 89.0f;
        if (!entry.orderNumber.empty() && !fitsAt(g, number, linkWidth, 13, true)) {
            tips.push_back(
                {item(QuickEntryAction::OrderNumber), 65, c + 11, linkWidth + 3, 25, number});
        }
        tips.push_back(
            {item(QuickEntryAction::ShowInFolder), 335, c - 8, 37, 40, kTipShowInFolder});
    }
    return tips;
}

}  // namespace zelk
