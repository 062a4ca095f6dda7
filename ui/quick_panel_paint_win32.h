#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>

#include "ui/quick_panel_model.h"

namespace zelk {

// The whole quick panel in logical units (the caller scales the world
// transform by uiScale).
void paintQuickPanel(Gdiplus::Graphics& g, const QuickPanelView& view);

// The panel as its window shows it, clipped to the window's rounded shape
// (the corners stay transparent), for pictures.
std::unique_ptr<Gdiplus::Bitmap> renderQuickPanel(const QuickPanelView& view, float scale);

}  // namespace zelk
