#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <string>

#include "ui/panel_model.h"

namespace zelk {

// The whole surface of the panel in logical units (the caller scales the
// world transform by uiScale and copies the result with one BitBlt).
void paintPanel(Gdiplus::Graphics& g, const PanelView& view, Gdiplus::Bitmap* picture);

// One owner-drawn button of logical size w × h whose top-left corner lies at
// (originX, originY) of the panel. itemState holds the ODS_ bits;
// switchProgress is the position of an animated switch (1 when settled).
void drawPanelButton(Gdiplus::Graphics& g, const PanelView& view, Gdiplus::Bitmap* picture,
                     PanelButton id, UINT itemState, int w, int h, int originX, int originY,
                     float switchProgress);

// The tip of a panel button of logical size w × h: the whole text that its
// painting had to shorten, or what an icon-only button does; empty when it
// needs none.
std::wstring panelButtonTip(Gdiplus::Graphics& g, const PanelView& view, PanelButton id, int w,
                            int h);

}  // namespace zelk
