/*
 * Renders the pill, or the round game button, pixel by pixel without a graphics library. sceneOf
 * first turns the look into constants for the frame; shadePixel then layers background, rim, glow,
 * symbol and bars, and finally applies opacity. Shapes are signed distances in pill units, where
 * the picture is 30 units high and y grows downwards, and coverageOf turns a distance into a
 * smooth edge. Because the scale comes from the height alone, a different width changes the
 * visible area and not the size of the shapes.
 */
#include "overlays/indicator_picture.h"

#include <algorithm>
#include <cmath>

namespace zelk {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The capsule is 29.1 units high, which leaves 0.45 units above and below for its smoothed edge.
// At full length it reaches 17 + 14.55 = 31.55 of the 32 units on each side of a 64 × 30 picture.
constexpr double kRadius = 14.55;
constexpr double kFullHalfLength = 17;

struct Colour {
    double r, g, b;
};

Colour mix(Colour from, Colour to, double amount) {
    return {from.r + (to.r - from.r) * amount, from.g + (to.g - from.g) * amount,
            from.b + (to.b - from.b) * amount};
}

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// std::hypot guards against overflow that these small lengths never reach and
// costs several times as much.
double length(double x, double y) {
    return std::sqrt(x * x + y * y);
}

// Every symbol lies within this distance of its centre, edge smoothing included.
constexpr double kSymbolReach = 12;

// Signed distances (negative inside) in pill units.
double circleDistance(double x, double y, double radius) {
    return length(x, y) - radius;
}

double ringDistance(double x, double y, double radius, double halfWidth) {
    return std::abs(length(x, y) - radius) - halfWidth;
}

// Projects the point onto the line and clamps t to the segment, which gives round ends. A segment
// of zero length takes t = 0 and becomes a point, avoiding a division by zero.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double lengthSquared = dx * dx + dy * dy;
    const double t =
        lengthSquared > 0 ? clamp01(((px - ax) * dx + (py - ay) * dy) / lengthSquared) : 0;
    return length(px - ax - t * dx, py - ay - t * dy);
}

// Measures from an inner square shrunk by the corner radius. The first term counts outside that
// square, the second inside it; subtracting the radius grows the shape back with round corners.
double roundedSquareDistance(double x, double y, double halfSide, double cornerRadius) {
    const double qx = std::abs(x) - (halfSide - cornerRadius);
    const double qy = std::abs(y) - (halfSide - cornerRadius);
    return length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) -
           cornerRadius;
}

Colour accentOf(IndicatorMode mode) {
    switch (mode) {
        case IndicatorMode::Recording:
            return {255, 39, 76};
        case IndicatorMode::Saved:
            return {44, 255, 145};
        default:
            return {255, 181, 31};
    }
}

// Half the straight part between the round ends. Recording stretches the circle into a pill
// (progress 0.5 gives 8.5), Saving shrinks it back, and the other modes stay a circle.
double straightHalfLength(IndicatorMode mode, double progress) {
    switch (mode) {
        case IndicatorMode::Recording:
            return kFullHalfLength * progress;
        case IndicatorMode::Saving:
            return kFullHalfLength * (1 - progress);
        default:
            return 0;
    }
}

// Bar half-heights: resting, or moving with the phase (outer bars lower).
double barHalfHeight(int bar, std::int32_t phase) {
    static constexpr double kResting[6] = {3, 6, 9, 5, 7, 3};
    if (phase < 0) {
        return kResting[bar];
    }
    const double swing = (bar == 0 || bar == 5) ? 3 : 7;
    // The sine is mapped to 0…1, so inner bars move between 2.2 and 9.2 and outer ones between 2.2
    // and 5.2. Eight phases of a quarter pi make one full turn, so phase 7 runs on into phase 0
    // without a jump.
    return (std::sin(1.67 * bar + phase * kPi / 4) * 0.5 + 0.5) * swing + 2.2;
}

// Per-frame constants of one picture.
struct Scene {
    IndicatorLook look;
    double pixelsPerUnit;
    double sharpness;  // k: coverage falls from 1 to 0 over about one pixel
    double halfLength;
    double symbolX;
    Colour accent;
    double barHeights[6];
    double barFade;
    double minimumOpacity;
};

