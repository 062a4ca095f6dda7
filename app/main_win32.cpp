/*
 * Starts the program: sets up the log name and crash reporting first, so that later steps are
 * covered, then hands over to runApplication, whose result becomes the exit code.
 */
#include <windows.h>

#include "app/startup_win32.h"
#include "base/crash_report.h"
#include "base/diagnostics_log.h"
#include "zelk_version.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    zelk::setLogProgram("Zelk.exe");
    zelk::installCrashReporter("Zelk.exe " ZELK_VERSION_TEXT);
    // The tray flag needs a command line of exactly --tray; any further argument makes it false.
    zelk::logEvent("program.start",
                   {{"version", ZELK_VERSION_TEXT},
                    {"system", zelk::platformDescription()},
                    zelk::logFlag("tray", std::wstring(commandLine) == L"--tray")});
    return zelk::runApplication(instance, commandLine);
}
