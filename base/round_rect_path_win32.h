#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

namespace zelk {

// The closed path of four 90° arcs that every rounded shape uses; a radius
// of 0 or less gives the plain rectangle.
void addRoundRect(Gdiplus::GraphicsPath& path, float x, float y, float w, float h, float r);

}  // namespace zelk
