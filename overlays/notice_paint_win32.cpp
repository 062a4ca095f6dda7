/*
 * Draws the notice with GDI+ and says which tooltips go with it. One drawing routine works in
 * logical units, and the layered rendering wraps it: it turns units into pixels for the card's
 * size and corners, then hands the drawing over as a callback. The tips measure the same strings
 * in the same boxes as the drawing, so the two must be changed together. Nothing is kept between
 * calls: content, hover, press and progress come in each time.
 */
#include "overlays/notice_paint_win32.h"

#include "base/theme_colours.h"
#include "overlays/indicator_placement.h"
#include "ui/controller_texts.h"
#include "ui/draw_win32.h"

namespace zelk {

namespace {

void paintButton(Gdiplus::Graphics& g, const UnitBox& box, std::uint32_t rgb,
                 const wchar_t* label) {
    const float x = static_cast<float>(box.x);
    const float y = static_cast<float>(box.y);
    const float w = static_cast<float>(box.width);
    const float h = static_cast<float>(box.height);
    fillRoundRect(g, rgb, x, y, w, h, 17);
    drawText(g, label, x, y, w, h, 14, 0xFFFFFF, true, TextAlign::Centre, false);
}

void paintIcon(Gdiplus::Graphics& g, double scale) {
    // The saved state confines the scaling to the icon, while a shift set by the caller stays in
    // force for what is drawn afterwards.
    const Gdiplus::GraphicsState state = g.Save();
    const float cx = static_cast<float>(kNoticeIconCentreX);
    const float cy = static_cast<float>(kNoticeIconCentreY);
    // GDI+ puts each new transform in front of the earlier ones, so a point is first moved by
    // minus the centre, then scaled, then moved back. At scale 0.3 the disc's left edge 17 becomes
    // -12, then -3.6, then 25.4, while the centre (29, 26) stays where it is.
    g.TranslateTransform(cx, cy);
    g.ScaleTransform(static_cast<float>(scale), static_cast<float>(scale));
    g.TranslateTransform(-cx, -cy);
    fillRoundRect(g, 0x30D158, 17, 14, 24, 24, 12);
    Gdiplus::Pen check(opaque(0x141616), 2.3f);
    check.SetLineJoin(Gdiplus::LineJoinRound);
    check.SetStartCap(Gdiplus::LineCapRound);
    check.SetEndCap(Gdiplus::LineCapRound);
    const Gdiplus::PointF points[] = {{23, 26}, {27, 30}, {35, 21}};
    g.DrawLines(&check, points, 3);
    g.Restore(state);
}

}  // namespace

void paintNotice(Gdiplus::Graphics& g, const NoticeContent& content, NoticeElement hover,
                 double progress, NoticeElement pressed) {
    const ControlColours& controls = controlColours(true);
    // Both must match: with the button held down and the pointer moved off the element, it loses
    // its pressed look, and gets it back when the pointer returns.
    const auto down = [&](NoticeElement element) { return hover == element && pressed == element; };
    const NoticeSlide slide = noticeSlide(progress);
    // Clear ignores the world transform, so the background also covers the strip at the top that
    // the shifted content leaves free.
    g.Clear(opaque(kNoticeBackground));
    const Gdiplus::GraphicsState state = g.Save();
    g.TranslateTransform(0, static_cast<float>(slide.shiftDown));
    paintIcon(g, slide.iconScale);
    drawText(g, content.title, 50, 8, 264, 36, 17, 0xFFFFFF, true, TextAlign::Near, false);
    drawText(g, content.text, 16, 40, 330, 24, 13, 0xC5CCCC, false, TextAlign::Near, false);
    Gdiplus::Pen cross(opaque(hover == NoticeElement::Close ? 0xFFFFFF : 0xB0B9B8), 1.6f);
    g.DrawLine(&cross, 325.0f, 20.0f, 337.0f, 32.0f);
    g.DrawLine(&cross, 325.0f, 32.0f, 337.0f, 20.0f);
    if (content.hasVideo) {
        paintButton(g, kNoticeOrderButton,
                    down(NoticeElement::OrderNumber)      ? controls.noticeOrderPressed
                    : hover == NoticeElement::OrderNumber ? 0x46464B
                                                          : 0x353538,
                    L"№ заказа");
        paintButton(g, kNoticeCopyButton,
                    down(NoticeElement::Copy)      ? controls.noticeCopyPressed
                    : hover == NoticeElement::Copy ? 0x0065CD
                                                   : 0x007AFF,
                    L"Копировать");
    }
    g.Restore(state);
}

std::vector<TipArea> noticeTips(Gdiplus::Graphics& g, const NoticeContent& content) {
    std::vector<TipArea> tips;
    // The tip's area, x 314 to 360 and y 0 to 40, is larger than the drawn cross and reaches the
    // notice's right edge. Ids 10 and 11 below lie outside the values of NoticeElement, so they
    // cannot be mistaken for a button.
    tips.push_back({static_cast<UINT>(NoticeElement::Close), 314, 0, 46, 40, kTipClose});
    // Width, font size and weight have to equal those in paintNotice; otherwise a shortened title
    // could go without its tip.
    if (!fitsAt(g, content.title, 264, 17, true)) {
        tips.push_back({10, 50, 8, 264, 36, content.title});
    }
    if (!fitsAt(g, content.text, 330, 13, false)) {
        tips.push_back({11, 16, 40, 330, 24, content.text});
    }
    return tips;
}

LayeredPicture renderNoticeLayered(const NoticeContent& content, NoticeElement hover,
                                   double progress, NoticeElement pressed, float scale) {
    const int width = scaledPixels(kNoticeWidthUnits, scale);
    const int height = scaledPixels(noticeHeightUnits(content.hasVideo), scale);
    // The constant is the corner's full ellipse, so half of it is the radius: 38 units give 19.
    // Converting to float first keeps a half pixel, as in 57 / 2 = 28.5.
    const float radius = static_cast<float>(scaledPixels(kNoticeCornerUnits, scale)) / 2;
    return renderLayeredCard(width, height, radius, scale, [&](Gdiplus::Graphics& g) {
        paintNotice(g, content, hover, progress, pressed);
    });
}

}  // namespace zelk