Scene sceneOf(const IndicatorLook& look) {
    Scene scene{};
    scene.look = look;
    // Later code reads this clamped progress, not the caller's value.
    scene.look.progress = clamp01(look.progress);
    scene.pixelsPerUnit = look.height / 30.0;
    // At height 30 an edge is 1 / 0.87, about 1.15 pixels, wide. The floor of 0.6 takes over below
    // a height of about 21 and limits the blur to 1.67 units.
    scene.sharpness = std::max(0.87 * scene.pixelsPerUnit, 0.6);
    scene.halfLength = look.gameButton ? 0 : straightHalfLength(look.mode, scene.look.progress);
    // The dot travels left as the pill opens, from x = 1 to x = -16, and makes room for the bars.
    scene.symbolX =
        !look.gameButton && look.mode == IndicatorMode::Recording ? 1 - scene.halfLength : 0;
    scene.accent = look.gameButton ? Colour{44, 255, 145} : accentOf(look.mode);
    for (int i = 0; i < 6; ++i) {
        scene.barHeights[i] = barHalfHeight(i, look.barPhase);
    }
    // The bars stay hidden until the pill is 60 % open, then fade in and reach full strength at
    // progress 1.
    scene.barFade =
        !look.gameButton && look.mode == IndicatorMode::Recording && scene.look.progress > 0.6
            ? std::min((scene.look.progress - 0.6) * 2.5, 1.0)
            : 0;
    scene.minimumOpacity = std::clamp(look.alphaPercent, 0, 100) / 100.0;
    return scene;
}

double coverageOf(const Scene& scene, double distance) {
    return clamp01(0.5 - distance * scene.sharpness);
}

// The accent symbol's coverage at (x, y), measured from the symbol's centre.
double symbolCoverage(const Scene& scene, double x, double y) {
    const double progress = scene.look.progress;
    if (scene.look.gameButton) {
        const double dot = scene.look.hover ? 5.8 : 4.65;
        // The minimum of two distances is the union of both shapes, here the dot and its ring.
        return coverageOf(scene, std::min(circleDistance(x, y, dot), ringDistance(x, y, 8.7, 1.1)));
    }
    switch (scene.look.mode) {
        case IndicatorMode::Recording:
            if (scene.look.stopSign) {
                return coverageOf(scene, roundedSquareDistance(x, y, 3, 2.3));
            }
            return coverageOf(scene,
                              std::min(circleDistance(x, y, 4.65), ringDistance(x, y, 8, 1.1)));
        case IndicatorMode::Starting:
        case IndicatorMode::Saving: {
            // The bright side of the ring starts at the right and goes round clockwise once as
            // progress runs from 0 to 1. The opposite side keeps 0.23 of the brightness.
            const double angle = 2 * kPi * progress;
            const double brightness =
                0.23 + 0.77 * clamp01((std::cos(angle) * x + std::sin(angle) * y) * 0.09 + 0.5);
            return coverageOf(scene, ringDistance(x, y, 7.6, 1.4)) * brightness;
        }
        case IndicatorMode::Saved: {
            constexpr double kAx = -6.8, kAy = 0, kBx = -2, kBy = 4.7, kCx = 7, kCy = -5.3;
            double distance = 1e9;
            // The tick is drawn as two strokes: the short one is complete at a third of the
            // progress, the long one starts at 0.33 and ends just before 1. At progress 0 neither
            // exists and the distance stays at 1e9, hence no coverage.
            const double first = std::min(3 * progress, 1.0);
            if (first > 0) {
                distance = segmentDistance(x, y, kAx, kAy, kAx + (kBx - kAx) * first,
                                           kAy + (kBy - kAy) * first);
            }
            if (progress > 0.33) {
                const double second = std::min((progress - 0.33) * 1.5, 1.0);
                distance =
                    std::min(distance, segmentDistance(x, y, kBx, kBy, kBx + (kCx - kBx) * second,
                                                       kBy + (kCy - kBy) * second));
            }
            return distance > 1e8 ? 0 : coverageOf(scene, distance - 1.65);
        }
    }
    return 0;
}

