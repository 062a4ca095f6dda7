/*
 * Draws the panel with GDI+ from a PanelView. paintPanel paints what lies behind the buttons, and
 * drawPanelButton paints one owner-drawn button in that button's own coordinates. Neither keeps
 * anything between calls. drawPanelButton works out enabled, pressed and hovered once and hands
 * them to the helper for the button's kind. Sizes are logical units, so the caller's transform
 * must already hold the UI scale; only the header card is built in real pixels. panelButtonTip
 * repeats the text widths and sizes of the drawing code, so the two must change together.
 */
#include "ui/panel_paint_win32.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/theme_colours.h"
#include "settings/app_settings.h"
#include "ui/background_picture_win32.h"
#include "ui/card_shape.h"
#include "ui/controller_texts.h"
#include "ui/draw_win32.h"

namespace zelk {

using namespace Gdiplus;

namespace {

// Colours given as one number are 0xRRGGBB: the header's 0x181D35 is the same colour as its
// Color(255, 0x18, 0x1D, 0x35).
constexpr std::uint32_t kWhite = 0xFFFFFF;

// The two ends of a tile's gradient and the number that drawIcon takes for its picture.
struct RowIcon {
    std::uint32_t from;
    std::uint32_t to;
    int icon;
};

// The default serves OpenFolder: drawCardButton returns for ChangeFolder before it asks for a
// tile. A new card button without a case of its own would get that tile too.
RowIcon rowIcon(PanelButton id) {
    switch (id) {
        case PanelButton::Monitor:
            return {0x55CBFF, 0x007AFF, 1};
        case PanelButton::Quality:
            return {0xA48AFF, 0x5856D6, 2};
        case PanelButton::Sound:
            return {0xFFCB43, 0xFF9500, 3};
        case PanelButton::Microphone:
            return {0xFF7796, 0xFF375F, 4};
        case PanelButton::Cursor:
            return {0x68A1FF, 0x007AFF, 5};
        case PanelButton::Autostart:
            return {0x6EED86, 0x34C759, 6};
        default:
            return {0x50E4FC, 0x5AC8FA, 7};
    }
}

// The gradient's start and end are in the same coordinates as the rectangle, not relative to its
// corner, so a caller that moves the shape must move both points with it.
void fillGradientRoundRect(Graphics& g, std::uint32_t from, std::uint32_t to, PointF start,
                           PointF end, float x, float y, float w, float h, float r) {
    LinearGradientBrush brush(start, end, opaque(from), opaque(to));
    fillRoundRect(g, brush, x, y, w, h, r);
}

// The dotted frame keeps 5 units off each edge: with w = 100 it runs from 5 to 94 and leaves 95 to
// 99 free. Both sides must be larger than 11.
void drawFocus(Graphics& g, int w, int h, std::uint32_t rgb) {
    Pen pen(opaque(rgb), 1.0f);
    pen.SetDashStyle(DashStyleDot);
    g.DrawRectangle(&pen, 5.0f, 5.0f, static_cast<float>(w - 11), static_cast<float>(h - 11));
}

// The header card's gradient and its picture or bars, in panel units.
void paintHeaderContent(Graphics& g, Bitmap* picture) {
    // The gradient line joins opposite corners of the card, (20, 16) and (446, 120), so the two
    // colours are reached exactly at those corners.
    LinearGradientBrush header(PointF(20, 16), PointF(446, 120), opaque(0x111D40),
                               opaque(0x6353EE));
    g.FillRectangle(&header, RectF(20, 16, 426, 104));
    if (picture) {
        // The source strip of 320 × 135 pixels has nearly the shape of its target, 2.370 against
        // 247 / 104 = 2.375, so the picture is not visibly stretched. The target ends at 199 + 247
        // = 446, the card's right edge.
        g.DrawImage(picture, RectF(199, 16, 247, 104), 0, 100, 320, 135, UnitPixel);
        SolidBrush left(opaque(0x181D35));
        // Ends at 201, past the picture's left edge at 199 and the start of the fade at 200, so
        // the overlap leaves no seam at a fractional scale.
        g.FillRectangle(&left, RectF(20, 16, 181, 104));
        LinearGradientBrush fade(PointF(200, 0), PointF(344, 0), Color(255, 0x18, 0x1D, 0x35),
                                 Color(0, 0x18, 0x1D, 0x35));
        // As wide as the gradient, 200 to 344. GDI+ repeats a linear gradient beyond its line, so
        // a wider rectangle would start again with the opaque colour.
        g.FillRectangle(&fade, RectF(200, 16, 144, 104));
    } else {
        for (int i = 0; i < 24; ++i) {
            const float u = std::sin(static_cast<float>(i) * 3.14159f / 23.0f);
            const float v = std::sin(0.67f * static_cast<float>(i));
            // Half a bar's height: u swells from 0 at both ends to 1 in the middle, and v makes
            // neighbours differ. As 10v + 11 is at least 1, k stays within 3 and 24. Bar 0 has u =
            // 0 and k = 3, so it is 6 high; bar 11 has k = 22 and is 44 high. The bars are centred
            // on y = 68, the middle of the card.
            const int k = static_cast<int>((10.0f * v + 11.0f) * u + 3.0f);
            fillRoundRect(g, i % 3 == 0 ? 0xE6C6FF : 0x94DFFF, static_cast<float>(275 + 6 * i),
                          static_cast<float>(68 - k), 4, static_cast<float>(2 * k), 2);
        }
    }
}

void paintHeader(Graphics& g, const PanelView& view, Bitmap* picture) {
    // The card is drawn at the target's pixels in a bitmap of its own and
    // cut to its rounded shape (corners of 90° arcs of 48 × 48 units) with
    // per-pixel coverage: a clip would leave its corners jagged.
    Matrix world;
    // The current transform supplies both the card's pixel size and its place. It is taken to be a
    // scale with a shift: the first element serves for both directions.
    g.GetTransform(&world);
    REAL m[6] = {};
    world.GetElements(m);
    const float scale = m[0] > 0 ? m[0] : 1.0f;
    // Whole pixels, rounded: at scale 1.25 the card is 532.5 wide and becomes 533, and its height
    // is 130.
    const int width = scaled(426, scale);
    const int height = scaled(104, scale);
    Bitmap card(width, height, PixelFormat32bppPARGB);
    {
        // This Graphics lives only in the inner block, so that it is finished with the bitmap
        // before LockBits asks for the pixels.
        Graphics cg(&card);
        cg.SetSmoothingMode(SmoothingModeAntiAlias);
        cg.SetPixelOffsetMode(PixelOffsetModeHalf);
        cg.SetInterpolationMode(g.GetInterpolationMode());
        // The rounded size divided by the logical one, not the plain scale, so the content reaches
        // the last pixel: 533 / 426 is about 1.2512 where the scale is 1.25.
        cg.ScaleTransform(static_cast<float>(width) / 426, static_cast<float>(height) / 104);
        // GDI+ puts a new transform in front of the earlier ones, so points are shifted first and
        // scaled afterwards. The card's corner (20, 16) therefore lands on pixel (0, 0).
        cg.TranslateTransform(-20, -16);
        paintHeaderContent(cg, picture);
    }
    Gdiplus::Rect all(0, 0, width, height);
    BitmapData data{};
    // If locking fails the cut is skipped, and the card is still drawn, with square corners.
    if (card.LockBits(&all, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppPARGB, &data) ==
        Ok) {
        // cutToRoundedCard gets rows packed without gaps. The copies in and out step through the
        // bitmap by Stride, which need not equal width × 4.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            std::memcpy(
                &pixels[static_cast<std::size_t>(y) * width],
                static_cast<BYTE*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride,
                static_cast<std::size_t>(width) * 4);
        }
        cutToRoundedCard(pixels, width, height, 0, 0, width, height, 24 * scale);
        for (int y = 0; y < height; ++y) {
            std::memcpy(
                static_cast<BYTE*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride,
                &pixels[static_cast<std::size_t>(y) * width], static_cast<std::size_t>(width) * 4);
        }
        card.UnlockBits(&data);
    }
    // Copied pixel for pixel to where the card lies on the target.
    PointF origin(20, 16);
    // The panel point becomes a target pixel: at scale 1.25 without a shift, (20, 16) becomes (25,
    // 20). It is rounded below, because a fractional place would not map pixel to pixel.
    world.TransformPoints(&origin, 1);
    // The saved state brings back the scale, the interpolation and the pixel offset; the dot and
    // the texts after Restore are again in panel units.
    const GraphicsState saved = g.Save();
    g.ResetTransform();
    g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    // The size is passed explicitly, because without it GDI+ would scale the bitmap by its
    // resolution relative to the target's.
    g.DrawImage(&card, std::round(origin.X), std::round(origin.Y), static_cast<REAL>(width),
                static_cast<REAL>(height));
    g.Restore(saved);
    // Every state but Idle shows the red dot. A radius of 5 on a 10 × 10 square makes it a circle.
    fillRoundRect(g, view.state == AppState::Idle ? 0x34EE96 : 0xFF4357, 43, 38, 10, 10, 5);
    drawText(g, stateText({view.state, view.gameWait, view.haveSavedRecording}), 62, 29, 195, 26,
             14, kWhite, true, TextAlign::Near, false);
    drawText(g, formatElapsed(view.lastDurationSeconds), 39, 50, 239, 60, 42, kWhite, true,
             TextAlign::Near, false);
}

