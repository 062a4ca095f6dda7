#pragma once

#include <windows.h>

#include "base/unique_handle_win32.h"

namespace zelk {

// Owners of GDI and user objects (UniqueWin32: the last error is kept
// across the release).
struct DeleteDcRelease {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct DeleteObjectRelease {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct DestroyIconRelease {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
struct ReleaseScreenDc {
    void operator()(HDC dc) const { ReleaseDC(nullptr, dc); }
};

using UniqueMemoryDc = UniqueWin32<HDC, DeleteDcRelease>;
using UniqueBitmap = UniqueWin32<HBITMAP, DeleteObjectRelease>;
using UniqueBrush = UniqueWin32<HBRUSH, DeleteObjectRelease>;
using UniqueRegion = UniqueWin32<HRGN, DeleteObjectRelease>;
using UniqueIcon = UniqueWin32<HICON, DestroyIconRelease>;
// The device context of the whole screen (GetDC of no window).
using UniqueScreenDc = UniqueWin32<HDC, ReleaseScreenDc>;

}  // namespace zelk
