#include <windows.h>

#include "app/startup_win32.h"
#include "base/crash_report.h"
#include "base/diagnostics_log.h"
#include "zelk_version.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    zelk::setLogProgram("Zelk.exe");
    zelk::installCrashReporter("Zelk.exe " ZELK_VERSION_TEXT);
    return zelk::runApplication(instance, commandLine);
}
