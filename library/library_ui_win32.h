#pragma once

#include <windows.h>

#include <string>

#include "base/file_system.h"
#include "library/library_actions.h"

namespace zelk {

// The theme the library's dialogs paint with (the settings' colours).
struct LibraryTheme {
    COLORREF card = RGB(0xFF, 0xFF, 0xFF);
    COLORREF text = RGB(0x1B, 0x1F, 0x24);
    COLORREF subtext = RGB(0x5F, 0x6B, 0x7A);
    bool dark = false;
    double uiScale = 1.0;
    std::wstring fontFamily = L"Segoe UI";
};

// What the library's dialogs need of the application.
struct LibraryUi {
    Library& library;
    HWND mainWindow = nullptr;
    // The module that holds dialogs 201 and 300 (library_dialogs.rc).
    HINSTANCE resources = nullptr;
    LibraryTheme theme;
};

// The order-number dialog's parameter and result.
struct RenameRequest {
    std::wstring oldPath;
    std::wstring newPath;
    FileSystem* files = &platformFileSystem();
    LibraryTheme theme;
};

INT_PTR CALLBACK orderNumberDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows dialog 201 for one recording and applies the outcome: the notice,
// the clipboard's pending copy, the lists. Does nothing while a dialog is
// open, while exiting or unless idle.
void openOrderNumberDialog(LibraryUi& ui, const std::wstring& path);

// Shows the gallery over the recordings of folder and runs the action the
// user chose in it once it has closed.
void openGallery(LibraryUi& ui, const std::wstring& folder);

// Opens a recording in the user's player; a message box when the shell refuses.
void openFile(HWND owner, const std::wstring& path);

constexpr const wchar_t* kOrderDialogCaption = L"Зелк — Номер заказа";
constexpr const wchar_t* kGalleryCaption = L"Зелк — Галерея";

}  // namespace zelk