// Paints one row from the button's own top left corner and returns as soon as its kind is
// complete: ChangeFolder is a bare label, OpenFolder a tile with the path, Monitor and Quality a
// value with a chevron. Whatever is left ends in a switch.
void drawCardButton(Graphics& g, const PanelView& view, PanelButton id, bool enabled, bool pressed,
                    bool hovered, int w, int h, float progress) {
    const Palette& theme = palette(view.dark);
    const ControlColours& controls = controlColours(view.dark);
    const int m = h / 2;
    const std::uint32_t accentOrSub = !enabled  ? theme.subtext
                                      : hovered ? controls.hoverText
                                                : theme.accent;
    const std::uint32_t labelColour = enabled ? theme.text : 0x969AAD;
    SolidBrush card(opaque(theme.card));
    // One unit beyond every side, so that the edge pixels are fully covered when the scale is
    // fractional. The pressed or hover fill has rounded corners and needs this card colour behind
    // them.
    g.FillRectangle(&card, RectF(-1, -1, static_cast<float>(w + 2), static_cast<float>(h + 2)));
    if (pressed) {
        fillRoundRect(g, theme.window, 0, 0, static_cast<float>(w), static_cast<float>(h), 8);
    } else if (hovered) {
        fillRoundRect(g, controls.hover, 0, 0, static_cast<float>(w), static_cast<float>(h), 8);
    }
    if (id == PanelButton::ChangeFolder) {
        drawText(g, panelButtonLabel(view, PanelButton::ChangeFolder), 0, 0, static_cast<float>(w),
                 static_cast<float>(h), 14, accentOrSub, true, TextAlign::Centre, false);
        return;
    }
    const RowIcon tile = rowIcon(id);
    fillGradientRoundRect(g, enabled ? tile.from : 0xCED0D9, enabled ? tile.to : 0x999CAA,
                          PointF(10, static_cast<float>(m - 15)),
                          PointF(28, static_cast<float>(m + 15)), 5, static_cast<float>(m - 15), 30,
                          30, 9);
    // A white line at about a quarter opacity (0x41 of 255), one unit below the tile's upper edge.
    SolidBrush gloss(Color(0x41, 255, 255, 255));
    fillRoundRect(g, gloss, 11, static_cast<float>(m - 14), 18, 1, 0.5f);
    {
        // At 0.84 a 24-unit icon measures about 20 and fills 10 to 30 of the tile's 5 to 35.
        // Restore drops the scale again before the text is drawn.
        const GraphicsState saved = g.Save();
        g.TranslateTransform(10, static_cast<float>(m - 10));
        g.ScaleTransform(0.84f, 0.84f);
        drawIcon(g, tile.icon, 0, 0, kWhite);
        g.Restore(saved);
    }
    if (id == PanelButton::OpenFolder) {
        // Width w − 43 and size 14 are repeated in panelButtonTip, which decides by them whether
        // the path needs a tip.
        drawText(g, view.recordingsFolder, 42, 0, static_cast<float>(w - 43), static_cast<float>(h),
                 14, labelColour, false, TextAlign::Near, true);
        return;
    }
    drawText(g, panelButtonLabel(view, id), 42, 0, id == PanelButton::Autostart ? 249.0f : 199.0f,
             static_cast<float>(h), 15, labelColour, false, TextAlign::Near, false);
    if (id == PanelButton::Monitor || id == PanelButton::Quality) {
        // The value is right-aligned and ends at 126 + (w − 163) = w − 37, which leaves 9 units
        // before the chevron at w − 28. panelButtonTip measures with the same width and size.
        drawText(g, panelButtonValue(view, id), 126, 0, static_cast<float>(w - 163),
                 static_cast<float>(h), 14, accentOrSub, false, TextAlign::Far, false);
        Pen chevron(opaque(theme.subtext), 1.6f);
        chevron.SetLineJoin(LineJoinRound);
        chevron.SetLineCap(LineCapRound, LineCapRound, DashCapRound);
        const PointF points[] = {PointF(static_cast<float>(w - 28), static_cast<float>(m - 2)),
                                 PointF(static_cast<float>(w - 23), static_cast<float>(m + 3)),
                                 PointF(static_cast<float>(w - 18), static_cast<float>(m - 2))};
        g.DrawLines(&chevron, points, 3);
        return;
    }
    const bool on = panelSwitchOn(view, id);
    // The track takes the colour of the new state at once; only the knob follows progress.
    const std::uint32_t track =
        on ? (enabled ? 0x30D158 : 0x9EDFB0) : (view.dark ? 0x454553 : 0xD8D8DD);
    // The track spans w − 56 to w − 10. The knob is 22 high in a track of 26, which leaves 2 units
    // above and below.
    fillRoundRect(g, track, static_cast<float>(w - 56), static_cast<float>(m - 13), 46, 26, 13);
    fillRoundRect(g, kWhite, static_cast<float>(switchKnobX(w, on, progress)),
                  static_cast<float>(m - 11), 22, 22, 11);
}

