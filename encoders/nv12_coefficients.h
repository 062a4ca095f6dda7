#pragma once

// The conversion's coefficients as the vector paths use them: byte pairs
// for pmaddubsw (see nv12_simd.cpp for why they are exact).

namespace zelk::nv12 {

// The first byte multiplies the first byte of each pair.
constexpr short pairCoefficients(int first, int second) {
    return static_cast<short>((first & 0xFF) | ((second & 0xFF) << 8));
}

constexpr short kLumaBg = pairCoefficients(25, 100);
constexpr short kLumaGr = pairCoefficients(29, 66);
constexpr short kUBg = pairCoefficients(56, -37);
constexpr short kUGr = pairCoefficients(0, -19);
constexpr short kVBg = pairCoefficients(-9, 0);
constexpr short kVGr = pairCoefficients(-47, 56);
constexpr short kLumaBias = 128 + 16 * 256;
constexpr int kChromaBias = 65792;

}  // namespace zelk::nv12
