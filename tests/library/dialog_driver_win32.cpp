/*
 * Drives dialogs that run on another thread: it finds them by caption, reads and sets their
 * controls through window messages, and waits by polling every 10 ms until a deadline. Messages
 * that are sent return after the dialog has handled them, so a caller can check the result
 * straight away.
 */
#include "tests/library/dialog_driver_win32.h"

#include <vector>

#include "tests/support/window_picture_win32.h"

namespace zelk::test {

namespace {

constexpr ULONGLONG kWaitMilliseconds = 15000;

struct Search {
    const wchar_t* caption;
    HWND found;
};

// Stops the enumeration at the first match by returning FALSE. "#32770" is the window class of
// system dialogs and message boxes, so another window with the same caption is passed over.
BOOL CALLBACK findDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (std::wstring(className) == L"#32770" && IsWindowVisible(window) &&
        windowText(window) == search->caption) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND waitForDialog(const wchar_t* caption) {
    const ULONGLONG until = GetTickCount64() + kWaitMilliseconds;
    while (GetTickCount64() < until) {
        Search search{caption, nullptr};
        EnumWindows(findDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            return search.found;
        }
        Sleep(10);
    }
    return nullptr;
}

bool waitUntilGone(HWND window) {
    const ULONGLONG until = GetTickCount64() + kWaitMilliseconds;
    while (GetTickCount64() < until) {
        // A hidden dialog counts as gone too, even if its window still exists.
        if (!IsWindow(window) || !IsWindowVisible(window)) {
            return true;
        }
        Sleep(10);
    }
    return false;
}

std::wstring windowText(HWND window) {
    wchar_t buffer[1024] = {};
    // The timeout keeps a hung window from blocking the test. The buffer starts zeroed, so a
    // failed read gives an empty string; longer text is cut to 1023 units.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
    return buffer;
}

std::wstring messageBoxText(HWND box) {
    std::wstring text;
    // An icon is a Static as well but has no text, so it is skipped. With several texts the last
    // one wins.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[32] = {};
        GetClassNameW(child, className, 32);
        const std::wstring value = windowText(child);
        if (std::wstring(className) == L"Static" && !value.empty()) {
            text = value;
        }
    }
    return text;
}

void setText(HWND dialog, int id, const std::wstring& text) {
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void press(HWND dialog, int id) {
    // Goes straight to the dialog, so even a disabled button's command arrives. The call returns
    // only after the handler does: a handler that opens a modal box would block the caller.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool saveScreenshot(HWND window, const std::wstring& name) {
    // Forces a full repaint first, so that the picture doesn't show stale content.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    return savePicture(captureWindow(window), name);
}

}  // namespace zelk::test