void drawKeyField(Graphics& g, const PanelView& view, PanelButton id, bool enabled, bool pressed,
                  bool hovered, int w, int h) {
    const Palette& theme = palette(view.dark);
    const ControlColours& controls = controlColours(view.dark);
    const bool capturing = view.keyCapture == id;
    // While either key is being captured both fields count as registered, so the other field does
    // not turn red in the meantime.
    const bool reg = view.keyCapture != PanelButton::None ||
                     (id == PanelButton::StartKey ? view.startRegistered : view.stopRegistered);
    const std::uint32_t accentOrSub = enabled ? theme.accent : theme.subtext;
    // Capturing outranks pressed, and pressed outranks hovered.
    const std::uint32_t field = capturing ? 0xE0F0FF
                                : pressed ? controls.pressed
                                : hovered ? controls.hover
                                          : theme.card;
    fillRoundRect(g, field, 0, 0, static_cast<float>(w), static_cast<float>(h), 18);
    // The capture fill is light in both themes, so the label then takes a fixed dark colour
    // instead of theme.text, which may be light.
    drawText(g, panelButtonLabel(view, id), 12, 0, 53, static_cast<float>(h), 15,
             enabled ? (capturing ? 0x17171C : theme.text) : 0x969AAD, false, TextAlign::Near,
             false);
    const std::uint32_t keyColour = !enabled ? theme.subtext : reg ? theme.accent : 0xF1323A;
    const std::wstring value = panelButtonValue(view, id);
    // The lock takes x 76 to 91, right of the label box that ends at 65. It is left out for a key
    // that is not registered, during capture of this field, and for values of nine or more
    // characters.
    if (view.gameShortcuts && view.exclusiveGameKey && reg && !capturing && value.size() < 9) {
        Pen shackle(opaque(accentOrSub), 1.6f);
        // The upper half of an ellipse whose ends stop at 16 + 12 / 2 = 22, one unit inside the
        // body that starts at 21, so the two parts join. The keyhole is painted in the field's own
        // colour and looks cut out.
        g.DrawArc(&shackle, 79.0f, 16.0f, 9.0f, 12.0f, 180.0f, 180.0f);
        fillRoundRect(g, accentOrSub, 76, 21, 15, 11, 3);
        fillRoundRect(g, field, 82, 24, 3, 5, 1);
    }
    // panelButtonTip calls keyChip with the same width and value and measures in bold; a change of
    // font here has to be made there too.
    const KeyChip chip = keyChip(w, value);
    const std::uint32_t chipColour =
        capturing ? theme.accent : (reg ? (view.dark ? 0x33394C : 0xF1F2F6) : 0xFFE6EC);
    fillRoundRect(g, chipColour, static_cast<float>(chip.x), 9, static_cast<float>(chip.width),
                  static_cast<float>(h - 18), 8);
    drawText(g, value, static_cast<float>(chip.x), 9, static_cast<float>(chip.width),
             static_cast<float>(h - 18), chip.textSize, capturing ? kWhite : keyColour, true,
             TextAlign::Centre, false);
}

