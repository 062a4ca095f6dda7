/*
 * Drives a running copy of the program from a separate test process. ZelkProcess starts it and
 * owns its process handle; the finders pick its windows by class name and process id, and the
 * input helpers either post commands to them or synthesize keyboard and mouse events. Posting
 * returns before the program has reacted, so a caller follows each action with a polling wait such
 * as waitUntil. Window titles, message box text, the clipboard and saved pictures are the results
 * read back.
 */
#include "tests/app/zelk_driver_win32.h"

#include <shellapi.h>

#include <iterator>

#include <gtest/gtest.h>

#include "base/text.h"
#include "tests/support/run_process.h"
#include "ui/panel_model.h"
#include "ui/png_file_win32.h"

namespace zelk::test {

ZelkProcess::ZelkProcess(const std::wstring& arguments)
    : ZelkProcess(arguments, builtProgram(L"Zelk")) {}

// A failed start raises no error here: process_ is left unset, so running() gives false and
// waitExit() gives -1. The quotes keep a path with spaces in one piece, and CreateProcessW needs
// the writable buffer that data() gives.
ZelkProcess::ZelkProcess(const std::wstring& arguments, const std::wstring& program) {
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &info)) {
        process_.reset(info.hProcess);
        CloseHandle(info.hThread);
        id_ = info.dwProcessId;
    }
}

ZelkProcess::~ZelkProcess() {
    // A test that ends early leaves the program running, so it is killed with exit code 99.
    // TerminateProcess only begins the end; the wait keeps the process from overlapping the next
    // test, for up to 10 s.
    if (running()) {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), 10'000);
    }
}

