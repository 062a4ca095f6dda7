/*
 * Takes the program from its command line to its exit code. runApplication first makes sure that
 * no other instance runs, by a named mutex and by window class names, and otherwise brings the
 * running window up or tells of the older version. It then starts COM and GDI+, finds the
 * recordings folder and the UI scale, and starts a thread that recovers leftover MP4s. The
 * controller and the main window live in an inner block around the message loop. Teardown runs in
 * the reverse order: controller, recovery thread, drawing cache, GDI+, COM.
 */
#include "app/startup_win32.h"

#include <objbase.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shlobj.h>
#include <knownfolders.h>
#include <shlwapi.h>

#include <cwchar>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "app/controller_win32.h"
#include "app/program_values.h"
#include "base/app_messages.h"
#include "base/crash_report.h"
#include "base/known_folder_win32.h"
#include "base/gdi_handles_win32.h"
#include "base/unique_handle_win32.h"
#include "engine/outputs/recording_files.h"
#include "engine/session/presents_trace_win32.h"
#include "settings/app_settings.h"
#include "settings/registry_store_win32.h"
#include "ui/controller_texts.h"
#include "ui/draw_win32.h"
#include "zelk_version.h"

namespace zelk {

namespace {

constexpr const wchar_t* kInstanceMutex = ZELK_INSTANCE_MUTEX;
constexpr DWORD kUpdatedWaitMs = 5000;

// Each of these versions has its minor number in its window class, so the loop looks for
// ZelkRecorderWindow.1.7 up to ZelkRecorderWindow.1.21.
bool olderVersionRuns() {
    for (int minor = 7; minor <= 21; ++minor) {
        const std::wstring name = L"ZelkRecorderWindow.1." + std::to_wstring(minor);
        if (FindWindowW(name.c_str(), nullptr)) {
            return true;
        }
    }
    return false;
}

bool anyVersionRuns() {
    return FindWindowW(kMainWindowClass, nullptr) || olderVersionRuns();
}

// Another instance of this version holds the mutex but may not have its
// window yet: wait for the window a moment, then hand over to it.
void handOver(bool tray) {
    HWND running = nullptr;
    // At most 100 rounds of 50 ms, about 5 seconds; a window that is already there is found
    // without any sleep.
    for (int round = 0; round < 100 && !running; ++round) {
        running = FindWindowW(kMainWindowClass, nullptr);
        if (!running) {
            Sleep(50);
        }
    }
    if (running && !tray) {
        PostMessageW(running, kMessageShowWindow, 0, 0);
    }
}

// Tries the stored folder first, which must be an absolute path to an existing directory, then a
// folder of the program's own under Videos, or under Documents when Videos can't be had. The
// result is empty only when neither known folder is found.
std::wstring findRecordingsFolder(KeyValueStore& store) {
    if (std::optional<std::wstring> stored = storedVideosFolder(
            store, [](const std::wstring& path) { return !PathIsRelativeW(path.c_str()); },
            [](const std::wstring& path) { return PathIsDirectoryW(path.c_str()) != FALSE; })) {
        return *stored;
    }
    std::wstring base = knownFolderPath(FOLDERID_Videos, KF_FLAG_CREATE);
    if (base.empty()) {
        base = knownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE);
    }
    if (base.empty()) {
        return {};
    }
    const std::wstring folder = base + L"\\Зелк";
    // CreateDirectoryW also fails when the folder exists already, which is the usual case after
    // the first run; the second test accepts that. If a file has the name, the base folder itself
    // is used.
    if (CreateDirectoryW(folder.c_str(), nullptr) || PathIsDirectoryW(folder.c_str())) {
        return folder;
    }
    return base;
}

float findUiScale() {
    const int dpi = [] {
        const UniqueScreenDc screen(GetDC(nullptr));
        return screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
    }();
    // These values stay in place if the system call fails, so the scale is still computed from a
    // sensible size.
    RECT work{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return computeUiScale(dpi, work.right - work.left, work.bottom - work.top);
}

HWND createMainWindow(HINSTANCE instance, Controller& controller, float uiScale) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(101));
    windowClass.lpszClassName = kMainWindowClass;
    if (!RegisterClassExW(&windowClass)) {
        return nullptr;
    }
    // The scaled panel size is the client area; AdjustWindowRect grows it by the frame and may
    // make left and top negative, so the size is taken from the differences.
    RECT frame{0, 0, scaled(kPanelWidth, uiScale), scaled(kPanelHeight, uiScale)};
    AdjustWindowRect(&frame, kMainWindowStyle, FALSE);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT work{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Centred in the work area, whose origin need not be zero: with a work area from 0 to 1920 and
    // a width of 400, x is 760.
    const int x = work.left + (work.right - work.left - width) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;
    // The controller travels as the creation parameter, which the window procedure can read from
    // the creation messages.
    return CreateWindowExW(0, kMainWindowClass, kAppTitle, kMainWindowStyle, x, y, width, height,
                           nullptr, nullptr, instance, &controller);
}

void runMessageLoop(Controller& controller, HWND main) {
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Asked anew for each message, as the panel can come and go. Its messages skip the
        // controller's key handling and the main window's dialog keys below, which would otherwise
        // take Tab, Enter or Esc from it.
        HWND quick = controller.quickPanelWindow();
        if (quick && (message.hwnd == quick || IsChild(quick, message.hwnd))) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            continue;
        }
        if (controller.handleKeyMessage(message)) {
            continue;
        }
        if (main && IsDialogMessageW(main, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

int runApplication(HINSTANCE instance, const wchar_t* commandLine) {
    // Must come before any window or screen DC is used, or Windows would report a virtual 96 DPI
    // to findUiScale().
    SetProcessDPIAware();
    const std::wstring arguments = commandLine ? commandLine : L"";
    const bool tray = arguments == L"--tray";
    const bool updated = arguments == L"--updated";

    // The wait for the old windows and the wait for the mutex share one budget of kUpdatedWaitMs,
    // counted from here.
    const ULONGLONG waitStart = GetTickCount64();
    if (updated) {
        for (int round = 0; round < 100 && anyVersionRuns(); ++round) {
            Sleep(50);
        }
    }
    // Held for the life of the process: two starts in the same moment can
    // both miss each other's window, never each other's mutex.
    UniqueHandle instanceMutex(CreateMutexW(nullptr, TRUE, kInstanceMutex));
    // For an existing mutex CreateMutexW still returns a handle but does not give ownership, so
    // only the last error tells the cases apart, and it has to be read before another call changes
    // it.
    if (instanceMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        bool owned = false;
        if (updated) {
            const ULONGLONG spent = GetTickCount64() - waitStart;
            // After 3200 ms spent, 1800 are left. The comparison keeps the unsigned subtraction
            // from wrapping; a wait of 0 just tests the mutex.
            const DWORD left =
                spent >= kUpdatedWaitMs ? 0 : static_cast<DWORD>(kUpdatedWaitMs - spent);
            const DWORD wait = WaitForSingleObject(instanceMutex.get(), left);
            // An abandoned mutex is owned as well: its last holder ended without releasing it.
            owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        }
        if (!owned) {
            handOver(tray);
            return 0;
        }
    }
    if (HWND running = FindWindowW(kMainWindowClass, nullptr)) {
        if (!tray) {
            PostMessageW(running, kMessageShowWindow, 0, 0);
        }
        return 0;
    }
    if (olderVersionRuns()) {
        if (!tray) {
            MessageBoxW(nullptr, kMessageOlderVersion, kAppTitle, MB_OK | MB_ICONINFORMATION);
        }
        return 0;
    }

    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return 1;
    }
    Gdiplus::GdiplusStartupInput gdiplusInput;
    ULONG_PTR gdiplusToken = 0;
    if (Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr) != Gdiplus::Ok) {
        CoUninitialize();
        return 1;
    }
    // The report of a crash of an earlier run, told once: taken before
    // anything of this run can crash.
    const std::optional<CrashNotice> crashNotice = crashNoticeAtStart();
    // Trace sessions of a recorder that crashed live until reboot.
    stopStalePresentSessions(systemTraceApi());
    useUiFontFamily(detectUiFontFamily());
    KeyValueStore& store = programStore();
    ProgramValues values;
    values.recordingsFolder = findRecordingsFolder(store);
    values.uiScale = findUiScale();
    // MP4s a crash left in the last two day folders get their final names
    // beside the window's start (a recording's own start does the same).
    std::thread recovery;
    try {
        recovery = std::thread([folder = values.recordingsFolder] {
            // An exception that left the thread function would end the whole program.
            try {
                recoverLeftoverMp4s(folder);
            } catch (...) {
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the next recording's start does it.
    }

    int exitCode = 0;
    {
        Controller controller(values, store);
        HWND window = createMainWindow(instance, controller, values.uiScale);
        if (!window) {
            exitCode = 1;
        } else {
            controller.showAtStart(tray);
            // Told once it was shown: a user who keeps notices quiet hears of
            // it when they are on again.
            if (crashNotice && controller.showStartNotice(kCrashNoticeTitle, crashNotice->text)) {
                crashNoticeShown(*crashNotice);
            }
            runMessageLoop(controller, window);
        }
        // Runs also when the window could not be created.
        controller.joinWorkers();
    }
    if (recovery.joinable()) {
        // A std::thread destroyed while still joinable would terminate the program, so the exit
        // waits for the recovery to finish.
        recovery.join();
    }
    // Has to come before GdiplusShutdown, after which no GDI+ object may be used or deleted.
    releaseDrawingCache();
    Gdiplus::GdiplusShutdown(gdiplusToken);
    CoUninitialize();
    return exitCode;
}

}  // namespace zelk