// Idle shows the start look with a ring and dot, any other state the stop look with a square.
// Unlike the other helpers it draws its own focus frame.
void drawRecordButton(Graphics& g, const PanelView& view, bool enabled, bool pressed, bool hovered,
                      UINT itemState, int w, int h) {
    const ControlColours& controls = controlColours(view.dark);
    const bool idle = view.state == AppState::Idle;
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const int m = h / 2;
    if (idle && enabled && !pressed) {
        // Darker under the pointer, so that the white label reads better.
        fillGradientRoundRect(g, hovered ? controls.recordHoverFrom : 0xFF3B30,
                              hovered ? controls.recordHoverTo : 0xF31755, PointF(0, 0),
                              PointF(fw, fh), 0, 0, fw, fh, 23);
    } else {
        std::uint32_t fill;
        if (!idle) {
            fill = pressed    ? 0xB52440
                   : !enabled ? 0xA9AABE
                   : hovered  ? controls.recordStopHover
                              : 0x33333B;
        } else {
            // Idle gets here only when pressed or disabled, so what is not pressed is the disabled
            // grey.
            fill = pressed ? 0xC72632 : 0xA9AABE;
        }
        fillRoundRect(g, fill, 0, 0, fw, fh, 23);
    }
    const std::wstring label = panelButtonLabel(view, PanelButton::Record);
    // A disabled button has no symbol, so its label is centred on the full width; it gets no focus
    // frame either.
    if (!enabled) {
        drawText(g, label, 0, 0, fw, fh, 17, kWhite, true, TextAlign::Centre, false);
        return;
    }
    const float c = static_cast<float>(w / 2);
    if (idle) {
        Pen ring(opaque(kWhite), 1.7f);
        // The ring spans c − 86 to c − 68 and the dot c − 82 to c − 72, which puts the dot 4 units
        // inside the ring all round.
        g.DrawEllipse(&ring, c - 86, static_cast<float>(m - 9), 18.0f, 18.0f);
        SolidBrush dot(opaque(kWhite));
        g.FillEllipse(&dot, c - 82, static_cast<float>(m - 5), 10.0f, 10.0f);
    } else {
        // These offsets are fixed and not measured from the label. A label of another length, or a
        // state with its own wording, needs them adjusted.
        const float squareX = view.state == AppState::Recording ? c - 104 : c - 62;
        fillRoundRect(g, kWhite, squareX, static_cast<float>(m - 7), 14, 14, 3);
    }
    // The box starts at 24 and ends at the right edge, which moves the label's centre 12 units
    // right of the button's and makes room for the symbol.
    drawText(g, label, 24, 0, fw - 24, fh, 17, kWhite, true, TextAlign::Centre, false);
    if ((itemState & ODS_FOCUS) && !(itemState & ODS_NOFOCUSRECT)) {
        drawFocus(g, w, h, kWhite);
    }
}

}  // namespace

