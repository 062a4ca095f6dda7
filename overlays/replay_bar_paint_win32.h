#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <string>

namespace zelk {

// The replay bar in logical units (the caller scales the world transform):
// a dark background and the bar's text, bold, amber, centred, shortened with
// an ellipsis when it does not fit.
void paintReplayBar(Gdiplus::Graphics& g, const std::wstring& text, float widthUnits,
                    float heightUnits);

}  // namespace zelk
