#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <string>

#include "overlays/notice_layout.h"

namespace zelk {

struct NoticeContent {
    std::wstring title;
    std::wstring text;
    bool hasVideo = false;
};

// The whole notice in logical units (the caller scales the world transform):
// dark background, icon, title, text, close cross and, with a video, the two
// buttons. `progress` is the eased slide-in, 1 when settled.
void paintNotice(Gdiplus::Graphics& g, const NoticeContent& content, NoticeElement hover,
                 double progress);

}  // namespace zelk
