#include "base/theme_colours.h"

#include <algorithm>
#include <cmath>

namespace zelk {

const Palette& palette(bool dark) {
    static const Palette light{0xE5E5EA, 0x0071E3, 0x64646D, 0x17171C, 0xEFF3FA, 0xFFFFFF};
    static const Palette darkPalette{0x353B47, 0x77BAFF, 0xABB5CA, 0xF5F6FF, 0x0D1018, 0x1D212C};
    return dark ? darkPalette : light;
}

const ControlColours& controlColours(bool dark) {
    static const ControlColours light{
        0xE6F0FC,  // hover
        0x005BBF,  // hoverText
        0xDCE8F8,  // pressed
        0x0052AD,  // pressedText
        0x5F6471,  // disabledText
        0xD5D9E2,  // fieldBorder
        0x0071E3,  // focusRing
        0x0071E3,  // primary
        0x0062C4,  // primaryHover
        0x0056AD,  // primaryPressed
        0xFFFFFF,  // primaryText
        0xEAF2FD,  // secondary
        0xDCE8F8,  // secondaryHover
        0xCFE0F5,  // secondaryPressed
        0x005BBF,  // secondaryText
        0xF1F2F6,  // disabledFill
        0xB3122A,  // error
        0xFFFFFF,  // tooltip
        0x17171C,  // tooltipText
        0xD5D9E2,  // tooltipBorder
        0x0071E3,  // check
        0xD9261C,  // recordHoverFrom
        0xD41246,  // recordHoverTo
        0x3D3D47,  // recordStopHover
        0xCFE1FF,  // gameButtonHover
        0x0052AD,  // gameButtonHoverText
        0xF29A12,  // replayButtonHover
        0x1E2432,  // replayBarHover
        0x283044,  // replayBarPressed
        0x2A2A2D,  // noticeOrderPressed
        0x0058B8,  // noticeCopyPressed
    };
    static const ControlColours darkColours{
        0x2A3142,  // hover
        0x77BAFF,  // hoverText
        0x343C50,  // pressed
        0x8CC5FF,  // pressedText
        0x959EB1,  // disabledText
        0x353B47,  // fieldBorder
        0x77BAFF,  // focusRing
        0x77BAFF,  // primary
        0x98CBFF,  // primaryHover
        0x5AA6F5,  // primaryPressed
        0x0D1018,  // primaryText
        0x2A3142,  // secondary
        0x343C50,  // secondaryHover
        0x3E475D,  // secondaryPressed
        0x84C0FF,  // secondaryText
        0x262B37,  // disabledFill
        0xFF8A94,  // error
        0x2B2F3A,  // tooltip
        0xF5F6FF,  // tooltipText
        0x454C5C,  // tooltipBorder
        0x77BAFF,  // check
        0xD9261C,  // recordHoverFrom
        0xD41246,  // recordHoverTo
        0x3D3D47,  // recordStopHover
        0x2C4262,  // gameButtonHover
        0x77BAFF,  // gameButtonHoverText
        0xF29A12,  // replayButtonHover
        0x1E2432,  // replayBarHover
        0x283044,  // replayBarPressed
        0x2A2A2D,  // noticeOrderPressed
        0x0058B8,  // noticeCopyPressed
    };
    return dark ? darkColours : light;
}

namespace {

double channel(std::uint32_t value) {
    const double c = static_cast<double>(value & 0xFF) / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(std::uint32_t rgb) {
    return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}

}  // namespace

double contrastRatio(std::uint32_t rgb1, std::uint32_t rgb2) {
    const double a = luminance(rgb1);
    const double b = luminance(rgb2);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace zelk
