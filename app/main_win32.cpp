/*
 * Hands the instance and command line to zelk::runApplication, whose result becomes the exit code.
 */
#include <windows.h>

#include "app/startup_win32.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    return zelk::runApplication(instance, commandLine);
}