// Draws the bars over the colour; X > −3 keeps them clear of the dot.
Colour withBars(const Scene& scene, double x, double y, Colour colour) {
    if (scene.barFade <= 0 || x <= -3) {
        return colour;
    }
    // Bars are 4 units apart and 2.5 wide: only the nearest one can reach.
    const int i = static_cast<int>(std::floor(x / 4 + 0.5));
    if (i < 0 || i > 5) {
        return colour;
    }
    const double centre = 4.0 * i;
    // The round caps add 1.25 at each end, so the segment is shortened by as much to keep the bar
    // at its stated height.
    const double reach = std::max(scene.barHeights[i] - 1.25, 0.0);
    const double distance = segmentDistance(x, y, centre, -reach, centre, reach) - 1.25;
    const double cover = coverageOf(scene, distance) * scene.barFade;
    if (cover > 0) {
        colour = mix(colour, {255, 48 + 17.2 * i, 105 - 13.0 * i}, cover);
    }
    return colour;
}

// Nearest integer for the non-negative channel values (halves up).
std::uint8_t toByte(double value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0) + 0.5);
}

void shadePixel(const Scene& scene, double x, double y, std::uint8_t* out) {
    // Taking the straight part off |x| folds the capsule into a circle, so one distance serves
    // both ends and the middle.
    const double border = circleDistance(std::max(std::abs(x) - scene.halfLength, 0.0), y, kRadius);
    const double coverage = coverageOf(scene, border);
    if (coverage <= 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // The background is lightest at the top and reaches its darkest colour at y = 10.4.
    const double w = clamp01(0.4 - y / 26);
    Colour colour{5 + 23 * w, 6 + 22 * w, 12 + 28 * w};
    // Rises from 0 to 1 around 0.9 units inside the border, which confines the highlight to a thin
    // rim.
    const double rim = clamp01(0.5 - (-0.9 - border) * scene.sharpness);
    colour = mix(colour, {142, 150, 185}, std::max(0.16 - 0.008 * y, 0.0) * rim);

    const double sx = x - scene.symbolX;
    const double r = length(sx, y);
    if (r < 13) {
        colour = mix(colour, scene.accent, 0.23 * (1 - r / 13));  // soft glow
    }
    if (r < kSymbolReach) {
        const double symbol = symbolCoverage(scene, sx, y);
        if (symbol > 0) {
            colour = mix(colour, scene.accent, symbol);
        }
    }
    colour = withBars(scene, x, y, colour);

    const double brightest = std::max({colour.r, colour.g, colour.b});
    // Bright pixels stay opaque while the dark background takes the chosen transparency: a
    // brightest channel of 80 or less gets the minimum opacity, 240 or more gets full opacity.
    const double opacity =
        coverage * std::max(scene.minimumOpacity, clamp01((brightest - 80) / 160));
    // The channels are multiplied by the same opacity that goes into alpha, as premultiplied
    // pixels require.
    out[0] = toByte(colour.b * opacity);
    out[1] = toByte(colour.g * opacity);
    out[2] = toByte(colour.r * opacity);
    out[3] = toByte(255 * opacity);
}

}  // namespace

void renderIndicator(const IndicatorLook& look, std::uint8_t* bgra, std::int32_t stride) {
    if (look.width <= 0 || look.height <= 0) {
        return;
    }
    const Scene scene = sceneOf(look);
    const double unitsPerPixel = 1 / scene.pixelsPerUnit;
    for (std::int32_t row = 0; row < look.height; ++row) {
        // Samples at pixel centres, so the picture is symmetric: at height 30 the rows run from
        // -14.5 to 14.5.
        const double y = (row + 0.5 - look.height / 2.0) * unitsPerPixel;
        std::uint8_t* out = bgra + static_cast<std::size_t>(row) * stride;
        for (std::int32_t column = 0; column < look.width; ++column, out += 4) {
            const double x = (column + 0.5 - look.width / 2.0) * unitsPerPixel;
            shadePixel(scene, x, y, out);
        }
    }
}

std::vector<std::uint8_t> renderIndicator(const IndicatorLook& look) {
    // Negative sizes count as zero and give an empty buffer, which the call below leaves
    // untouched.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(std::max(look.width, 0)) *
                                     std::max(look.height, 0) * 4);
    renderIndicator(look, pixels.data(), look.width * 4);
    return pixels;
}

std::int32_t indicatorBarPhase(std::uint64_t tickMs) {
    // One step lasts 100 ms and a cycle 800 ms: tick 1250 gives 12 mod 8 = 4. The result is never
    // negative, so it can't select the resting bars.
    return static_cast<std::int32_t>(tickMs / 100 % 8);
}

}  // namespace zelk