// Paints from back to front: background, header, cards, hint. The buttons are not drawn here, only
// the surfaces they lie on.
void paintPanel(Graphics& g, const PanelView& view, Bitmap* picture) {
    const Palette& theme = palette(view.dark);
    paintBackground(g, picture, view.dark);
    paintHeader(g, view, picture);
    fillRoundRect(g, theme.card, 20, 134, 426, 268, 21);
    SolidBrush line(opaque(theme.line));
    // Five lines, 44 apart, divide the card from 134 to 402 into six rows. They keep 20 units off
    // the card's sides.
    for (int y : {179, 223, 267, 311, 355}) {
        g.FillRectangle(&line, RectF(40, static_cast<float>(y), 386, 1));
    }
    fillRoundRect(g, theme.card, 20, 414, 426, 48, 13);
    const HintLine hint = hintLine(view);
    drawText(g, hint.text, 0, 580, kPanelWidth, 28, 13, hint.accent ? theme.accent : theme.subtext,
             false, TextAlign::Centre, false);
}

// The target's origin is the button's top left corner; originX and originY tell where that corner
// lies in the panel. itemState holds the ODS_ bits of a Windows owner-draw request, and
// switchProgress matters only to buttons with a switch.
void drawPanelButton(Graphics& g, const PanelView& view, Bitmap* picture, PanelButton id,
                     UINT itemState, int w, int h, int originX, int originY, float switchProgress) {
    const Palette& theme = palette(view.dark);
    const ControlColours& controls = controlColours(view.dark);
    const bool enabled = !(itemState & ODS_DISABLED);
    const bool pressed = (itemState & ODS_SELECTED) != 0;
    // Hover is dropped for a disabled or pressed button, so the helpers never see pressed and
    // hovered together.
    const bool hovered = enabled && !pressed && view.hover == id;
    // Accent-coloured labels get the darker accent over a hover or pressed fill.
    const std::uint32_t accentOrSub = !enabled  ? theme.subtext
                                      : pressed ? controls.pressedText
                                      : hovered ? controls.hoverText
                                                : theme.accent;
    // The fill of the buttons on the background that the Parts give no
    // hover or pressed colour.
    const std::uint32_t plainFill = pressed ? controls.pressed : controls.hover;
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    if (isCardButton(id)) {
        drawCardButton(g, view, id, enabled, pressed, hovered, w, h, switchProgress);
    } else {
        // The panel under the button, so that its corners look transparent.
        {
            const GraphicsState saved = g.Save();
            // Shifts the panel so that the button's place falls on (0, 0): for a button at (20,
            // 500), the background of that point is painted at its corner. The rectangle below is
            // therefore in panel units.
            g.TranslateTransform(static_cast<float>(-originX), static_cast<float>(-originY));
            paintBackground(
                g, picture, view.dark,
                RectF(static_cast<float>(originX), static_cast<float>(originY), fw, fh));
            g.Restore(saved);
        }
        switch (id) {
            case PanelButton::StartKey:
            case PanelButton::StopKey:
                drawKeyField(g, view, id, enabled, pressed, hovered, w, h);
                break;
            case PanelButton::Record:
                drawRecordButton(g, view, enabled, pressed, hovered, itemState, w, h);
                // Returns instead of breaking: drawRecordButton has already drawn its focus frame
                // in white, and the accent frame at the end would cover it.
                return;
            case PanelButton::Game:
                fillRoundRect(g,
                              pressed     ? 0xB6D8FF
                              : hovered   ? controls.gameButtonHover
                              : view.dark ? 0x243650
                                          : 0xDDEAFF,
                              0, 0, fw, fh, 18);
                drawText(g, panelButtonLabel(view, PanelButton::Game), 1, 0, fw - 2, fh, 15,
                         pressed   ? theme.accent
                         : hovered ? controls.gameButtonHoverText
                                   : accentOrSub,
                         true, TextAlign::Centre, false);
                break;
            case PanelButton::OpenVideo:
                fillRoundRect(g,
                              pressed     ? 0xBFDCFF
                              : !enabled  ? 0xA9AABE
                              : hovered   ? controls.gameButtonHover
                              : view.dark ? 0x243650
                                          : 0xDDEAFF,
                              0, 0, fw, fh, 23);
                drawIcon(g, 13, static_cast<float>(w / 2 - 12), static_cast<float>(h / 2 - 12),
                         hovered ? controls.gameButtonHoverText : theme.accent);
                break;
            case PanelButton::Exit:
            case PanelButton::QuickPanel: {
                if (pressed || hovered) {
                    fillRoundRect(g, plainFill, 0, 0, fw, fh, fh / 2);
                }
                // The longer labels of the bottom row get a little smaller,
                // then lose their bold, before they lose letters.
                const std::wstring label = panelButtonLabel(view, id);
                float size = 13;
                // Tries bold at 13, 12.5, 12 and 11.5 and stops at 11 without measuring it, hence
                // the separate check after the loop. Steps of 0.5 are exact in a float, so the
                // limits are met precisely.
                while (size > 11 && !fitsAt(g, label, fw - 2, size, true)) {
                    size -= 0.5f;
                }
                bool bold = fitsAt(g, label, fw - 2, size, true);
                if (!bold) {
                    // Plain text starts again at 11.5, half a unit above the smallest bold size,
                    // and goes down to 10.
                    float plain = 11.5f;
                    while (plain > 10 && !fitsAt(g, label, fw - 2, plain, false)) {
                        plain -= 0.5f;
                    }
                    // Bold is true again when plain text at 10 is still too wide; the label then
                    // stays bold at 11 and is shortened.
                    bold = !fitsAt(g, label, fw - 2, plain, false);
                    if (!bold) {
                        size = plain;
                    }
                }
                // Inside a hover fill the label keeps off its rounded ends.
                const float inset = pressed || hovered ? fh / 2 - 4 : 0;
                drawText(g, label, 1 + (id == PanelButton::QuickPanel ? inset : 0), 0,
                         fw - 2 - inset, fh, size, accentOrSub, bold,
                         id == PanelButton::Exit ? TextAlign::Far : TextAlign::Near, false);
                break;
            }
            case PanelButton::Update:
                // The pressed or hover fill replaces the highlight that marks an available update.
                if (pressed || hovered) {
                    fillRoundRect(g, plainFill, 0, 1, fw, fh - 2, 9);
                } else if (view.updateAvailable) {
                    fillRoundRect(g, 0xDCEAFF, 0, 1, fw, fh - 2, 9);
                }
                drawText(g, panelButtonLabel(view, PanelButton::Update), 0, 0, fw, fh, 13,
                         accentOrSub, true, TextAlign::Centre, false);
                break;
            case PanelButton::Gallery:
            case PanelButton::Settings:
                fillRoundRect(g, pressed || hovered ? plainFill : theme.card, 0, 0, fw, fh, 16);
                drawText(g, panelButtonLabel(view, id), 0, 0, fw, fh, 14, accentOrSub, true,
                         TextAlign::Centre, false);
                break;
            case PanelButton::Replay:
                if (view.replayRuns) {
                    // The running buffer's amber, a shade deeper under the
                    // pointer; the dark label reads on both.
                    fillRoundRect(g, pressed || hovered ? controls.replayButtonHover : 0xFFAB29, 0,
                                  0, fw, fh, 16);
                } else {
                    fillRoundRect(g, pressed || hovered ? plainFill : theme.card, 0, 0, fw, fh, 16);
                }
                drawText(g, panelButtonLabel(view, PanelButton::Replay), 0, 0, fw, fh, 14,
                         view.replayRuns && enabled ? 0x13131A : accentOrSub, true,
                         TextAlign::Centre, false);
                break;
            default:
                break;
        }
    }
    // The system sets ODS_NOFOCUSRECT while keyboard cues are hidden, so focus alone does not
    // bring up the frame.
    if ((itemState & ODS_FOCUS) && !(itemState & ODS_NOFOCUSRECT)) {
        drawFocus(g, w, h, theme.accent);
    }
}

