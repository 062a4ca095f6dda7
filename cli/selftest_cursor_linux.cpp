/*
 * Asks the X server for the pointer's position and its current image and reports both in one line.
 * Without a display, or with the pointer on another X screen, the line is a failure; a missing
 * image is merely noted in an ok line.
 */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <string>

#include "cli/selftest.h"
#include "cli/selftest_cursor_linux.h"
#include "engine/capture/x11_display_linux.h"

// The self-test's probe of the pointer on X11 itself; it lives in the
// platform module with the code it looks at.
namespace zelk::cli {

SelftestLine x11CursorLine() {
    UniqueDisplay display = openDisplay();
    if (!display) {
        return failedLine(L"указатель", L"нет соединения с X (DISPLAY)");
    }
    int x = 0;
    int y = 0;
    if (!pointerPosition(display.get(), x, y)) {
        return failedLine(L"указатель", L"XQueryPointer: указатель на другом экране X");
    }
    int event = 0;
    int error = 0;
    std::wstring image = L"XFixes недоступен: указатель не рисуется";
    if (XFixesQueryExtension(display.get(), &event, &error)) {
        // The extension is queried first because this request needs a server that supports it. The
        // image belongs to the caller, and its size is copied into the text before XFree.
        if (XFixesCursorImage* cursor = XFixesGetCursorImage(display.get())) {
            image = L"образ XFixes " + std::to_wstring(cursor->width) + L"×" +
                    std::to_wstring(cursor->height);
            XFree(cursor);
        } else {
            image = L"XFixes не дал образа указателя";
        }
    }
    return okLine(L"указатель",
                  L"в (" + std::to_wstring(x) + L", " + std::to_wstring(y) + L"), " + image);
}

}  // namespace zelk::cli
