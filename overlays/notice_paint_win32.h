#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <string>
#include <vector>

#include "overlays/notice_layout.h"
#include "ui/layered_paint_win32.h"
#include "ui/tooltip_win32.h"

namespace zelk {

struct NoticeContent {
    std::wstring title;
    std::wstring text;
    bool hasVideo = false;
};

// The whole notice in logical units (the caller scales the world transform):
// dark background, icon, title, text, close cross and, with a video, the two
// buttons. `progress` is the eased slide-in, 1 when settled; `pressed` is the
// element the left button went down on (shown pressed while it is hovered).
void paintNotice(Gdiplus::Graphics& g, const NoticeContent& content, NoticeElement hover,
                 double progress, NoticeElement pressed = NoticeElement::None);

// The tips of the notice: the close cross, and the title or text when their
// painting had to shorten them (a long file name).
std::vector<TipArea> noticeTips(Gdiplus::Graphics& g, const NoticeContent& content);

// The notice as a layered window shows it: smooth corners of the region's
// radius (19 units) and a soft shadow round it.
LayeredPicture renderNoticeLayered(const NoticeContent& content, NoticeElement hover,
                                   double progress, NoticeElement pressed, float scale);

}  // namespace zelk