// Returns the full text when the drawing above has to shorten it, and an empty string when it
// fits. Widths are in the same logical units as in drawPanelButton, and g does the measuring.
std::wstring panelButtonTip(Graphics& g, const PanelView& view, PanelButton id, int w, int h) {
    switch (id) {
        case PanelButton::Monitor:
        case PanelButton::Quality: {
            const std::wstring value = panelButtonValue(view, id);
            return fitsAt(g, value, static_cast<float>(w - 163), 14, false) ? L"" : value;
        }
        case PanelButton::OpenFolder:
            return fitsAt(g, view.recordingsFolder, static_cast<float>(w - 43), 14, false)
                       ? L""
                       : view.recordingsFolder;
        case PanelButton::StartKey:
        case PanelButton::StopKey: {
            const std::wstring value = panelButtonValue(view, id);
            const KeyChip chip = keyChip(w, value);
            return fitsAt(g, value, static_cast<float>(chip.width), chip.textSize, true) ? L""
                                                                                         : value;
        }
        case PanelButton::OpenVideo:
            // The icon-only button says what it does.
            return panelButtonLabel(view, PanelButton::OpenVideo);
        case PanelButton::Exit:
        case PanelButton::QuickPanel: {
            // Shortened only when even the smallest plain size is too wide.
            const std::wstring label = panelButtonLabel(view, id);
            // Width w − 2 and plain size 10 are the last attempt of the fitting loop in
            // drawPanelButton; a new lower limit there must be repeated here.
            return fitsAt(g, label, static_cast<float>(w - 2), 10, false) ? L"" : label;
        }
        default:
            return {};
    }
}

}  // namespace zelk
