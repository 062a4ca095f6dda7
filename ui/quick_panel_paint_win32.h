#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <vector>

#include "ui/layered_paint_win32.h"
#include "ui/quick_panel_model.h"
#include "ui/tooltip_win32.h"

namespace zelk {

// The whole quick panel in logical units (the caller scales the world
// transform by uiScale).
void paintQuickPanel(Gdiplus::Graphics& g, const QuickPanelView& view);

// The panel as its window shows it, clipped to the window's rounded shape
// (the corners stay transparent), for pictures.
std::unique_ptr<Gdiplus::Bitmap> renderQuickPanel(const QuickPanelView& view, float scale);

// The panel as a layered window shows it: the region's corners drawn
// smooth, with a soft shadow round it.
LayeredPicture renderQuickPanelLayered(const QuickPanelView& view, float scale);

// The tips of the panel: the close cross and the folder buttons, which show
// only an icon, and each recording's label or order number that its painting
// had to shorten. Ids are the items.
std::vector<TipArea> quickPanelTips(Gdiplus::Graphics& g, const QuickPanelView& view);

}  // namespace zelk
