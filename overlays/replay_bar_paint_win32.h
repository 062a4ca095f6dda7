#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <string>

#include "ui/layered_paint_win32.h"

namespace zelk {

// The replay bar in logical units (the caller scales the world transform):
// a dark background and the bar's text, bold, amber, centred, shortened with
// an ellipsis when it does not fit.
void paintReplayBar(Gdiplus::Graphics& g, const std::wstring& text, float widthUnits,
                    float heightUnits, bool hovered = false, bool pressed = false);

// The bar as a layered window shows it: a smooth pill of the Parts' size
// (the window region's corner ellipse equals the height) with a soft shadow.
LayeredPicture renderReplayBarLayered(const std::wstring& text, float scale, bool hovered,
                                      bool pressed);

}  // namespace zelk