int ZelkProcess::waitExit(DWORD milliseconds) {
    // Both a process that never started and one still running at the timeout give -1. The exit
    // code is read only after the wait succeeds, because a live process would report STILL_ACTIVE
    // (259).
    if (!process_ || WaitForSingleObject(process_.get(), milliseconds) != WAIT_OBJECT_0) {
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return static_cast<int>(code);
}

bool ZelkProcess::running() const {
    return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    // The condition is tested before the clock, so it runs at least once even with a limit of 0,
    // and once more after the last sleep.
    while (!condition()) {
        if (GetTickCount64() >= end) {
            return false;
        }
        Sleep(20);
    }
    return true;
}

bool pumpUntil(const std::function<bool()>& condition, DWORD milliseconds) {
    return waitUntil(
        [&] {
            // Handles the calling thread's own messages before each test of the condition, so
            // windows created by the test itself stay responsive during the wait.
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            return condition();
        },
        milliseconds);
}

std::wstring windowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

HWND findMainWindow() {
    // The title is left open because it changes while recording. Hidden windows are found too,
    // which a start into the tray relies on.
    return FindWindowW(L"ZelkRecorderWindow.1.22", nullptr);
}

std::vector<HWND> mainWindows() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring(name) == L"ZelkRecorderWindow.1.22") {
                reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

namespace {

// A visible top-level window of the process with that class (and caption,
// when one is given).
HWND findProcessWindow(DWORD processId, const wchar_t* className, const wchar_t* caption) {
    struct Search {
        DWORD pid;
        const wchar_t* className;
        const wchar_t* caption;
        HWND found = nullptr;
    } search{processId, className, caption};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(context);
            // Holds 15 characters and the terminator, so a longer class name is cut and would not
            // match; the menu and dialog classes have 6.
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid == s.pid && std::wstring(name) == s.className && IsWindowVisible(window) &&
                (!s.caption || windowText(window) == s.caption)) {
                s.found = window;
                // Ends the enumeration at the first match, the topmost one in z-order.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

HWND findMessageBox(DWORD processId, const wchar_t* caption) {
    // This is the class of all standard dialogs, so without a caption any visible dialog of the
    // process matches.
    return findProcessWindow(processId, L"#32770", caption);
}

std::wstring messageBoxText(HWND box) {
    // The text is the static child (id 0xFFFF on Windows, 100 under Wine).
    std::wstring text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        const std::wstring value = windowText(child);
        // The icon of a message box is a Static as well; taking the longest text passes over it
        // without depending on the child's id.
        if (_wcsicmp(name, L"Static") == 0 && value.size() > text.size()) {
            text = value;
        }
    }
    return text;
}

HWND findPopupMenu(DWORD processId) {
    return findProcessWindow(processId, L"#32768", nullptr);
}

void clickButton(HWND dialog, int id) {
    HWND child = GetDlgItem(dialog, id);
    // Posted, not sent: a command that opens a modal box would otherwise block the test until the
    // box closes.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(child));
}

void clickButton(HWND main, PanelButton button) {
    clickButton(main, controlId(button));
}

HWND panelButton(HWND main, PanelButton button) {
    return GetDlgItem(main, controlId(button));
}

void pressEnter(HWND window) {
    SetForegroundWindow(window);
    // SendInput goes to whichever window has the focus, so the foreground change must come first.
    // Enter is sent even when the 5 s run out.
    waitUntil([window] { return GetForegroundWindow() == window; }, 5000);
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_RETURN;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

void pressKey(WORD virtualKey, std::initializer_list<WORD> modifiers) {
    std::vector<INPUT> keys;
    auto add = [&keys](WORD vk, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        keys.push_back(input);
    };
    for (WORD modifier : modifiers) {
        add(modifier, false);
    }
    add(virtualKey, false);
    add(virtualKey, true);
    // Modifiers are released in reverse order. For Ctrl and Shift the events are Ctrl down, Shift
    // down, key down, key up, Shift up, Ctrl up, all in one SendInput call so that no other input
    // falls between them.
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) {
        add(*it, true);
    }
    SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

void pointAt(int x, int y) {
    SetCursorPos(x, y);
    waitUntil(
        [x, y] {
            POINT at;
            return GetCursorPos(&at) && at.x == x && at.y == y;
        },
        5000);
}

void clickAt(int x, int y, bool right) {
    pointAt(x, y);
    // Absolute mouse input spans 0 to 65535 over the primary screen. At a width of 1920, x = 1919
    // becomes 65535 and x = 960 becomes 32785.
    const LONG dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    const LONG dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    INPUT events[2] = {};
    const DWORD buttons[2] = {right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN,
                              right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 2; ++i) {
        events[i].type = INPUT_MOUSE;
        events[i].mi.dx = dx;
        events[i].mi.dy = dy;
        events[i].mi.dwFlags = buttons[i] | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
    SendInput(2, events, sizeof(INPUT));
}

float programScale() {
    // These values stay in place if the work area cannot be read; likewise 96 dpi stands in for a
    // missing screen DC.
    RECT work{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    return computeUiScale(dpi, work.right - work.left, work.bottom - work.top);
}

void emptyClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

std::wstring clipboardFile() {
    std::wstring path;
    if (!OpenClipboard(nullptr)) {
        return path;
    }
    if (HANDLE data = GetClipboardData(CF_HDROP)) {
        HDROP drop = static_cast<HDROP>(data);
        // The index 0xFFFFFFFF asks for the number of files. Anything but exactly one gives an
        // empty path.
        if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
            // The length excludes the terminator: for "C:\a.avi" it is 8, the buffer gets 9, and
            // the resize to the 8 copied characters drops the null again. The path is copied
            // before CloseClipboard because the clipboard owns the handle.
            std::wstring buffer(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
            buffer.resize(DragQueryFileW(drop, 0, buffer.data(), static_cast<UINT>(buffer.size())));
            path = buffer;
        }
    }
    CloseClipboard();
    return path;
}

WindowPicture keepPicture(HWND window, const std::wstring& name,
                          std::optional<std::uint32_t> background) {
    const std::wstring folder = builtProgram(L"x");
    std::wstring dir = folder.substr(0, folder.find_last_of(L'\\')) + L"\\screenshots";
    CreateDirectoryW(dir.c_str(), nullptr);
    // Taken once the window has painted: more than a background, and the
    // same in two captures in a row.
    const WindowPicture picture =
        background ? capturePainted(window, *background, 10000) : capturePainted(window, 10000);
    // Saved before the checks, so a picture that fails them can still be looked at. With a
    // background given, more than a third of the pixels must have that colour: at least 30001 of
    // 90000.
    savePicturePng(picture, dir + L"\\" + name + L".png");
    EXPECT_FALSE(picture.blank()) << "the picture " << toUtf8(name) << " is blank";
    if (background) {
        EXPECT_GT(picture.count(*background), picture.pixels.size() / 3)
            << "the picture " << toUtf8(name) << " does not show its window";
    }
    return picture;
}

}  // namespace zelk::test
