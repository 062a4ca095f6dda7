#pragma once

#include <cstdint>
#include <vector>

// The soft shadow under the program's floating cards (notice, quick panel,
// replay bar), computed on the CPU from the card's own coverage.
namespace zelk {

struct ShadowLook {
    float blurUnits = 12;   // how far the shadow fades out, in logical units
    float offsetUnits = 4;  // how far it sits below the card
    float opacity = 0.5f;   // its strongest darkness
};

// The transparent margin around a card that holds its shadow, in pixels.
int shadowMargin(const ShadowLook& look, float scale);

// Puts the shadow under the premultiplied BGRA pixels (width × height, top
// down; alpha in the top byte): the pixels' own alpha, moved down, blurred
// three times with a box (close to a Gaussian) and darkened, composited
// behind them. Opaque pixels stay as they are.
void addSoftShadow(std::vector<std::uint32_t>& pixels, int width, int height,
                   const ShadowLook& look, float scale);

}  // namespace zelk
