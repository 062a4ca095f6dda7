#pragma once

#include <windows.h>

namespace zelk {

// The whole life of the program: the single-instance checks, COM and GDI+,
// the main window and its message loop, and the shutdown. Returns the exit
// code.
int runApplication(HINSTANCE instance, const wchar_t* commandLine);

}  // namespace zelk
