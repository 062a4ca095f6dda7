#include <windows.h>

#include <cstdlib>

#include "app/startup_win32.h"
#include "base/crash_report.h"
#include "base/diagnostics_log.h"
#include "zelk_version.h"

// ZelkCrashTest.exe: Zelk.exe with the tests' crash hook. With
// ZELK_TEST_CRASH=1 in its environment, a thread of its own writes through a
// null pointer once the main window is up; the crash writer must then leave
// its report. Without it, the program is Zelk.exe.
namespace {

// Read through a volatile pointer, so that the compiler cannot see the null.
volatile int* volatile crashTarget = nullptr;

__attribute__((noinline)) void crashHere() {
    *crashTarget = 0x2A;
}

DWORD WINAPI crashOnceStarted(void*) {
    HWND window = nullptr;
    for (int i = 0; i < 600 && !(window = FindWindowW(ZELK_WINDOW_CLASS, nullptr)); ++i) {
        Sleep(50);
    }
    // Once its message loop runs.
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 30'000, &answer);
    zelk::logEvent("test.crash", {});
    crashHere();
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    zelk::setLogProgram("Zelk.exe");
    zelk::installCrashReporter("Zelk.exe " ZELK_VERSION_TEXT);
    const char* crash = std::getenv("ZELK_TEST_CRASH");
    if (crash && crash[0] == '1') {
        CloseHandle(CreateThread(nullptr, 0, crashOnceStarted, nullptr, 0, nullptr));
    }
    return zelk::runApplication(instance, commandLine);
}
