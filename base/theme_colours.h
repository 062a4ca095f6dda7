#pragma once

#include <cstdint>

namespace zelk {

// The two palettes of the colour theme, #RRGGBB.
struct Palette {
    std::uint32_t line;
    std::uint32_t accent;
    std::uint32_t subtext;
    std::uint32_t text;
    std::uint32_t window;
    std::uint32_t card;
};
const Palette& palette(bool dark);

// The colours of what the program draws beside the palette: hover and
// pressed states, disabled texts, field outlines, buttons, menus and tooltips. Every
// text colour here reaches 4.5 : 1 on each background it is drawn on.
struct ControlColours {
    std::uint32_t hover;         // a hovered row, menu item or button on a card
    std::uint32_t hoverText;     // accent-coloured text over hover
    std::uint32_t pressed;       // a pressed button that the Parts give no colour
    std::uint32_t pressedText;   // accent-coloured text over pressed
    std::uint32_t disabledText;  // disabled labels on cards, rows and fills
    std::uint32_t fieldBorder;   // the field's outline
    std::uint32_t focusRing;     // keyboard focus and the focused field's outline
    // The default button of a dialog.
    std::uint32_t primary;
    std::uint32_t primaryHover;
    std::uint32_t primaryPressed;
    std::uint32_t primaryText;
    // The other buttons.
    std::uint32_t secondary;
    std::uint32_t secondaryHover;
    std::uint32_t secondaryPressed;
    std::uint32_t secondaryText;
    std::uint32_t disabledFill;  // a disabled button, with disabledText
    std::uint32_t error;         // a refusal in a status line, on the card
    std::uint32_t tooltip;
    std::uint32_t tooltipText;
    std::uint32_t tooltipBorder;
    std::uint32_t check;  // check and radio marks in menus
    // The panel's record button under the pointer (white text), idle with
    // its gradient and while recording.
    std::uint32_t recordHoverFrom;
    std::uint32_t recordHoverTo;
    std::uint32_t recordStopHover;
    // The panel's "Записать игру" and "Открыть видео" under the pointer.
    std::uint32_t gameButtonHover;
    std::uint32_t gameButtonHoverText;
    // The panel's running buffer button (#FFAB29 in the Parts) under the
    // pointer, with its #13131A label.
    std::uint32_t replayButtonHover;
    // The replay bar's pill: #141820 in the Parts; under the pointer and
    // while pressed.
    std::uint32_t replayBarHover;
    std::uint32_t replayBarPressed;
    // The notice's buttons pressed (#353538 and #007AFF in the Parts).
    std::uint32_t noticeOrderPressed;
    std::uint32_t noticeCopyPressed;
};
const ControlColours& controlColours(bool dark);

// The contrast ratio of two opaque colours (1 … 21), from their relative
// luminance.
double contrastRatio(std::uint32_t rgb1, std::uint32_t rgb2);

}  // namespace zelk
