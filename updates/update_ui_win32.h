#pragma once

#include <windows.h>

#include <string>

#include "updates/update_poll.h"

namespace updates {

// The update question: true for Yes. The caller keeps its modal flag set
// while the box is open.
bool askToInstallUpdate(HWND owner, const std::wstring& version);

// A box of the update steps (the caption comes with the text).
void showUpdateBox(HWND owner, const std::wstring& text, const std::wstring& caption, BoxIcon icon);

// The balloon on the program's tray icon (window and icon id as the icon was
// added with); false when the shell refuses it.
bool showUpdateBalloon(HWND window, UINT iconId, const std::wstring& version);

}  // namespace updates
