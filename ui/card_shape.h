#pragma once

#include <cstdint>
#include <vector>

// The rounded shape of a floating card as per-pixel coverage, so that its
// edge is smooth whatever the drawing library does with paths.
namespace zelk {

// How much of the pixel whose centre is (x, y) lies inside the rectangle
// (0, 0, w, h) with corners of radius r: 0 … 1, from the signed distance to
// the border (one pixel of smoothing across it).
float roundedRectCoverage(float x, float y, float w, float h, float r);

// Whether the pixel (x, y) belongs to the card of w × h pixels at (0, 0)
// with corners of radius r: at least half of it covered. A point of the
// shadow round a card, or of a corner cut away, is not on it.
bool onRoundedCard(int x, int y, int w, int h, float r);

// Cuts the card (w × h pixels at (left, top) of the premultiplied BGRA
// picture, width pixels a row) to its rounded shape: every channel of each
// pixel scaled by its coverage; pixels outside the card are cleared.
void cutToRoundedCard(std::vector<std::uint32_t>& pixels, int width, int height, int left, int top,
                      int w, int h, float r);

}  // namespace zelk
